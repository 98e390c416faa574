// What a hazard may hold: the bounds on its accumulators and on the loads it keeps at the
// points, checked before any run, and the memory of both, had before the first run.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "hazard/accumulators.hpp"

// The grid's counts, histograms and sums together.
constexpr double MAX_ACCUMULATOR_BYTES = 4.0 * 1024 * 1024 * 1024;  // 4 GiB
// Every site's load in every run, kept for the curves at the points.
constexpr double MAX_POINT_LOADS = 100000000.0;

// Whether the accumulators of `grid` (with `nodes` nodes: 0 without a map) under `thresholds`
// thresholds, the year's and those of `months` months, stay within MAX_ACCUMULATOR_BYTES.
// Returns STATUS_FAILED after one line otherwise.
Status check_accumulator_size(const MapGrid& grid, int64_t nodes, size_t thresholds,
                              int months = 0);
// Whether `points` sites x `runs` runs stay within MAX_POINT_LOADS. Returns STATUS_FAILED after
// one line otherwise.
Status check_point_load_count(int32_t points, int64_t runs);

// Sizes the grid's accumulators (when `nodes` > 0) and the loads at the points, every value 0.
// Returns STATUS_FAILED after one line when the memory cannot be had.
Status make_hazard_memory(GridAccumulators& acc, int64_t nodes,
                          const std::vector<double>& thresholds, std::vector<double>& point_loads,
                          int32_t points, int64_t runs);
