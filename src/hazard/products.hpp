// What a hazard's products say, from its accumulators and its loads at the points: the
// probability of reaching a load, the load reached with a probability, the mean load.
#pragma once

#include <cstdint>
#include <vector>

#include "core/point_hazard.hpp"
#include "hazard/accumulators.hpp"

// z of a two-sided 95 % interval.
constexpr double WILSON_Z_95 = 1.959963984540054;

// Runs that a probability P (percent) asks for among `runs`: ceil(P x runs / 100).
int64_t runs_for_percent(double percent, int64_t runs);

// The fraction of `runs` whose load at each node reached threshold t.
void exceedance_grid(const GridAccumulators& acc, size_t t, int64_t runs, double* out);
// At each node, the lower edge of the highest histogram bin b that holds, with the bins above
// it, at least runs_for_percent(percent, runs) runs; 0 where no bin does.
void quantile_grid(const GridAccumulators& acc, double percent, int64_t runs, double* out);
// The lower edge above from one node's histogram (HISTOGRAM_BINS counts).
double histogram_quantile(const uint32_t* bins, int64_t need);
// The mean load at each node: the sum of the block sums over the runs.
void mean_grid(const GridAccumulators& acc, int64_t runs, double* out);

// A proportion and its Wilson score interval.
struct Proportion {
  double p, low, high;
};
// `hits` of `runs` and the interval at z.
Proportion wilson_interval(int64_t hits, int64_t runs, double z = WILSON_Z_95);

// What a point's loads over the runs give: for each threshold, how many runs reached it; for
// each probability, the load of nearest rank runs_for_percent counted from the largest (NaN
// loads count as the smallest, reaching nothing).
struct PointCurve {
  std::vector<int64_t> hits;
  std::vector<double> loads;
  int64_t nan_loads = 0;
};
PointCurve point_curve(std::vector<double> loads, const std::vector<double>& thresholds,
                       const std::vector<double>& percents);

// Every site's hazard from its loads over the runs (site i's run k at point_loads[i x runs + k]):
// per threshold the fraction of runs that reached it with its Wilson interval, per probability
// point_curve's load. *nan_loads: the loads that were not a number, every site together.
std::vector<PointHazard> point_hazards(const double* point_loads, int32_t points, int64_t runs,
                                       const std::vector<double>& thresholds,
                                       const std::vector<double>& percents, int64_t* nan_loads);
