// The stages of a run, in the order main calls them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.hpp"
#include "driver/option_set.hpp"
#include "driver/run_state.hpp"
#include "driver/seeds.hpp"
#include "input/config.hpp"
#include "parallel/hazard_threads.hpp"
#include "parallel/side_by_side.hpp"

// What start-up refuses besides what the readers refuse: each mode's row carries its own
// (src/driver/modes.cpp), the options filling in the last fields. The defaults are the
// inversion's.
struct StartUpRules {
  bool search_checks = true;    // the configuration checks of what only the search reads
  bool points_required = true;  // a points file with no points is refused
  bool hazard_checks = false;   // the hazard's checks in place of the search's
  bool hazard_runs_drawn = true;  // with hazard_checks: HAZARD_RUNS is read (no samples file)
  bool every_wind_line = false; // every wind line read, whatever WIND_FOLLOWS_PLUME says
  bool wind_time_required = true;  // a netCDF wind needs WIND_TIME (a mode drawing times does not)
  bool posterior_checks = false;   // the checks of the posterior's settings and priors
  const char* grain_sizes = nullptr;  // the sieve data to read after the points, if given
};

// Start-up from the log file to the wind profile: the configuration, its checks, the coordinate
// system, the points (projected when given in degrees), the grain sizes when given, and the wind, with the wind file's lines
// when every evaluation lays its own levels out. Returns STATUS_FAILED, with the message
// written, on any failure.
Status start_up(RunState& run, const char* config_path, const char* points_path,
                const char* wind_path, const StartUpRules& rules = {});
// --wind-profile: the configuration, its model checks and coordinate system, then the netCDF
// wind's profile at WIND_TIME on standard output, as a text wind file. Writes no node_.
// Returns STATUS_FAILED, with one line written, on any failure or a text wind file.
Status print_wind_profile(RunState& run, const char* config_path, const char* wind_path);
// The searches, their result lines, the summary and the log's last line; the searches as
// `runner` spreads them. Returns STATUS_FAILED, with the message written, on any failure.
Status run_inversion(RunState& run, SeedSource& seeds,
                     SearchRunner runner = run_searches_side_by_side);
// The same without the log's last line: every search's result, in search order, into *results
// when not null, the best into *best, and every search's seed, in search order, into
// *search_seeds when not null.
Status run_searches_of_run(RunState& run, SeedSource& seeds, SearchRunner runner,
                           std::vector<SearchResult>* results, SearchResult* best,
                           std::vector<unsigned int>* search_seeds = nullptr);
// What every evaluation of the run's searches shares besides the points and the wind: the wind
// file's lines under WIND_FOLLOWS_PLUME 1, and the sieve data fitted with the loads.
SpreadSettings spread_of_run(const RunState& run);
// The grid's ground, when --grid names it, as far below the vent as every row of the table can
// fall: else one line on standard error and STATUS_FAILED. Forward and hazard runs check it first.
Status check_grid_ground(const Eruption& er, const Options& options);
// The deposit of the configured eruption at the points and, when asked, on the grid in the
// formats asked for; the log's last line. `files`: the three input files, as given. Returns
// STATUS_FAILED, with the message written, on any failure.
Status run_forward(RunState& run, const Options& options, char* const files[3]);

// The hazard mode after start-up: its refusals, the runs as `runner` spreads them, the products
// in the hazard directory and the log's last line. Returns STATUS_FAILED, with the message
// written, on any failure, with no product left under its own name by this run.
Status run_hazard(RunState& run, const Options& options, char* const files[3],
                  const SeedSource& seeds, double started, HazardRunner runner = run_hazard_here);

// --posterior: the inversion's searches as run_inversion makes them, then the ensemble sampler
// from the best result, its products in the posterior directory, its warnings and the log's last
// line. Returns STATUS_FAILED, with the message written, on any failure, with no product left
// under its own name by this run.
Status run_posterior(RunState& run, const Options& options, char* const files[3],
                     SeedSource& seeds, double started, SearchRunner runner);

// The last word of the results header: the misfit's, followed by "+classes" when the grain
// sizes are fitted too.
std::string misfit_header_word(int32_t misfit, bool grain_sizes);
