// The stages of a run, in the order main calls them.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.hpp"
#include "driver/options.hpp"
#include "driver/run_state.hpp"
#include "driver/seeds.hpp"
#include "parallel/side_by_side.hpp"

// What start-up refuses besides what the readers refuse. The defaults are the inversion's.
struct StartUpRules {
  bool search_checks = true;    // the configuration checks of what only the search reads
  bool points_required = true;  // a points file with no points is refused
  const char* grain_sizes = nullptr;  // the sieve data to read after the points, if given
};

// Start-up from the log file to the wind profile: the configuration, its checks, the coordinate
// system, the points (projected when given in degrees), the grain sizes when given, and the wind, with the wind file's lines
// when every evaluation lays its own levels out. Returns STATUS_FAILED, with the message
// written, on any failure.
Status start_up(RunState& run, const char* config_path, const char* points_path,
                const char* wind_path, const StartUpRules& rules = {});
// The searches, their result lines, the summary and the log's last line; the searches as
// `runner` spreads them. Returns STATUS_FAILED, with the message written, on any failure.
Status run_inversion(RunState& run, SeedSource& seeds,
                     SearchRunner runner = run_searches_side_by_side);
// The deposit of the configured eruption at the points and, when asked, on the grid; the log's
// last line. Returns STATUS_FAILED, with the message written, on any failure.
Status run_forward(RunState& run, const Options& options);
// The last word of the results header: the misfit's, followed by "+classes" when the grain
// sizes are fitted too.
std::string misfit_header_word(int32_t misfit, bool grain_sizes);
