// The samples file of a hazard: the runs' parameters as a CSV table with a header, one run per
// row (the inversion report's results.csv is one).
#pragma once

#include <vector>

#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "core/status.hpp"

// Reads every row of the CSV file at `path` into `out`: the columns eruption_mass_kg, alpha,
// median_phi and plume_height_m, in any order, and wind_time when there is one (empty: none);
// other columns are ignored. Returns STATUS_FAILED after one line naming the file, the line and
// the column when the file cannot be read, its header lacks a column, a value is not a number,
// is outside what the model takes for `er` (a mass or alpha not finite and above 0, a median
// not finite, a plume height not finite and above the vent), a wind time is not one, or the
// file holds no row or more than MAX_HAZARD_RUNS.
Status read_samples(const char* path, const Eruption& er, std::vector<RunSample>& out);
