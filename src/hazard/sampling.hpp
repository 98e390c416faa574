// The eruptions and wind times of drawn hazard runs: each run on its own inside the box of the
// varied parameters, from its own stream.
#pragma once

#include <cstdint>

#include "core/draw_settings.hpp"
#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "hazard/draws.hpp"

// What the draws of the runs depend on.
struct SamplingPlan {
  SearchBox box;            // MIN_ and MAX_ of mass, alpha, median, plume height and fraction
  bool log_mass = false;    // a uniform mass is log-uniform between its bounds
  uint32_t seed = 0;        // of every run's stream
  int32_t wind_steps = 0;   // the steps of the wind a run's time is drawn among; 0: no time
  DrawSettings draws;       // each parameter's distribution; the mass from the height
  double vent_elevation = 0.0;  // m, under draws.mass_from_height
};

// The draws of a run, in their order in its stream (the ids below DRAW_ID_STRIDE).
enum RunDraw : uint32_t {
  DRAW_MASS,
  DRAW_ALPHA,
  DRAW_MEDIAN,
  DRAW_HEIGHT,
  DRAW_WIND_STEP,
  DRAW_DURATION,
  DRAW_AGGREGATE_FRACTION
};
// The draw of each drawn parameter, in the order of DrawnParameter.
constexpr RunDraw PARAMETER_DRAW[DRAWN_PARAMETERS] = {
    DRAW_MASS, DRAW_ALPHA, DRAW_MEDIAN, DRAW_HEIGHT, DRAW_DURATION, DRAW_AGGREGATE_FRACTION};

// Run `run`'s parameters: each between its bounds as plan.draws says (uniform by default, the
// mass log-uniform under LOG_MASS 1; values of a list from `lists`), exactly the bound when both
// bounds are equal; under mass_from_height its duration drawn and its mass from its plume
// height and duration; the aggregated fraction drawn too when the box searches it (else NaN:
// the configured one); and with a wind in time, the step it takes (*step: 0 to wind_steps - 1,
// else -1), uniform among the plan's. The time of that step is the caller's to set.
RunSample draw_run(const SamplingPlan& plan, int64_t run, int32_t* step,
                   const DrawLists* lists = nullptr);
// The step of run `run`'s wind alone, as draw_run gives it.
int32_t drawn_wind_step(const SamplingPlan& plan, int64_t run);
// How parameter `p` is drawn under `plan`: its distribution, a uniform mass made log-uniform
// under LOG_MASS 1.
Distribution distribution_of(const SamplingPlan& plan, DrawnParameter p);

// `er` with a run's four parameters, and its aggregated fraction when it has one of its own, in
// place of the configured ones.
Eruption eruption_of_run(const Eruption& configured, const RunSample& s);
