// The runs of a hazard spread over the ranks of an MPI program. Rank 0 sends every other rank
// what the runs need (the model's records, the runs' list and the wind lines they take), hands
// out blocks of RUNS_PER_BLOCK runs in order as ranks ask for them, runs blocks itself, and adds
// every block's sum of grid loads in block order; each rank runs its blocks side by side on its
// threads, sends each block's sum and its loads at the points as the block ends, and its counts
// and histograms at the end. The products are byte for byte those of one process.
#pragma once

#include <vector>

#include "parallel/hazard_threads.hpp"

// The tag of the first message of a hazard's inputs, which serve_rank_0 hands over on.
constexpr int HAZARD_TAG_INPUTS = 20;

// Rank 0: the runs of `plan` over every rank, as run_hazard_here makes them in one process.
// Every other rank has ended its runs and sent all it has when it returns. Returns
// STATUS_FAILED when a rank (this one included) failed, its message written where it failed.
Status run_hazard_over_ranks(HazardPlan& plan);
// Any other rank, once the first message of the inputs (its bytes, from rank 0) has come: runs
// the blocks rank 0 hands it until none is left, sends what it owes, and returns.
void serve_hazard_runs(const std::vector<char>& first);
