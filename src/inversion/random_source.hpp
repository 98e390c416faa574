// A random-number source of its own for each search: the sequence that srand(seed) and then
// rand() give with the C library, on a state that no other search shares.
#pragma once

#include <cstdint>
#include <cstdlib>

class RandomSource {
 public:
  explicit RandomSource(unsigned int seed);
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;
  virtual ~RandomSource() = default;
  // The next number, from 0 to RAND_MAX (2147483647).
  virtual int next();

 protected:
  RandomSource() = default;  // for sources that give scripted numbers in tests

 private:
  alignas(int32_t) char state_[128] = {};  // the size of the C library's own state for rand()
  struct random_data data_ = {};
};
