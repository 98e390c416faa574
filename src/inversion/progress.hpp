// One progress line on a terminal's standard error, redrawn in place.
#pragma once

// Shows the line only when standard error is a terminal; does nothing otherwise.
void progress_show(int search, int searches, double best_misfit, double elapsed_seconds);
// Erases the line if it is shown; call before anything else goes to standard error.
void progress_erase();
