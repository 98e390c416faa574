// The runs of a hazard: drawn from the sampling plan or read from a samples file, each with the
// wind lines it lays its levels out from and the month its wind blew in.
#pragma once

#include <cstdint>
#include <vector>

#include "core/run_sample.hpp"
#include "core/run_winds.hpp"
#include "core/status.hpp"
#include "core/wind_time.hpp"
#include "hazard/draws.hpp"
#include "hazard/sampling.hpp"

struct RunList {
  int64_t runs = 0;
  const RunSample* read = nullptr;  // the runs of a samples file; null: drawn from `plan`
  SamplingPlan plan;
  DrawLists lists;                  // the values of the parameters drawn from lists
  // The winds the runs take: drawn runs, the wind of drawn step i in winds[i] (a wind without
  // time: its one wind in winds[0]); read runs, winds[read_wind[k]].
  std::vector<const WindLines*> winds;
  std::vector<WindSeconds> wind_times;  // of each of `winds`, for drawn runs of a wind in time
  std::vector<int8_t> wind_months;      // of each of `winds`: its month, 1 to 12; 0: no time
  std::vector<int32_t> read_wind;
};

// Run k's parameters and wind.
RunSample run_of(const RunList& list, int64_t k, const WindLines** lines);
// The month of run k's wind, 1 to 12; 0 for a wind without time.
int32_t run_month(const RunList& list, int64_t k);
// How many runs have a mass outside the box's bounds (drawn from their plume height and
// duration, which the bounds do not bound).
int64_t runs_outside_mass_box(const RunList& list);
// How many runs' winds blew in each month: runs[m - 1] for month m.
void month_run_counts(const RunList& list, int64_t runs[MONTHS]);
// The loads at `points` sites of the runs whose wind blew in `month`, in run order, from every
// run's (site i's run k at point_loads[i x list.runs + k]): site i's j-th run of the month at
// out[i x (the month's runs) + j].
void month_point_loads(const RunList& list, int32_t month, const double* point_loads,
                       int32_t points, std::vector<double>& out);

// Whether some run may take an aggregated fraction other than the configured one: drawn runs
// when the box searches it, read runs when one of them gives one.
bool fractions_vary(const RunList& list);

// The winds of the runs from `source`, the seam where a wind in time plugs in. Drawn runs: a
// wind without time gives its one wind; a wind in time the steps from the first at or after
// `start` (when given) to the last at or before `end` (when given) that fall in `months` (0:
// every month). Read runs: the wind at each run's own time. Returns STATUS_FAILED after one line
// when no step lies between the bounds, a month of `months` has no step there, or the source
// cannot give a wind.
Status settle_run_winds(RunWinds& source, const RunWindTime& start, const RunWindTime& end,
                        RunList& list, MonthSet months = 0);
