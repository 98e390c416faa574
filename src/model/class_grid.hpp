// The loads per grain-size class on a map grid, as a sieve would find them at each node: what a
// map of the classes shows beside the deposit.
#pragma once

#include "core/records.hpp"
#include "model/fast_deposit.hpp"

struct ModelSetup;

// Into class_loads[k x nodes + j x ncols + i] (k from 0 to s.classes - 1) the load of class k at
// node (i, j) of `grid` as sieved_class_loads gives it, the aggregates broken up into their
// classes; with aggregates not null and the set-up forming them, the load that fell as
// aggregates into aggregates[j x ncols + i]. At each node bit for bit what deposit_at_point and
// sieved_class_loads give at a point there; one row of nodes at a time through
// deposit_at_points.
void sieved_class_grid(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                       const WindLevel* wind, DepositScratch& scratch, double* class_loads,
                       double* aggregates);
