// What the command line's options ask for, as read_options (src/driver/options.hpp) fills it:
// the options' ids and the record of their values, which the rows of the modes name.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.hpp"
#include "output/grid_formats.hpp"

struct Mode;

// The options, in the order of their rows.
enum OptionId {
  OPT_NONE = 0,
  OPT_FORWARD, OPT_CLASSES, OPT_GRID, OPT_GRID_FILE, OPT_GRID_FORMAT, OPT_REPORT, OPT_HAZARD,
  OPT_THRESHOLDS, OPT_PROBABILITIES, OPT_SAMPLES, OPT_BY_MONTH, OPT_WIND_PROFILE, OPT_GRAIN_SIZES,
  OPT_POSTERIOR, OPT_HELP, OPT_VERSION,
  OPTION_END
};
constexpr uint32_t option_bit(OptionId id) { return 1u << id; }

// What the options ask for. Without options every field keeps its default.
struct Options {
  const Mode* mode = nullptr;       // the mode the options ask for (a row of MODES)
  bool classes = false;             // --classes: per-class loads in the point table
  bool grid = false;                // --grid given
  MapGrid map = {};                 // its nodes; map.elevation is set only when has_elevation
  bool has_elevation = false;       // --grid named the ground's elevation
  const char* grid_file = "deposit.asc";  // --grid-file
  GridFormats grid_formats;         // --grid-format: the map's formats; by default asc alone
  const char* report_dir = nullptr;       // --report: where the inversion's report goes
  const char* hazard_dir = nullptr;       // --hazard: where the hazard's products go
  std::vector<double> thresholds = {1, 10, 100, 1000};  // --thresholds, kg/m2, increasing
  std::vector<double> probabilities = {10, 50, 90};     // --probabilities, percent, increasing
  const char* samples = nullptr;          // --samples: the runs' parameters, or null: drawn
  bool by_month = false;                  // --by-month: each month's products too
  const char* grain_sizes = nullptr;      // --grain-sizes: the sieve data at the sites
  // vulmar-mpi's one line refusing the first option given that runs in vulmar only, or null.
  const char* not_over_ranks = nullptr;
  const char* posterior_dir = nullptr;    // --posterior: where the posterior's products go
  int first_file = 1;               // index in argv of the configuration file
};
