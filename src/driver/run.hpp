// The stages of a run, in the order main calls them.
#pragma once

#include "vulmar.hpp"

// Seeds of the searches: from VULMAR_SEED when it is set, else from the clock.
struct SeedSource {
  bool fixed;          // VULMAR_SEED was given
  unsigned int base;   // its value
};

// Reads VULMAR_SEED. Returns 0, or prints one line and returns 1 when its value is no seed.
int read_seed_source(SeedSource* source);
// Parses a seed: one or more digits, at most 4294967295. Returns false otherwise.
bool parse_seed(const char* text, unsigned int* seed);

// Start-up from the log file to the wind table; ends the process on any failure.
void start_up(const char* config_path, const char* points_path, const char* wind_path);
// The 100 searches, their result lines, the summary and the end of the run; never returns.
[[noreturn]] void run_searches(const SeedSource& seeds);
// Writes the summary line of the best result to "plume2.dat", or to standard output when the
// file cannot be opened. Returns 0, or 1 when the line cannot be written.
int print_for_stats(const AnnealResult& best);
