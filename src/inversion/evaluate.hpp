// Evaluation of the parameter set that the eruption record holds: every point's deposit, then
// the misfit.
#pragma once

#include "vulmar.hpp"

// Straightforward: a set-up before every point, then the point's deposit.
double evaluate_reference(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts);
// The same numbers, bit for bit, from one set-up with per-cell work shared among points.
double evaluate_fast(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts);

// When set, the search uses evaluate_reference; tests compare the two paths with it.
extern bool use_reference_evaluation;
// Cells times points below which evaluate_fast keeps to one thread: a smaller evaluation takes
// less time than waking the other threads. Tests set it to 0 to run every size in parallel.
extern int64_t parallel_min_work;
