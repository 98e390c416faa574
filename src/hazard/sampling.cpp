/*
 * Makes a run's parameters from the plan and puts them into an eruption. Every value depends on
 * the seed, the run number and the parameter's own draw id, so runs can be made in any order, and
 * leaving one parameter out does not shift the others.
 */
#include "hazard/sampling.hpp"

#include <cmath>

#include "hazard/run_stream.hpp"

Distribution distribution_of(const SamplingPlan& plan, DrawnParameter p) {
  const Distribution kind = distribution(plan.draws.parameter[p]);
  // Only a uniform mass is changed; a mass given another distribution keeps it even with log_mass
  // set.
  if (p == DRAWN_ERUPTION_MASS && kind == Distribution::UNIFORM && plan.log_mass)
    return Distribution::LOG_UNIFORM;
  return kind;
}

int32_t drawn_wind_step(const SamplingPlan& plan, int64_t run) {
  // Tested before the pick, whose count is unsigned: a negative one would turn into a huge number.
  if (plan.wind_steps <= 0) return -1;
  // The top bits times the count: an unbiased enough pick for any count of steps a file holds.
  return (int32_t)counter_pick(run_stream_bits(plan.seed, (uint64_t)run, DRAW_WIND_STEP),
                               (uint32_t)plan.wind_steps);
}

RunSample draw_run(const SamplingPlan& plan, int64_t run, int32_t* step, const DrawLists* lists) {
  const DrawBox box = draw_box(plan.box, plan.draws);
  const std::vector<double> none;
  auto value = [&](DrawnParameter p) {
    return draw_value(distribution_of(plan, p), plan.draws.parameter[p],
                      DRAWN_PARAMETER_ROWS[p].normal_on_log10, box.low[p], box.high[p],
                      lists != nullptr ? lists->values[p] : none, plan.seed, (uint64_t)run,
                      PARAMETER_DRAW[p]);
  };
  RunSample s{};
  s.alpha = value(DRAWN_ALPHA);
  s.median_grainsize = value(DRAWN_MEDIAN_PHI);
  s.plume_height = value(DRAWN_PLUME_HEIGHT);
  // The plume height must already be drawn here, as the mass is derived from it and the duration.
  if (plan.draws.mass_from_height) {
    s.duration = value(DRAWN_DURATION);
    s.eruption_mass = mass_from_height(plan.draws.dre_density, s.plume_height,
                                       plan.vent_elevation, s.duration);
  } else {
    s.eruption_mass = value(DRAWN_ERUPTION_MASS);
  }
  if (aggregate_fraction_searched(plan.box)) s.aggregate_fraction = value(DRAWN_AGGREGATE_FRACTION);
  *step = drawn_wind_step(plan, run);
  return s;
}

Eruption eruption_of_run(const Eruption& configured, const RunSample& s) {
  Eruption er = configured;
  er.eruption_mass = s.eruption_mass;
  er.alpha = s.alpha;
  er.median_grainsize = s.median_grainsize;
  er.plume_height = s.plume_height;
  // NaN marks a run without its own fraction, so the configured one stays.
  if (!std::isnan(s.aggregate_fraction)) er.aggregation.fraction = s.aggregate_fraction;
  return er;
}
