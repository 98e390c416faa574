// The eruptions and wind times of drawn hazard runs: each run on its own inside the box of the
// four varied parameters, from its own stream.
#pragma once

#include <cstdint>

#include "core/records.hpp"
#include "core/run_sample.hpp"

// What the draws of the runs depend on.
struct SamplingPlan {
  SearchBox box;            // MIN_ and MAX_ of mass, alpha, median, plume height and fraction
  bool log_mass = false;    // the mass log-uniform between its bounds
  uint32_t seed = 0;        // of every run's stream
  int32_t first_step = 0;   // the steps of the wind a run's time is drawn among, both included;
  int32_t last_step = -1;   // last_step < first_step: the wind has no time
};

// The draws of a run, in their order in its stream.
enum RunDraw : uint32_t {
  DRAW_MASS,
  DRAW_ALPHA,
  DRAW_MEDIAN,
  DRAW_HEIGHT,
  DRAW_WIND_STEP,
  DRAW_AGGREGATE_FRACTION
};

// Run `run`'s parameters: each uniform between its bounds (the mass log-uniform under LOG_MASS
// 1), exactly the bound when both bounds are equal; the aggregated fraction uniform between its
// bounds when the box searches it (else NaN: the configured one); and with a wind in time, the
// step it takes (*step, else -1), uniform among the plan's. The time of that step is the
// caller's to set.
RunSample draw_run(const SamplingPlan& plan, int64_t run, int32_t* step);

// `er` with a run's four parameters, and its aggregated fraction when it has one of its own, in
// place of the configured ones.
Eruption eruption_of_run(const Eruption& configured, const RunSample& s);
