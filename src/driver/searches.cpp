/*
 * Runs the searches one after another, prints a line for each and keeps the result with the lowest
 * misfit for the summary. They work on the globals of driver/state.hpp, so the points, wind table
 * and log must be in place before run_searches is called. A failed write, or a first misfit that
 * is not a number, ends the process through exit_now.
 */
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "driver/run.hpp"
#include "driver/state.hpp"
#include "inversion/progress.hpp"

static const int SEARCHES = 100;
static const double INITIAL_TEMPERATURE = 100.0;
static const double MINIMUM_TEMPERATURE = 0.0001;
static const double COOLING_FACTOR = 0.9;
static const int32_t ITERATION_LIMIT = 1000;
static const SearchBox BOX = {2.0, 5.0, 1e10, 1e11, 5000.0, 10000.0, -1.0, 1.0};

int print_for_stats(const AnnealResult& best) {
  FILE* out = fopen("plume2.dat", "w");
  if (out == nullptr) {
    progress_erase();
    fprintf(stderr, "Cannot output parameters to file:[%s]. Printing to STDOUT.\n",
            strerror(errno));
    out = stdout;
  }
  bool failed = fprintf(out, "%.0f %.0f  %d %g %g", best.plume_height, e.vent_elevation,
                        COL_STEPS, best.alpha, e.beta) < 0;
  // Buffered output can fail as late as the flush or close, so that outcome counts too. The call
  // stands left of || so that it runs even when fprintf has failed.
  if (out == stdout)
    failed = fflush(stdout) != 0 || failed;
  else
    failed = fclose(out) != 0 || failed;
  if (failed) {
    // Kept first, since progress_erase may change errno.
    int err = errno;
    progress_erase();
    fprintf(stderr, "Cannot write the summary line:[%s]. Exiting.\n", strerror(err));
    return 1;
  }
  return 0;
}

// Seeds of consecutive searches differ: a search that starts in the same second as the one
// before takes the seed after that one's.
static unsigned int next_seed(const SeedSource& seeds, int search, time_t* last) {
  // Unsigned addition wraps: base 4294967295 gives search 1 the seed 0.
  if (seeds.fixed) return seeds.base + (unsigned int)search;
  time_t now = time(nullptr);
  // With the clock standing at 1000, three searches get 1000, 1001 and 1002. A clock set back also
  // moves on from the last seed.
  if (search > 0 && !(now > *last)) now = *last + 1;
  *last = now;
  return (unsigned int)now;
}

static void write_result(const AnnealResult& r) {
  printf("%lf ", r.eruption_mass);
  printf("%lf ", r.alpha);
  printf("%lf ", r.median_grainsize);
  printf("%lf ", r.plume_height);
  printf("%lf\n", r.rmse);
  // The flush puts each finished result out before the next search starts, and ferror catches an
  // earlier printf that failed.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    int err = errno;
    progress_erase();
    fprintf(stderr, "Cannot write a result line to standard output:[%s]. Exiting.\n",
            strerror(err));
    exit_now(1);
  }
}

void run_searches(const SeedSource& seeds) {
  set_global_values(log_file);
  printf("# eruption_mass, alpha, median phi, max plume height, rmse\n");

  progress_start();
  time_t last_seed = 0;
  AnnealResult best = {};
  for (int k = 0; k < SEARCHES; k++) {
    set_eruption_values(e, W[0]);
    unsigned int seed = next_seed(seeds, k, &last_seed);
    AnnealResult r = simulated_annealing(e, pt, W[0], num_pts, INITIAL_TEMPERATURE,
                                         MINIMUM_TEMPERATURE, COOLING_FACTOR, BOX,
                                         ITERATION_LIMIT, seed, k == 0);
    if (k == 0 && std::isnan(r.rmse)) {
      progress_erase();
      fprintf(stderr,
              "The model gives no finite deposit for these inputs: check DIFFUSION_COEFFICIENT "
              "(when fall times can be shorter than FALL_TIME_THRESHOLD), EDDY_CONST, "
              "PLUME_RATIO, and observed values that are not numbers. Exiting.\n");
      exit_now(1);
    }
    write_result(r);
    // The first result is taken as it is, because best starts with rmse 0, which no positive
    // misfit could beat. A later NaN compares false and never replaces it.
    if (k == 0 || r.rmse < best.rmse) best = r;  // the earliest of equal misfits stands
    progress_show(k + 1, SEARCHES, best.rmse);
  }

  progress_erase();
  if (print_for_stats(best) != 0) exit_now(1);
  fprintf(log_file, "Finished.\n");
  exit_now(0);
}
