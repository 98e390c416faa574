// posterior.json, the summary of a posterior run, and the warnings it, the standard error and
// the page give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/posterior_records.hpp"
#include "core/status.hpp"
#include "output/hazard_files.hpp"

// Everything posterior.json holds, from the run.
struct PosteriorReport {
  const char* version = "";
  const char* input_paths[3] = {};            // configuration, points, wind, as given
  const std::string* input_sha256 = nullptr;  // their three SHA-256 in hex
  const char* grain_sizes_path = nullptr;     // the sieve data, when given
  std::string grain_sizes_sha256;
  const char* misfit_name = "";  // the last word of the results header
  const PosteriorSpace* space = nullptr;
  const NormalPrior* prior = nullptr;  // per parameter (POSTERIOR_PARAMETERS of them)
  double load_error = 0;               // 0: unknown, integrated out
  double class_error = 0;
  int32_t walkers = 0;
  int64_t steps = 0;
  int64_t burn = 0;
  uint32_t seed = 0;
  bool seed_fixed = false;  // VULMAR_SEED was given, else the clock's
  const std::vector<unsigned int>* search_seeds = nullptr;  // each search's, in search order
  int32_t start_search = 0;          // the best search, where the sampler started
  const SearchEnd* start = nullptr;  // where that search ended; null: not told
  int threads = 1;
  const PosteriorSummary* summary = nullptr;
  const std::vector<std::string>* warnings = nullptr;
  double wall_time_s = 0;
};

// The warnings of a summary, each one line without its end: the chain too short to trust its
// intervals (and why), and the searches that ended near the best misfit outside the 99 % interval.
std::vector<std::string> posterior_warnings(const PosteriorSpace& space, const PosteriorSummary& s);

// The name of coordinate j in the summary: log10_eruption_mass for the mass under LOG_MASS 1,
// else its column's.
const char* coordinate_name(const PosteriorSpace& space, int32_t j);

// Writes posterior.json as product "posterior.json". Returns STATUS_FAILED, with a line naming the
// file, when it cannot be written.
Status write_posterior_json(ProductFiles& files, const PosteriorReport& report);
