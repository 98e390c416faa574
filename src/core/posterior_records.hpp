// The records of a posterior run: which source parameters are sampled and in what coordinates,
// their priors, a walker's state, the samples kept after the burn-in and what is said of them.
// Plain structs, passed from the sampler to the statistics and on to the products.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// The parameters a posterior may sample, in the order of the results and the products.
enum PosteriorParameter : int32_t {
  POSTERIOR_MASS,       // erupted mass: log10 of it under LOG_MASS 1, kg otherwise
  POSTERIOR_ALPHA,      // the plume model's first parameter
  POSTERIOR_MEDIAN,     // median grain size, phi
  POSTERIOR_HEIGHT,     // plume height, m above sea level
  POSTERIOR_AGGREGATE,  // the aggregated fraction of the fine classes' mass, 0 to 1
  POSTERIOR_PARAMETERS
};

// Each parameter's column in the products, its value in its natural unit (the mass in kg), as
// the hazard's samples file takes it.
constexpr const char* POSTERIOR_COLUMNS[POSTERIOR_PARAMETERS] = {
    "eruption_mass_kg", "alpha", "median_phi", "plume_height_m", "aggregate_fraction"};

// ln 10: the Jacobian of the mass's prior on log10 of the mass is 1 / (M ln 10).
constexpr double LN_10 = 2.302585092994046;

// The sampled coordinates: coordinate j is parameter `parameter[j]`, between `lower[j]` and
// `upper[j]` (the mass's in log10 when log_mass); every other parameter stays at `fixed`.
struct PosteriorSpace {
  int32_t dimensions = 0;
  int32_t parameter[POSTERIOR_PARAMETERS] = {};
  double lower[POSTERIOR_PARAMETERS] = {};
  double upper[POSTERIOR_PARAMETERS] = {};
  double fixed[POSTERIOR_PARAMETERS] = {};  // per parameter, in its natural unit
  bool log_mass = false;                    // the mass's coordinate is log10 of the mass
};

// A parameter's value in its natural unit from coordinate `j` at `x`.
inline double natural_value(const PosteriorSpace& space, int32_t j, double x) {
  return space.parameter[j] == POSTERIOR_MASS && space.log_mass ? pow(10.0, x) : x;
}

// An optional normal prior on a parameter (for the mass, on log10 of the mass).
struct NormalPrior {
  bool given = false;
  double mean = 0;
  double sd = 0;  // finite and above 0 when given
};

// A walker's position and what the posterior density is there. Only the first `dimensions`
// coordinates are used; the log densities are up to constants that depend on nothing sampled.
struct WalkerState {
  double x[POSTERIOR_PARAMETERS] = {};
  double log_prior = 0;
  double log_likelihood = 0;
  double misfit = 0;  // as the searches compute it
};

// The positions of the walkers from the first kept step on: coordinate j of walker w at kept
// step i is at[(j x walkers + w) x steps + i], so that a walker's chain in one coordinate is
// contiguous; log_posterior[i x walkers + w] is its log prior + log likelihood.
struct KeptSamples {
  int32_t walkers = 0;
  int32_t dimensions = 0;
  int64_t steps = 0;       // kept steps held
  int64_t first_step = 0;  // the number of the first kept step (steps count from 1)
  std::vector<double> at;
  std::vector<double> log_posterior;
  double coordinate(int32_t j, int32_t w, int64_t i) const {
    return at[((size_t)j * (size_t)walkers + (size_t)w) * (size_t)steps + (size_t)i];
  }
};

// Bytes that holding the kept positions takes, for the limit a run is refused above.
inline double kept_bytes(int32_t walkers, int64_t kept_steps, int32_t dimensions) {
  return (double)walkers * (double)kept_steps * (double)dimensions * 8.0;
}
// The most bytes of kept positions a run may hold: 4 GiB.
constexpr double MOST_KEPT_BYTES = 4294967296.0;

// The percentiles given per parameter: the five reported, then the 99 % interval's ends.
constexpr int POSTERIOR_PERCENTILES = 7;
constexpr double POSTERIOR_PERCENTS[POSTERIOR_PERCENTILES] = {5, 16, 50, 84, 95, 0.5, 99.5};

// A chain is too short to trust its intervals below this many autocorrelation times of kept
// steps in some coordinate, or below this mean acceptance.
constexpr double LEAST_STEPS_PER_TAU = 50.0;
constexpr double LEAST_ACCEPTANCE = 0.1;
// Other searches are set against the posterior when their misfit is within this fraction of the
// best one.
constexpr double NEAR_BEST_MISFIT = 0.10;

// What the kept samples say of one coordinate.
struct CoordinateSummary {
  double mean = NAN;
  double sd = NAN;
  double percentile[POSTERIOR_PERCENTILES] = {};  // at POSTERIOR_PERCENTS
  double best = NAN;                              // at the highest-posterior sample
  double tau = NAN;                               // integrated autocorrelation time, steps
  int64_t window = 0;                             // the lags summed for tau
  double effective_samples = NAN;                 // walkers x kept steps / tau
};

// What the kept samples say, with the two warnings' verdicts.
struct PosteriorSummary {
  int32_t dimensions = 0;
  int32_t walkers = 0;
  int64_t kept_steps = 0;
  CoordinateSummary coordinate[POSTERIOR_PARAMETERS];
  std::vector<double> correlation;  // dimensions x dimensions, row after row
  double acceptance_mean = NAN;     // of the walkers' fractions of accepted moves, every step
  double acceptance_lowest = NAN;
  int32_t lowest_walker = -1;
  int64_t evaluations = 0;  // of the posterior density, the start included
  int64_t best_step = 0;    // where the highest-posterior kept sample is
  int32_t best_walker = 0;
  WalkerState best;                  // that sample
  bool too_short = false;            // kept steps < 50 tau for some coordinate, or acceptance < 0.1
  std::vector<int32_t> other_modes;  // searches within 10 % of the best misfit outside the 99 %
};

// One point's predictive: the model's load (no error term added), kg/m2.
struct PointPredictive {
  double at_best = NAN;                   // at the highest-posterior sample
  double p5 = NAN, p50 = NAN, p95 = NAN;  // over the samples taken for it
};

// Where a search ended, in the parameters' natural units, and its misfit.
struct SearchEnd {
  double value[POSTERIOR_PARAMETERS] = {};
  double misfit = NAN;
};
