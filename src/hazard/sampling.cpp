#include "hazard/sampling.hpp"

#include <cmath>

#include "hazard/run_stream.hpp"

namespace {

double uniform_between(double low, double high, double u) {
  if (low == high) return low;
  return low + u * (high - low);
}

}  // namespace

RunSample draw_run(const SamplingPlan& plan, int64_t run, int32_t* step) {
  const SearchBox& b = plan.box;
  const uint64_t k = (uint64_t)run;
  auto u = [&](RunDraw d) { return run_stream_uniform(plan.seed, k, d); };
  RunSample s{};
  if (plan.log_mass && b.min_eruption_mass != b.max_eruption_mass)
    s.eruption_mass = pow(10.0, uniform_between(log10(b.min_eruption_mass),
                                                log10(b.max_eruption_mass), u(DRAW_MASS)));
  else
    s.eruption_mass = uniform_between(b.min_eruption_mass, b.max_eruption_mass, u(DRAW_MASS));
  s.alpha = uniform_between(b.min_alpha, b.max_alpha, u(DRAW_ALPHA));
  s.median_grainsize =
      uniform_between(b.min_median_grainsize, b.max_median_grainsize, u(DRAW_MEDIAN));
  s.plume_height = uniform_between(b.min_plume_height, b.max_plume_height, u(DRAW_HEIGHT));
  if (aggregate_fraction_searched(b))
    s.aggregate_fraction = uniform_between(b.min_aggregate_fraction, b.max_aggregate_fraction,
                                           u(DRAW_AGGREGATE_FRACTION));
  *step = -1;
  if (plan.last_step >= plan.first_step) {
    const uint64_t steps = (uint64_t)(plan.last_step - plan.first_step) + 1;
    // The top bits times the count: an unbiased enough pick for any count of steps a file holds.
    const uint64_t bits = run_stream_bits(plan.seed, k, DRAW_WIND_STEP) >> 32;
    *step = plan.first_step + (int32_t)((bits * steps) >> 32);
  }
  return s;
}

Eruption eruption_of_run(const Eruption& configured, const RunSample& s) {
  Eruption er = configured;
  er.eruption_mass = s.eruption_mass;
  er.alpha = s.alpha;
  er.median_grainsize = s.median_grainsize;
  er.plume_height = s.plume_height;
  if (!std::isnan(s.aggregate_fraction)) er.aggregation.fraction = s.aggregate_fraction;
  return er;
}
