// The parameters of one hazard run: the four that the runs vary and the time of its wind.
#pragma once

#include "core/run_winds.hpp"

struct RunSample {
  double eruption_mass;     // kg
  double alpha;             // the plume model's first parameter
  double median_grainsize;  // phi
  double plume_height;      // m above sea level
  RunWindTime wind_time;    // when its wind blew; none for a wind without time
};

// The most runs a hazard makes, drawn or read.
constexpr int32_t MAX_HAZARD_RUNS = 10000000;
