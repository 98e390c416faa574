// Counter-based random numbers: a draw is a function of a seed and the counters that name it
// (a run and its draw, a step, a walker and its draw), so that no draw depends on which thread,
// rank or order made the draws before it.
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

// 64 random bits as a double uniform in [0, 1): their top 53 bits over 2^53.
inline double counter_uniform(uint64_t bits) { return (double)(bits >> 11) * 0x1.0p-53; }

// 64 random bits as a whole number uniform enough among `count` (at most 2^32): the top 32 bits
// times the count.
inline uint32_t counter_pick(uint64_t bits, uint32_t count) {
  return (uint32_t)(((bits >> 32) * (uint64_t)count) >> 32);
}
