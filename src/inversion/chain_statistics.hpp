// Statistics of the walkers' chains: percentiles, moments, the integrated autocorrelation time
// and correlations. Every sum runs in a fixed order, so the figures are the same bytes on every
// run of the same chain.
#pragma once

#include <cstdint>

// The `percent` percentile of the `n` sorted values by linear interpolation between order
// statistics: position h = (n - 1) x percent / 100 from 0, the value at floor(h) plus the
// fraction of h times the step to the next (the definition numpy and R take by default); NaN for
// no values.
double percentile_of_sorted(const double* sorted, int64_t n, double percent);

// The mean of `n` values, summed in order from 0.0.
double mean_of(const double* values, int64_t n);
// The sample standard deviation (divisor n - 1) about `mean`; NaN for fewer than two values.
double sd_of(const double* values, int64_t n, double mean);

// The integrated autocorrelation time of an ensemble's chains in one coordinate, and the window.
struct AutocorrelationTime {
  double tau;
  int64_t window;  // the lags summed
};
// `walkers` chains of `steps` values each, chain w at chains[w x steps]. The autocorrelation
// function is averaged over the walkers, each normalised by its own variance (a walker that never
// moves counts as correlated at every lag), rho(t) = sum (x_i - m)(x_{i+t} - m) / sum (x_i - m)^2;
// tau(M) = 1 + 2 sum_{t=1..M} rho(t), at the first window M with M >= c tau(M) (Sokal's
// automatic window), or M = steps - 1 when none is. One step gives tau 1.
AutocorrelationTime autocorrelation_time(const double* chains, int32_t walkers, int64_t steps,
                                         double c);
// The window constant of the autocorrelation time.
constexpr double AUTOCORRELATION_WINDOW = 5.0;

// Pearson's correlation of two series of `n` values about their means; NaN when either is
// constant.
double correlation_of(const double* a, double mean_a, const double* b, double mean_b, int64_t n);
