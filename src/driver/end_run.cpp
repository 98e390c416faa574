/*
 * Erases the progress line, closes the input files still open and exits with the given status.
 */
#include <cstdlib>

#include "driver/run_state.hpp"
#include "output/progress.hpp"

void end_run(RunState& run, int status) {
  progress_erase();
  if (run.in_points != nullptr) fclose(run.in_points);
  if (run.in_wind != nullptr) fclose(run.in_wind);
  exit(status);
}
