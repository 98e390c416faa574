// The deposit at many points, bit for bit what deposit_at_point gives at each of them, with the
// per-cell work shared among the points that share an elevation; and on a map grid the same way,
// node by node, the straightforward computation that the factored grid (grid_deposit.hpp) is
// checked against.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/records.hpp"
#include "model/grid_factors.hpp"
#include "model/lent_threads.hpp"
#include "model/setup.hpp"

// What every cell lays down at a point, less the point's own offset from the vent: the
// Gaussian's direction, centre distance, spread and normalising factor, cell by cell.
struct CellShapes {
  std::vector<double> cos_dir, sin_dir, centre, spread, factor;
  void resize(size_t n);
};

// How a point is computed: from the shapes shared by all points at or above the vent, from
// shapes shared with the points below the vent at the same elevation, or on its own.
enum PointKind { SHARED_ABOVE, BELOW_VENT, ON_ITS_OWN };

// One unit of the parallel work: a point at or above the vent, from the shared shapes or on its
// own, or every point below the vent at one elevation (its members in `group_members`).
struct DepositJob {
  PointKind kind;
  int32_t first;
  int32_t count;
};

// What one thread of a computation works in.
struct ThreadScratch {
  CellShapes below;              // the shapes of one elevation below the vent
  std::vector<double> exponent;  // one row's exponents
};

// The working space of one computation at a time; its owner keeps it from call to call so
// that nothing is allocated once it has grown.
struct DepositScratch {
  std::vector<PointKind> kinds;
  std::vector<DepositJob> jobs;
  std::vector<int32_t> group_members;
  std::vector<std::pair<uint64_t, int32_t>> below;  // elevation's bits, point
  CellShapes above;                                  // shared by every point at or above the vent
  std::vector<ThreadScratch> threads;                // one per thread of the team
  // Cells times points below which the points stay on one thread: a smaller computation takes
  // less time than waking the other threads. 0 runs every size in parallel.
  int64_t parallel_min_work = 32768;
  // When set, the loops run on these threads and never on an OpenMP team.
  LentThreads* lent = nullptr;
  GridScratch grid;  // the factor tables of a grid (grid_deposit.hpp)
};

// The deposit of the set-up `s` of `er` at each of the `num_pts` points, as deposit_at_point
// computes it; points in parallel over the threads OpenMP gives, or over the scratch's lent
// threads.
void deposit_at_points(const ModelSetup& s, const Eruption& er, Point* pts, int32_t num_pts,
                       const WindLevel* wind, DepositScratch& scratch);

// The shapes that every node of `grid` shares (its one elevation), into `shapes`: those above the
// vent, or those of the grid's elevation below it. Returns ON_ITS_OWN, with `shapes` left as it
// was, when the set-up has no cells or the wind below the vent is not finite there, so that each
// node is to be computed on its own.
PointKind grid_shapes(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                      const WindLevel* wind, CellShapes& shapes);

// The deposit (kg/m2) of the set-up `s` of `er` at every node of `grid`, node (i, j) in
// loads[j x ncols + i]: at each node bit for bit what deposit_at_point gives at a point there,
// one exp per cell and node. The nodes share one elevation and so one set of shapes; rows in
// parallel over the threads OpenMP gives.
void deposit_on_grid_direct(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                            const WindLevel* wind, double* loads, DepositScratch& scratch);
