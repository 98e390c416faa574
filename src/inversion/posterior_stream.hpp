// The random numbers of the posterior's walkers: draw d of walker w at step t is a function of
// the seed, t, w and d alone, so that the chain is the same at any thread count. A fixed tag
// keeps these streams apart from the hazard runs' under the same seed.
#pragma once

#include <cstdint>

#include "core/counter_stream.hpp"

// "posterio" in ASCII, mixed in after the seed.
constexpr uint64_t POSTERIOR_STREAM_TAG = 0x706f73746572696fULL;

// The draws of a step: at step 0 (the start) coordinate j's normal deviate takes draws 2j and
// 2j + 1; at every later step a walker's move takes these three.
enum WalkerDraw : uint32_t { DRAW_PARTNER = 0, DRAW_STRETCH = 1, DRAW_ACCEPT = 2 };

inline uint64_t posterior_bits(uint32_t seed, uint64_t step, uint32_t walker, uint32_t draw) {
  uint64_t z = splitmix64_mix(splitmix64_mix(seed) ^ POSTERIOR_STREAM_TAG);
  z = splitmix64_mix(z ^ step);
  z = splitmix64_mix(z ^ walker);
  return splitmix64_mix(z ^ draw);
}

// The same draw uniform in [0, 1).
inline double posterior_uniform(uint32_t seed, uint64_t step, uint32_t walker, uint32_t draw) {
  return counter_uniform(posterior_bits(seed, step, walker, draw));
}
