/*
 * Draws and erases a status line on a terminal, with a flag so that erasing does nothing unless a
 * line stands.
 */
#include "inversion/progress.hpp"

#include <cstdio>
#include <unistd.h>

static bool shown = false;

void progress_show(int search, int searches, double best_misfit, double elapsed_seconds) {
  static int on_terminal = -1;
  if (on_terminal < 0) on_terminal = isatty(fileno(stderr)) ? 1 : 0;
  if (!on_terminal) return;
  // After 2 of 10 searches in 30 s, 15 s each leaves 120 s.
  double left = search > 0 ? elapsed_seconds / search * (searches - search) : 0.0;
  fprintf(stderr, "\r\033[Ksearch %d of %d, best misfit %g, %.0f s spent, about %.0f s left",
          search, searches, best_misfit, elapsed_seconds, left);
  fflush(stderr);
  shown = true;
}

void progress_erase() {
  if (!shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  shown = false;
}
