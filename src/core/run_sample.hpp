// The parameters of one hazard run: the four that the runs vary, its aggregated fraction when
// that varies too, the time of its wind, and the duration its mass came from when it came from
// its plume height.
#pragma once

#include <cmath>

#include "core/run_winds.hpp"

struct RunSample {
  double eruption_mass;     // kg
  double alpha;             // the plume model's first parameter
  double median_grainsize;  // phi
  double plume_height;      // m above sea level
  RunWindTime wind_time;    // when its wind blew; none for a wind without time
  double duration = NAN;    // s: the duration its mass came from; NaN when the mass was not
  double aggregate_fraction = NAN;  // its own aggregated fraction, 0 to 1; NaN: the configured one
};

// The most runs a hazard makes, drawn or read.
constexpr int32_t MAX_HAZARD_RUNS = 10000000;
