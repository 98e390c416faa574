/*
 * Draws a single status line on standard error, going back to the line's start and clearing it
 * before each redraw. progress_start sets the time that the show functions count from, so it comes
 * before them. They set `shown`, and progress_erase clears it, so an erase with no line drawn
 * writes nothing.
 */
#include "output/progress.hpp"

#include <cstdio>
#include <ctime>
#include <unistd.h>

static bool shown = false;
static double started = 0.0;

static bool on_terminal() {
  // -1 means not asked yet: isatty is called once and its answer kept.
  static int terminal = -1;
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
  // Mean time per finished search times the searches left: 30 s for 3 of 10 gives 70 s. With none
  // finished it is 0, which also avoids dividing by zero.
  double left = search > 0 ? elapsed / search * (searches - search) : 0.0;
  fprintf(stderr, "\r\033[Ksearch %d of %d, best misfit %g, %.0f s spent, about %.0f s left",
          search, searches, best_misfit, elapsed, left);
  fflush(stderr);
  shown = true;
}

// Whether a line of `done` of `total` is drawn now: a redraw per second at most, and the last.
static bool redraw_now(long long done, long long total, double elapsed) {
  static double drawn = -1.0;
  // After progress_erase `shown` is false, so the next call draws at once, even within the second.
  // Otherwise, with a draw at 5.0 s, a call at 5.6 s is skipped and one at 6.0 s drawn.
  if (done < total && shown && elapsed - drawn < 1.0) return false;
  drawn = elapsed;
  return true;
}

static double seconds_left(double elapsed, long long done, long long total) {
  return done > 0 ? elapsed / (double)done * (double)(total - done) : 0.0;
}

void progress_show_runs(long long done, long long runs) {
  if (!on_terminal()) return;
  // A hazard may make thousands of runs a second.
  double elapsed = monotonic_seconds() - started;
  if (!redraw_now(done, runs, elapsed)) return;
  fprintf(stderr, "\r\033[Krun %lld of %lld, %.0f s spent, about %.0f s left", done, runs,
          elapsed, seconds_left(elapsed, done, runs));
  fflush(stderr);
  shown = true;
}

void progress_show_steps(long long step, long long steps, double acceptance) {
  if (!on_terminal()) return;
  double elapsed = monotonic_seconds() - started;
  if (!redraw_now(step, steps, elapsed)) return;
  fprintf(stderr, "\r\033[Kstep %lld of %lld, acceptance %.2f, %.0f s spent, about %.0f s left",
          step, steps, acceptance, elapsed, seconds_left(elapsed, step, steps));
  fflush(stderr);
  shown = true;
}

void progress_erase() {
  if (!shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  shown = false;
}
