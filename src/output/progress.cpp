/*
 * Draws over a single terminal line and wipes it, using two pieces of shared state: the start time
 * behind the estimates and whether a line is on screen. progress_start has to come before the
 * first draw, or the elapsed time counts from the clock's own zero.
 */
#include "output/progress.hpp"

#include <cstdio>
#include <ctime>
#include <unistd.h>

static bool shown = false;
static double started = 0.0;

static bool on_terminal() {
  static int terminal = -1;
  // Asked once and kept; -1 means not asked yet.
  if (terminal < 0) terminal = isatty(fileno(stderr)) ? 1 : 0;
  return terminal == 1;
}

double monotonic_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void progress_start() {
  if (on_terminal()) started = monotonic_seconds();
}

void progress_show(int search, int searches, double best_misfit) {
  if (!on_terminal()) return;
  double elapsed = monotonic_seconds() - started;
  // The mean time per finished search times the searches left: 3 of 12 after 30 s gives 30 / 3 * 9
  // = 90 s.
  double left = search > 0 ? elapsed / search * (searches - search) : 0.0;
  fprintf(stderr, "\r\033[Ksearch %d of %d, best misfit %g, %.0f s spent, about %.0f s left",
          search, searches, best_misfit, elapsed, left);
  fflush(stderr);
  shown = true;
}

void progress_show_runs(long long done, long long runs) {
  if (!on_terminal()) return;
  // A redraw per second at most: a hazard may make thousands of runs a second.
  static double drawn = -1.0;
  double elapsed = monotonic_seconds() - started;
  // The last run is drawn however soon it comes, and so is the first call after an erase, since
  // shown is then false.
  if (done < runs && shown && elapsed - drawn < 1.0) return;
  drawn = elapsed;
  double left = done > 0 ? elapsed / (double)done * (double)(runs - done) : 0.0;
  fprintf(stderr, "\r\033[Krun %lld of %lld, %.0f s spent, about %.0f s left", done, runs,
          elapsed, left);
  fflush(stderr);
  shown = true;
}

void progress_erase() {
  if (!shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  shown = false;
}
