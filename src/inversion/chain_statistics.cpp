/*
 * Reduces series of doubles to summary figures: percentiles, mean, standard deviation, correlation
 * and autocorrelation time. The standard deviation and the correlation take means worked out
 * beforehand, so mean_of is called first. The autocorrelation time stores every walker's
 * deviations and their sum of squares once, then goes back to them at each lag until its window
 * closes. Where too few values or no spread leave a figure undefined, the result is NaN rather
 * than an error.
 */
#include "inversion/chain_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/expects.hpp"

double percentile_of_sorted(const double* sorted, int64_t n, double percent) {
  VULMAR_EXPECTS(n < 1 || std::is_sorted(sorted, sorted + n), "values in increasing order");
  if (n < 1) return NAN;
  // For n = 5 and percent 90, h is 3.6: the result lies 0.6 of the way from sorted[3] to
  // sorted[4].
  const double h = (double)(n - 1) * percent / 100.0;
  const int64_t below = (int64_t)floor(h);
  // At percent 100, or with a single value, sorted[below + 1] would lie past the end.
  if (below >= n - 1) return sorted[n - 1];
  return sorted[below] + (h - (double)below) * (sorted[below + 1] - sorted[below]);
}

double mean_of(const double* values, int64_t n) {
  double sum = 0.0;
  for (int64_t i = 0; i < n; i++) sum = sum + values[i];
  return sum / (double)n;
}

double sd_of(const double* values, int64_t n, double mean) {
  if (n < 2) return NAN;
  double sum = 0.0;
  for (int64_t i = 0; i < n; i++) {
    const double d = values[i] - mean;
    sum = sum + d * d;
  }
  return sqrt(sum / (double)(n - 1));
}

namespace {

// Each walker's deviations from its own mean, and their sum of squares.
struct Deviations {
  std::vector<double> d;       // walker w's at d[w x steps]
  std::vector<double> square;  // per walker, sum d^2
};

Deviations deviations_of(const double* chains, int32_t walkers, int64_t steps) {
  Deviations dev;
  dev.d.resize((size_t)walkers * (size_t)steps);
  dev.square.resize((size_t)walkers);
  for (int32_t w = 0; w < walkers; w++) {
    const double* x = chains + (size_t)w * (size_t)steps;
    double* d = dev.d.data() + (size_t)w * (size_t)steps;
    const double m = mean_of(x, steps);
    double sum = 0.0;
    for (int64_t i = 0; i < steps; i++) {
      d[i] = x[i] - m;
      sum = sum + d[i] * d[i];
    }
    dev.square[(size_t)w] = sum;
  }
  return dev;
}

// The ensemble's autocorrelation at lag t.
double mean_autocorrelation(const Deviations& dev, int32_t walkers, int64_t steps, int64_t t) {
  double sum = 0.0;
  for (int32_t w = 0; w < walkers; w++) {
    // The negated test also catches a NaN sum; a zero sum would give 0 / 0 below.
    if (!(dev.square[(size_t)w] > 0.0)) {
      sum = sum + 1.0;
      continue;
    }
    const double* d = dev.d.data() + (size_t)w * (size_t)steps;
    double c = 0.0;
    // Only steps - t products are summed, yet the divisor covers all steps, which damps long lags.
    for (int64_t i = 0; i + t < steps; i++) c = c + d[i] * d[i + t];
    sum = sum + c / dev.square[(size_t)w];
  }
  return sum / (double)walkers;
}

}  // namespace

AutocorrelationTime autocorrelation_time(const double* chains, int32_t walkers, int64_t steps,
                                         double c) {
  if (steps < 2) return {1.0, 0};
  const Deviations dev = deviations_of(chains, walkers, steps);
  double tau = 1.0;
  for (int64_t m = 1; m < steps; m++) {
    tau = tau + 2.0 * mean_autocorrelation(dev, walkers, steps, m);
    // With c = 5 and tau settled at 1.5, the window closes at m = 8, the first lag not below 7.5.
    // A NaN tau never passes the first test, so the last lag ends the loop.
    if ((double)m >= c * tau || m == steps - 1) return {tau, m};
  }
  return {tau, steps - 1};
}

double correlation_of(const double* a, double mean_a, const double* b, double mean_b, int64_t n) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (int64_t i = 0; i < n; i++) {
    const double da = a[i] - mean_a, db = b[i] - mean_b;
    ab = ab + da * db;
    aa = aa + da * da;
    bb = bb + db * db;
  }
  if (!(aa > 0.0) || !(bb > 0.0)) return NAN;
  return ab / sqrt(aa * bb);
}
