// The runs of a hazard spread over the ranks of an MPI program. Rank 0 sends every other rank
// what the runs need (the model's records, the runs' list and the wind lines they take), hands
// out blocks of RUNS_PER_BLOCK runs in order as ranks ask for them, runs blocks itself, and adds
// every block's sum of grid loads in block order; each rank runs its blocks side by side on its
// threads, sends each block's sum and its loads at the points as the block ends, and its counts
// and histograms at the end. The products are byte for byte those of one process.
#pragma once

#include "core/status.hpp"
#include "parallel/hazard_threads.hpp"
#include "parallel/message.hpp"

// Rank 0: the runs of `plan` over every rank, as run_hazard_here makes them in one process.
// Every other rank has ended its runs and sent all it has when it returns. Returns
// STATUS_FAILED when a rank (this one included) failed, its message written where it failed.
Status run_hazard_over_ranks(HazardPlan& plan);
// Any other rank, once rank 0's inputs (`first`) have come: runs the blocks rank 0 hands it
// until none is left, sends what it owes, and returns. STATUS_FAILED when the rank failed, its
// message written and rank 0 told.
Status serve_hazard_runs(const Message& first);
