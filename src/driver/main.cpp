/*
 * Reads the command line and takes one of four paths: print the wind profile, compute one forward
 * deposit, run a hazard, or by default run the inversion. Each path builds its own RunState and
 * finishes inside end_run, which does not return, so control never falls from one path into the
 * next.
 */
#include <cstdio>
#include <cstdlib>

#include "core/alloc.hpp"
#include "driver/options.hpp"
#include "driver/report.hpp"
#include "driver/stages.hpp"
#include "output/progress.hpp"

int main(int argc, char** argv) {
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
  const double started = monotonic_seconds();
  Options options;
  switch (read_command_line(argc, argv, options)) {
    case OPTIONS_RUN: break;
    case OPTIONS_DONE: exit(0);
    case OPTIONS_REFUSED: exit(1);
  }
  char** files = argv + options.first_file;

  if (options.wind_profile) {
    RunState run;
    // The points file must still be named on the command line, but this path leaves files[1]
    // unused.
    end_run(run, print_wind_profile(run, files[0], files[2]) == STATUS_OK ? 0 : 1);
  }

  if (options.forward) {
    // No search: no seed to read, and only the model's configuration checks.
    RunState run;
    StartUpRules rules;
    rules.search_checks = false;
    // A grid gives the model places to compute at, so points are then not demanded.
    rules.points_required = !options.grid;
    rules.grain_sizes = options.grain_sizes;
    if (start_up(run, files[0], files[1], files[2], rules) != STATUS_OK) end_run(run, 1);
    end_run(run, run_forward(run, options) == STATUS_OK ? 0 : 1);
  }

  if (options.hazard_dir != nullptr) {
    // Many runs of sampled eruptions: the model's checks and the sampling's, every wind line.
    SeedSource seeds;
    if (!read_seed_source(&seeds)) exit(1);
    RunState run;
    const StartUpRules rules = hazard_start_up_rules(options);
    if (start_up(run, files[0], files[1], files[2], rules) != STATUS_OK) end_run(run, 1);
    end_run(run, run_hazard(run, options, files, seeds, started) == STATUS_OK ? 0 : 1);
  }

  SeedSource seeds;
  // Read before start_up; a plain exit is enough while there is no RunState to end.
  if (!read_seed_source(&seeds)) exit(1);
  RunState run;
  StartUpRules rules;
  rules.grain_sizes = options.grain_sizes;
  if (start_up(run, files[0], files[1], files[2], rules) != STATUS_OK) end_run(run, 1);
  ReportRequest report;
  if (options.report_dir != nullptr) {
    // Must follow start_up, since it copies the configuration just read; it also links report into
    // run for run_inversion to fill.
    if (prepare_report(report, run, options, files, seeds, started) != STATUS_OK)
      end_run(run, 1);
  }
  end_run(run, run_inversion(run, seeds) == STATUS_OK ? 0 : 1);
}
