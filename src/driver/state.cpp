/*
 * Defines the globals the run shares and its common exit, where exit itself flushes and closes the
 * log.
 */
#include "driver/state.hpp"

#include <cstdlib>

#include "inversion/progress.hpp"

Eruption e;
Point* pt = nullptr;
int32_t num_pts = 0;
WindLevel** W = nullptr;
FILE* log_file = nullptr;
FILE* in_points = nullptr;
FILE* in_wind = nullptr;

void exit_now(int status) {
  progress_erase();
  if (in_points != nullptr) fclose(in_points);
  if (in_wind != nullptr) fclose(in_wind);
  exit(status);
}
