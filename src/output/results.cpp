/*
 * Prints the header and one line per search to standard output, and the best result's line to a
 * file of its own. Failures erase the progress line before their message, so that the two don't
 * share a line on the terminal.
 */
#include "output/results.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"
#include "output/progress.hpp"

void write_results_header(const char* misfit_word, bool fraction) {
  printf("# eruption_mass, alpha, median phi, max plume height, %s%s\n",
         fraction ? "aggregate fraction, " : "", misfit_word);
}

Status write_result_line(const SearchResult& r, bool fraction) {
  printf("%lf ", r.eruption_mass);
  printf("%lf ", r.alpha);
  printf("%lf ", r.median_grainsize);
  printf("%lf ", r.plume_height);
  if (fraction) printf("%lf ", r.aggregate_fraction);
  printf("%lf\n", r.misfit);
  // Flushing here ties a failed write to its own line; ferror also catches an error left by an
  // earlier printf.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    // Kept before progress_erase, whose own output could change errno.
    int err = errno;
    progress_erase();
    return refuse_standard_output("a result line", err);
  }
  return STATUS_OK;
}

Status write_summary(const SearchResult& best, const Eruption& er) {
  FILE* out = fopen("plume2.dat", "w");
  if (out == nullptr) {
    progress_erase();
    fprintf(stderr, "Cannot output parameters to file:[%s]. Printing to STDOUT.\n",
            strerror(errno));
    out = stdout;
  }
  bool failed = fprintf(out, "%.0f %.0f  %d %g %g", best.plume_height, er.vent_elevation,
                        er.col_steps, best.alpha, er.beta) < 0;
  // Standard output is only flushed, since the program may still print to it; the file is closed,
  // which also flushes it.
  if (out == stdout)
    failed = fflush(stdout) != 0 || failed;
  else
    failed = fclose(out) != 0 || failed;
  if (failed) {
    int err = errno;
    progress_erase();
    fprintf(stderr, "Cannot write the summary line:[%s]. Exiting.\n", strerror(err));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}
