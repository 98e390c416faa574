// One simulated-annealing search of the box.
#pragma once

#include <cstdint>

#include "core/records.hpp"
#include "core/status.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/random_source.hpp"

// Searches from the lower corner of the settings' box, or under random_start from a point whose
// coordinates are the first draws from `random`, one each, and sets *best to the set with the
// smallest misfit. The coordinates are the mass, alpha, the plume height and the median, and the
// aggregated fraction fifth when the box searches it; each start and each move draws them in
// that order. Under log_mass the search moves log10 of the mass and the record and the result
// hold pow(10, x) of it. `er` is left on the last candidate evaluated. With
// stop_on_nan_start a NaN first misfit ends the search at once (*best holds it). Returns
// STATUS_FAILED when an evaluation fails.
Status simulated_annealing(Evaluator& ev, Eruption& er, Point* pts, int32_t num_pts,
                           const SearchSettings& settings, RandomSource& random,
                           bool stop_on_nan_start, SearchResult* best);
