// The random source of a search: the sequence that srand(seed) and rand() give, on a state of
// its own that neither another source nor the C library's rand() shares.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/random_source.hpp"

namespace {

// The first `count` numbers that the C library gives after srand(seed).
std::vector<int> library_draws(unsigned int seed, int count) {
  srand(seed);
  std::vector<int> out;
  for (int k = 0; k < count; k++) out.push_back(rand());
  return out;
}

// Seeds to compare on: 0 (which the library takes as 1), 1, the largest, the edges of the
// signed range, and a spread over the whole range in between.
std::vector<unsigned int> seeds() {
  std::vector<unsigned int> out = {0u, 1u, 2u, 3u, 31u, 34u, 1700000000u, 2147483646u,
                                   2147483647u, 2147483648u, 4294967294u, 4294967295u};
  unsigned int s = 12345u;
  while (out.size() < 56) {
    s = s * 1664525u + 1013904223u;
    out.push_back(s);
  }
  return out;
}

const int DRAWS = 3000;

TEST(RandomSource, GivesTheLibrarySequenceOfItsSeed) {
  for (unsigned int seed : seeds()) {
    SCOPED_TRACE(seed);
    std::vector<int> expected = library_draws(seed, DRAWS);
    RandomSource source(seed);
    for (int k = 0; k < DRAWS; k++) {
      int got = source.next();
      ASSERT_EQ(got, expected[k]) << "draw " << k;
      ASSERT_GE(got, 0);
      ASSERT_LE(got, RAND_MAX);
    }
  }
}

// Two sources drawn alternately each keep their own sequence, and draws from the library's rand()
// in between neither move them nor are moved by them.
TEST(RandomSource, SourcesKeepTheirOwnState) {
  const unsigned int first_seed = 1700000000u, second_seed = 1700000001u;
  const unsigned int library_seed = 99u;
  std::vector<int> first = library_draws(first_seed, DRAWS);
  std::vector<int> second = library_draws(second_seed, DRAWS);
  std::vector<int> library = library_draws(library_seed, DRAWS);

  RandomSource a(first_seed);
  RandomSource b(second_seed);
  srand(library_seed);
  for (int k = 0; k < DRAWS; k++) {
    SCOPED_TRACE(k);
    ASSERT_EQ(a.next(), first[k]);
    ASSERT_EQ(rand(), library[k]);
    ASSERT_EQ(b.next(), second[k]);
  }

  // A source made while others are part way through starts at its own beginning.
  RandomSource c(first_seed);
  for (int k = 0; k < 10; k++) ASSERT_EQ(c.next(), first[k]) << k;
}

}  // namespace
