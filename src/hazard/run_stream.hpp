// The random numbers of the hazard runs: a counter-based generator, so that draw d of run k is a
// function of the seed, k and d alone, whatever thread, rank or order the runs are made in.
#pragma once

#include <cstdint>

#include "core/counter_stream.hpp"

// The 64 random bits of draw `draw` of run `run` under `seed`: SplitMix64 applied to the seed,
// then to that with the run mixed in, then to that with the draw mixed in.
inline uint64_t run_stream_bits(uint32_t seed, uint64_t run, uint32_t draw) {
  return splitmix64_mix(splitmix64_mix(splitmix64_mix(seed) ^ run) ^ draw);
}

// The same draw as a double uniform in [0, 1): its top 53 bits over 2^53.
inline double run_stream_uniform(uint32_t seed, uint64_t run, uint32_t draw) {
  return counter_uniform(run_stream_bits(seed, run, draw));
}
