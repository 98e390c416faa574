// One hazard run: the configured eruption with the run's parameters, its wind laid out from its
// own plume height, and its deposit on the grid and at the points, with the set-up and deposit
// computations of forward mode.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "core/wind_layout.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"

// What every run shares, read only while the runs go.
struct HazardModel {
  Eruption configured;               // every value a run does not vary, as configured
  const MapGrid* grid = nullptr;     // the map's nodes, or null: no map
  const Point* points = nullptr;     // the sites, in file order
  int32_t point_count = 0;
};

// Counts the set-up reports of the runs (the beta model's NaN reports), which are not written.
struct CountedReports final : TextSink {
  void write(const char*) override { lines++; }
  int64_t lines = 0;
};

// What one thread works in, run after run; nothing is allocated once it has grown.
struct RunWorkspace {
  explicit RunWorkspace(FILE* log) : setup(log) {}
  ModelSetup setup;
  DepositScratch scratch;
  std::vector<WindLevel> levels;
  std::vector<Point> points;     // the sites' copy that the deposit overwrites
  std::vector<double> point_loads;  // a run's load at each site
  CountedReports reports;
  int64_t runs_reporting = 0;    // runs whose set-up wrote a report
};

// Readies `w` for the runs of `m` under the wind `lines`: points copied, and the set-up's table
// allocated here, on the calling thread, as the runs' set-ups reuse it (every run has the same
// classes and steps; with `fractions_vary`, the block holds the aggregates' row too, which a run
// of a fraction of 0 leaves out). The scratch keeps each run on its own thread (runs go side by
// side), or with `rows_on_a_team` lets a run's rows and points go over an OpenMP team, as
// forward mode's do, for runs too few to fill the cores. Returns STATUS_FAILED, with the
// message on the set-up's log, when the table cannot be had.
Status prepare_workspace(RunWorkspace& w, const HazardModel& m, const WindLines& lines,
                         bool rows_on_a_team = false, bool fractions_vary = false);
// Computes run `s` under the wind `lines`: the grid's loads into `grid_loads` (node (i, j) at
// j x ncols + i; when the model has a grid) and each point's into `point_loads[i]` (when it has
// points). Returns STATUS_FAILED, with the message on the set-up's log, when the set-up cannot
// allocate its table.
Status compute_run(const HazardModel& m, const RunSample& s, const WindLines& lines,
                   RunWorkspace& w, double* grid_loads, double* point_loads);
