#include "driver/modes.hpp"

#include "core/expects.hpp"
#include "driver/report.hpp"

namespace {

constexpr uint32_t bits() { return 0; }
template <typename... More>
constexpr uint32_t bits(OptionId first, More... more) {
  return option_bit(first) | bits(more...);
}
// Every mode takes these.
constexpr uint32_t ASKING = bits(OPT_HELP, OPT_VERSION);

// The start-up of each mode that has one. The inversion's are StartUpRules' defaults.
constexpr StartUpRules INVERSION_START_UP = {};
// The inversion's, and the posterior's settings and priors.
constexpr StartUpRules POSTERIOR_START_UP = {.posterior_checks = true};
// No search: no checks of what only the search reads.
constexpr StartUpRules FORWARD_START_UP = {.search_checks = false};
// The hazard's checks; every wind line read (each run lays its own levels out); no WIND_TIME
// needed (every run has a time of its own).
constexpr StartUpRules HAZARD_START_UP = {.search_checks = false, .hazard_checks = true,
                                          .every_wind_line = true, .wind_time_required = false};

Status invert(RunState& run, const ModeCall& call) {
  if (call.process->before_searches != nullptr) call.process->before_searches(run);
  return run_inversion(run, *call.seeds, call.process->searches);
}

Status invert_with_report(RunState& run, const ModeCall& call) {
  ReportRequest report;
  Status status = prepare_report(report, run, *call.options, call.files, *call.seeds, call.started);
  if (status == STATUS_OK) status = invert(run, call);
  run.report = nullptr;
  return status;
}

Status forward(RunState& run, const ModeCall& call) { return run_forward(run, *call.options, call.files); }

Status hazard(RunState& run, const ModeCall& call) {
  return run_hazard(run, *call.options, call.files, *call.seeds, call.started,
                    call.process->hazard);
}

Status posterior(RunState& run, const ModeCall& call) {
  return run_posterior(run, *call.options, call.files, *call.seeds, call.started,
                       call.process->searches);
}

Status wind_profile(RunState& run, const ModeCall& call) {
  return print_wind_profile(run, call.files[0], call.files[2]);
}

}  // namespace

const Mode MODES[] = {
    // Many runs of sampled eruptions, a grid in place of points when given.
    {"hazard", OPT_HAZARD, "--hazard", true, false,
     ASKING | bits(OPT_HAZARD, OPT_GRID, OPT_GRID_FORMAT, OPT_THRESHOLDS, OPT_PROBABILITIES,
                   OPT_SAMPLES, OPT_BY_MONTH),
     true,
     &HAZARD_START_UP, nullptr, hazard},
    // The netCDF wind's profile at the vent alone: the configuration and the wind, no log.
    {"wind profile", OPT_WIND_PROFILE, "--wind-profile", true, true,
     ASKING | bits(OPT_WIND_PROFILE), false, nullptr,
     "vulmar-mpi: --wind-profile runs in vulmar, not over MPI ranks.", wind_profile},
    // The inversion's searches, then the posterior's sampler from the best of them.
    {"posterior", OPT_POSTERIOR, "--posterior", true, false,
     ASKING | bits(OPT_POSTERIOR, OPT_GRAIN_SIZES), true, &POSTERIOR_START_UP,
     "vulmar-mpi: --posterior runs in one process, in vulmar, not over MPI ranks.", posterior},
    // The configured eruption, no search: no seed.
    {"forward", OPT_FORWARD, "--forward", false, false,
     ASKING | bits(OPT_FORWARD, OPT_CLASSES, OPT_GRID, OPT_GRID_FILE, OPT_GRID_FORMAT,
                   OPT_GRAIN_SIZES),
     false,
     &FORWARD_START_UP, "vulmar-mpi: --forward runs in vulmar, not over MPI ranks.", forward},
    // The inversion and its report.
    {"report", OPT_REPORT, "the inversion", false, false,
     ASKING | bits(OPT_REPORT, OPT_GRID_FORMAT, OPT_GRAIN_SIZES), true, &INVERSION_START_UP, nullptr,
     invert_with_report},
    {"inversion", OPT_NONE, "the inversion", false, false, ASKING | bits(OPT_GRAIN_SIZES), true,
     &INVERSION_START_UP, nullptr, invert},
};
const int MODE_COUNT = (int)(sizeof MODES / sizeof MODES[0]);

const Mode& mode_asked(const bool read[OPTION_END]) {
  for (const Mode& m : MODES)
    if (m.selector == OPT_NONE || read[m.selector]) return m;
  return MODES[MODE_COUNT - 1];
}

StartUpRules start_up_rules(const Mode& mode, const Options& options) {
  VULMAR_EXPECTS(mode.start_up != nullptr, "a mode with a start-up");
  StartUpRules rules = *mode.start_up;
  rules.grain_sizes = options.grain_sizes;
  // A map asked for stands in for points.
  if (options.grid) rules.points_required = false;
  rules.hazard_runs_drawn = options.samples == nullptr;
  return rules;
}

int run_mode(const Options& options, char* const files[3], double started, const Process& process,
             RunState& run) {
  const Mode& mode = *options.mode;
  SeedSource seeds;
  if (mode.seeded && read_seed_source(&seeds) != STATUS_OK) return 1;
  run.readers = process.readers;
  if (mode.start_up != nullptr) {
    const Status started_up =
        start_up(run, files[0], files[1], files[2], start_up_rules(mode, options));
    // Start-up has read every outside file: no reader is forked after it.
    if (process.readers != nullptr) stop_reader_host(*process.readers);
    if (started_up != STATUS_OK) return 1;
  }
  const ModeCall call{&options, files, &seeds, started, &process};
  return mode.work(run, call) == STATUS_OK ? 0 : 1;
}
