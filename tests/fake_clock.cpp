// A clock for the command-line tests, preloaded into the program: time() starts at
// FAKE_CLOCK_START and moves on one second at every call, so that each call shows in the seeds
// of a run; with FAKE_CLOCK_FORBID set any call aborts the program.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t* out) {
  static long long next = -1;
  if (getenv("FAKE_CLOCK_FORBID") != nullptr) abort();
  if (next < 0) {
    const char* start = getenv("FAKE_CLOCK_START");
    next = start != nullptr ? atoll(start) : 0;
  }
  time_t now = (time_t)next++;
  if (out != nullptr) *out = now;
  return now;
}
