// The command line's options: read with getopt_long, before anything else the run does. Each
// option is one row of OPTIONS (src/driver/options.cpp): its name, whether it takes a value, how
// its value is read, what it needs and its line of --help. The modes that take it are said by the
// rows of the modes (src/driver/modes.hpp), and its refusals elsewhere follow from them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.hpp"

struct Mode;

// The options, in the order of their rows.
enum OptionId {
  OPT_NONE = 0,
  OPT_FORWARD, OPT_CLASSES, OPT_GRID, OPT_GRID_FILE, OPT_REPORT, OPT_HAZARD, OPT_THRESHOLDS,
  OPT_PROBABILITIES, OPT_SAMPLES, OPT_WIND_PROFILE, OPT_GRAIN_SIZES, OPT_HELP, OPT_VERSION,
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
  const char* report_dir = nullptr;       // --report: where the inversion's report goes
  const char* hazard_dir = nullptr;       // --hazard: where the hazard's products go
  std::vector<double> thresholds = {1, 10, 100, 1000};  // --thresholds, kg/m2, increasing
  std::vector<double> probabilities = {10, 50, 90};     // --probabilities, percent, increasing
  const char* samples = nullptr;          // --samples: the runs' parameters, or null: drawn
  const char* grain_sizes = nullptr;      // --grain-sizes: the sieve data at the sites
  int first_file = 1;               // index in argv of the configuration file
};

// What main does after the options are read.
enum OptionsOutcome {
  OPTIONS_RUN,     // run with the three files from argv[first_file] on
  OPTIONS_DONE,    // --help or --version was written: end with status 0
  OPTIONS_REFUSED  // one line was written on standard error: end with status 1
};

// Reads the options of argv (argv[1] begins with "--"): options first, each "--name",
// "--name VALUE" or "--name=VALUE", up to "--" or the first argument that is neither an option
// nor an option's value, then exactly three files. The first error in argument order is
// written, an option that the mode asked for does not take among them; --help and --version
// are written on standard output when no argument before them is in error.
OptionsOutcome read_options(int argc, char** argv, Options& out);
// The whole command line: the options when argv[1] begins with "--", else exactly the three
// files of the inversion, with the usage text written when their count is wrong.
OptionsOutcome read_command_line(int argc, char** argv, Options& out);
