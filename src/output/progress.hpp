// One progress line on a terminal's standard error, redrawn in place.
#pragma once

// Seconds on the system's monotonic clock, which the progress line and the report's wall time
// are measured on.
double monotonic_seconds();
// Starts the clock of the progress line; only when standard error is a terminal. The clock is
// the system's monotonic one, never time(), which seeds the searches.
void progress_start();
// Shows the line only when standard error is a terminal; does nothing otherwise.
void progress_show(int search, int searches, double best_misfit);
// The same for the runs of a hazard: run `done` of `runs`.
void progress_show_runs(long long done, long long runs);
// The same for the steps of a posterior's sampler: step `step` of `steps`, with the fraction of
// the moves accepted so far.
void progress_show_steps(long long step, long long steps, double acceptance);
// Erases the line if it is shown; call before anything else goes to standard error.
void progress_erase();
