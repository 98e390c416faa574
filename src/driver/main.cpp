/*
 * Runs the program in one process: a command line asking for a run goes to run_mode, whose status
 * ends the program.
 */
#include <cstdlib>

#include "core/alloc.hpp"
#include "driver/modes.hpp"
#include "driver/options.hpp"
#include "driver/out_of_memory.hpp"
#include "output/progress.hpp"

int main(int argc, char** argv) {
#ifndef VULMAR_PLAIN_ALLOC
  // The collector is set up before any other call here.
  GC_INIT();
#endif
  end_runs_out_of_memory("vulmar");
  const double started = monotonic_seconds();
  Options options;
  switch (read_command_line(argc, argv, options)) {
    case OPTIONS_RUN: break;
    case OPTIONS_DONE: exit(0);
    case OPTIONS_REFUSED: exit(1);
  }
  RunState run;
  end_run(run, run_mode(options, argv + options.first_file, started, Process(), run));
}
