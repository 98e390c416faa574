// The samples file of a hazard: the runs' parameters as a CSV table with a header, one run per
// row (the inversion report's results.csv is one).
#pragma once

#include <vector>

#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "core/run_winds.hpp"
#include "core/status.hpp"

// The wind times that the runs of a samples file may take, as the wind file allows them.
struct SampleWindTimes {
  const char* wind_path = nullptr;  // null: any wind time, unchecked
  bool in_time = false;             // false: a text profile, which has no times
  WindSeconds first = 0, last = 0;  // a wind in time: its first and last time
  RunWindTime otherwise;            // a wind in time: what a run without a wind time takes
};

// Reads every row of the CSV file at `path` into `out`: the columns eruption_mass_kg, alpha,
// median_phi and plume_height_m, in any order, aggregate_fraction when there is one (each run's
// own, from 0 to 1, in place of the configured one), and wind_time when there is one (empty:
// none); other columns are ignored. Returns STATUS_FAILED after one line naming the file, the line and
// the column when the file cannot be read, its header lacks a column, a value is not a number,
// is outside what the model takes for `er` (a mass or alpha not finite and above 0, a median
// not finite, a plume height not finite and above the vent), a wind time is not one, or the
// file holds no row or more than MAX_HAZARD_RUNS. With `times` naming a wind file, also when a
// wind time is given for a text profile, lies outside a wind's times, or is not given for a
// wind in time with nothing `otherwise` (a run without one takes `otherwise`). With
// `durations`, a column duration_s is read too when there is one (empty: none), and a value
// there that is not a finite number above 0 refused.
Status read_samples(const char* path, const Eruption& er, std::vector<RunSample>& out,
                    const SampleWindTimes& times = {}, bool durations = false);
