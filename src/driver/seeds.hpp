// The seeds of the searches: from VULMAR_SEED when it is set, else from the clock.
#pragma once

#include <ctime>

#include "core/status.hpp"

struct SeedSource {
  bool fixed = false;     // VULMAR_SEED was given
  unsigned int base = 0;  // its value
  time_t last = 0;        // the clock seed of the search before
};

// Reads VULMAR_SEED. Returns STATUS_FAILED after writing one line when its value is no seed.
Status read_seed_source(SeedSource* source);
// Parses a seed: one or more digits, at most 4294967295. Returns false otherwise.
bool parse_seed(const char* text, unsigned int* seed);
// The seed of search `search`, asked for in search order: VULMAR_SEED + search, or the clock,
// moved on past the seed before when the clock has not moved past it.
unsigned int next_seed(SeedSource& source, int search);
