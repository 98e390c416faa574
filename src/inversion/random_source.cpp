#include "inversion/random_source.hpp"

// rand() is random() on a 128-byte state; srand(seed) is srandom(seed) on it.
RandomSource::RandomSource(unsigned int seed) {
  initstate_r(seed, state_, sizeof state_, &data_);
  srandom_r(seed, &data_);
}

int RandomSource::next() {
  int32_t value = 0;
  random_r(&data_, &value);
  return value;
}
