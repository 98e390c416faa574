// The random numbers of the hazard runs: a counter-based generator, so that draw d of run k is a
// function of the seed, k and d alone, whatever thread, rank or order the runs are made in.
#pragma once

#include <cstdint>

// SplitMix64's finaliser (Steele, Lea and Flood, 2014): a bijection of 64 bits that mixes
// every input bit into every output bit.
inline uint64_t splitmix64_mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The 64 random bits of draw `draw` of run `run` under `seed`: SplitMix64 applied to the seed,
// then to that with the run mixed in, then to that with the draw mixed in.
inline uint64_t run_stream_bits(uint32_t seed, uint64_t run, uint32_t draw) {
  return splitmix64_mix(splitmix64_mix(splitmix64_mix(seed) ^ run) ^ draw);
}

// The same draw as a double uniform in [0, 1): its top 53 bits over 2^53.
inline double run_stream_uniform(uint32_t seed, uint64_t run, uint32_t draw) {
  return (double)(run_stream_bits(seed, run, draw) >> 11) * 0x1.0p-53;
}
