/*
 * Reduces the runs' loads to probabilities, quantiles and means. The grid functions read the
 * accumulators node by node, while point_hazards works from every single load, passing each site
 * through point_curve and then wilson_interval. The run count is a divisor throughout, so it must
 * be positive.
 */
#include "hazard/products.hpp"

#include <algorithm>
#include <cmath>

int64_t runs_for_percent(double percent, int64_t runs) {
  // Rounding up means the share is fully met: 10 % of 25 runs is 2.5, so 3 runs are needed.
  return (int64_t)ceil(percent * (double)runs / 100.0);
}

void exceedance_grid(const GridAccumulators& acc, size_t t, int64_t runs, double* out) {
  // Counts are stored threshold by threshold, each a block of `nodes`, whereas the histogram below
  // is stored node by node.
  const uint32_t* c = acc.counts.data() + t * (size_t)acc.nodes;
  for (int64_t n = 0; n < acc.nodes; n++) out[n] = (double)c[n] / (double)runs;
}

double histogram_quantile(const uint32_t* bins, int64_t need) {
  int64_t above = 0;
  // Summing starts at the highest loads. With counts 1, 0 and 2 in the top three bins and a need
  // of 3, the third bin from the top is the answer.
  for (int32_t b = HISTOGRAM_BINS - 1; b >= 0; b--) {
    above += bins[b];
    if (above >= need) return bin_lower_edge(b);
  }
  return 0.0;
}

void quantile_grid(const GridAccumulators& acc, double percent, int64_t runs, double* out) {
  const int64_t need = runs_for_percent(percent, runs);
  for (int64_t n = 0; n < acc.nodes; n++)
    out[n] = histogram_quantile(acc.histogram.data() + (size_t)n * HISTOGRAM_BINS, need);
}

void mean_grid(const GridAccumulators& acc, int64_t runs, double* out) {
  for (int64_t n = 0; n < acc.nodes; n++) out[n] = acc.sum[(size_t)n] / (double)runs;
}

Proportion wilson_interval(int64_t hits, int64_t runs, double z) {
  const double n = (double)runs, p = (double)hits / n, z2 = z * z;
  const double denominator = 1.0 + z2 / n;
  // For 0 hits of 10 runs the centre and the half width are both about 0.139, so the interval runs
  // from 0 to about 0.278.
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  const double half = z * sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
  // At 0 and at every run the bound on that side is exactly 0 or 1; rounding would miss it.
  const double low = hits == 0 ? 0.0 : std::max(0.0, centre - half);
  const double high = hits == runs ? 1.0 : std::min(1.0, centre + half);
  return {p, low, high};
}

PointCurve point_curve(std::vector<double> loads, const std::vector<double>& thresholds,
                       const std::vector<double>& percents) {
  PointCurve c;
  // Largest first, NaNs last.
  std::sort(loads.begin(), loads.end(), [](double a, double b) {
    // A plain a > b would break the strict weak ordering that std::sort requires once a NaN is
    // present; here NaNs are equal to each other and come after every number.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a > b;
  });
  for (double v : loads) c.nan_loads += std::isnan(v) ? 1 : 0;
  const int64_t runs = (int64_t)loads.size();
  for (double t : thresholds) {
    // Loads reaching t lead the order: the count is where the first one below t stands.
    auto first_below = std::find_if(loads.begin(), loads.end(),
                                    [t](double v) { return !(v >= t); });
    // With loads 5, 3, 1, NaN and a threshold of 3 this gives 2. The negated test also stops at a
    // NaN, which no threshold counts.
    c.hits.push_back(first_below - loads.begin());
  }
  for (double p : percents) {
    // Ranks count from 1 at the largest load: 50 % of 4 runs takes the second. A percent of 0
    // gives rank 0, which has no load and yields NaN.
    int64_t rank = runs_for_percent(p, runs);
    c.loads.push_back(rank >= 1 && rank <= runs ? loads[(size_t)(rank - 1)] : NAN);
  }
  return c;
}

std::vector<PointHazard> point_hazards(const double* point_loads, int32_t points, int64_t runs,
                                       const std::vector<double>& thresholds,
                                       const std::vector<double>& percents, int64_t* nan_loads) {
  std::vector<PointHazard> curves((size_t)points);
  *nan_loads = 0;
  for (int32_t i = 0; i < points; i++) {
    const double* first = point_loads + (size_t)i * (size_t)runs;
    // point_curve sorts its argument, so it gets a copy and the caller's loads stay in run order.
    PointCurve c = point_curve(std::vector<double>(first, first + runs), thresholds, percents);
    PointHazard& h = curves[(size_t)i];
    for (int64_t hits : c.hits) {
      Proportion p = wilson_interval(hits, runs);
      h.p.push_back(p.p);
      h.low.push_back(p.low);
      h.high.push_back(p.high);
    }
    h.loads = c.loads;
    *nan_loads += c.nan_loads;
  }
  return curves;
}
