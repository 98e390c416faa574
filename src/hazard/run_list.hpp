// The runs of a hazard: drawn from the sampling plan or read from a samples file, each with the
// wind lines it lays its levels out from.
#pragma once

#include <cstdint>
#include <vector>

#include "core/run_sample.hpp"
#include "core/run_winds.hpp"
#include "core/status.hpp"
#include "hazard/sampling.hpp"

struct RunList {
  int64_t runs = 0;
  const RunSample* read = nullptr;  // the runs of a samples file; null: drawn from `plan`
  SamplingPlan plan;
  // The winds the runs take: drawn runs, the wind of step first_step + i in winds[i] (a wind
  // without time: its one wind in winds[0]); read runs, winds[read_wind[k]].
  std::vector<const WindLines*> winds;
  std::vector<WindSeconds> wind_times;  // of each of `winds`, for drawn runs of a wind in time
  std::vector<int32_t> read_wind;
};

// Run k's parameters and wind.
RunSample run_of(const RunList& list, int64_t k, const WindLines** lines);

// Whether some run may take an aggregated fraction other than the configured one: drawn runs
// when the box searches it, read runs when one of them gives one.
bool fractions_vary(const RunList& list);

// The winds of the runs from `source`, the seam where a wind in time plugs in. Drawn runs: a
// wind without time gives its one wind; a wind in time the steps from the first at or after
// `start` (when given) to the last at or before `end` (when given). Read runs: the wind at each
// run's own time. Returns STATUS_FAILED after one line when no step lies between the bounds or
// the source cannot give a wind.
Status settle_run_winds(RunWinds& source, const RunWindTime& start, const RunWindTime& end,
                        RunList& list);
