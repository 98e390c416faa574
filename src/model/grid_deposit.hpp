// The deposit on a map grid as the product of per-cell row and column factors (grid_factors.hpp):
// one exp per cell and row and per cell and column instead of one per cell and node.
#pragma once

#include "core/records.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"

// The deposit (kg/m2) of the set-up `s` of `er` at every node of `grid`, node (i, j) in
// loads[j x ncols + i]. Each node adds its cells' products in class order, then step order, as
// deposit_at_point adds its cells' loads; the two forms of a cell's Gaussian round differently,
// so a node's load is that of deposit_at_point at a point there to within 1e-11 relative (or
// 1e-290 kg/m2 below that), not bit for bit. The same bits on any thread count and processor.
// Grids whose nodes cannot share their cells' shapes (the wind below the vent not finite there),
// or whose cells cannot be factored exactly (a centre, spread or peak not finite, a spread not
// above 0, a peak below 0), take deposit_on_grid_direct; so does any node that comes out not
// finite. Tiles in parallel over the threads OpenMP gives, above the scratch's
// parallel_min_work. The grid goes in pieces of at most 1024 x 1024 nodes; the scratch's factor
// tables hold, for a piece of R rows and C columns, R x K north and K x C east factors (R and C
// rounded up to whole tiles), K the cells of one chunk (256, or fewer cells) on one thread and of
// a batch (4096) on a team: at most (rows + 3) x cells + cells x (columns + 7) doubles, and some
// 4 MB on one thread, 67 MB on a team at the most.
void deposit_on_grid(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                     const WindLevel* wind, double* loads, DepositScratch& scratch);
