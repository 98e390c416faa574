// The hazard's messages between ranks: what rank 0 sends every other rank to make runs from,
// the blocks it hands out, an ended block's sums and loads at the points, and a rank's counts
// at its end. Each is written by one function and read back by its twin, which checks every
// count against the message and against the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/status.hpp"
#include "hazard/accumulators.hpp"
#include "parallel/hazard_threads.hpp"
#include "parallel/message.hpp"

// Rank 0's message of what the runs need: the model's records, the runs' list and the wind
// lines they take.
Message hazard_inputs_message(const HazardPlan& plan);

// What a rank makes its runs from, as it got it, in blocks of its own that `model` and `list`
// point into.
struct HazardInputs {
  HazardInputs() = default;
  HazardInputs(const HazardInputs&) = delete;
  HazardInputs& operator=(const HazardInputs&) = delete;

  HazardModel model;
  MapGrid grid = {};
  std::vector<Point> points;
  std::vector<double> thresholds;
  std::vector<RunSample> read;
  std::vector<std::vector<WindLine>> wind_blocks;
  std::vector<WindLines> wind_records;
  RunList list;
};

// Reads what hazard_inputs_message wrote into `in`. STATUS_FAILED after one line on `log` when
// the message is malformed: short, too long, or counts that do not fit the runs (read runs
// other than the runs, winds other than the runs take).
Status read_hazard_inputs(const Message& m, HazardInputs& in, FILE* log);

// Rank 0's answer to a rank's request: block `block`, or -1: none left.
Message block_message(int64_t block);
// Reads a block into *block: -1, or one of the `blocks` blocks of the runs.
Status read_block(const Message& m, int64_t blocks, int64_t* block, FILE* log);

// A rank's message of its ended block `block`: the sum of its runs' grid loads (`sums`, a value
// per node of m's grid, if any) and its runs' loads at the points (point_loads[i x runs + k]).
Message ended_block_message(int64_t block, const RunList& list, const HazardModel& m,
                            const double* sums, const double* point_loads);
// Rank 0: reads an ended block into *block, `sums` (a value per node of the grid, if any) and
// the block's runs' loads at the points, into plan.targets.point_loads.
Status read_ended_block(const Message& m, const HazardPlan& plan, int64_t* block,
                        std::vector<double>& sums, FILE* log);

// A rank's message, at its end, of its runs that reported (`reporting`) and, when there is a
// grid, its accumulators' NaN loads, counts and histograms. May throw std::bad_alloc.
Message counts_message(int64_t reporting, const GridAccumulators* acc);
// Rank 0: adds a rank's counts to *reporting and to the plan's accumulators (atomically: rank
// 0's own threads may still be counting their runs into them), once the whole message is known
// to be well formed.
Status add_counts(const Message& m, HazardPlan& plan, int64_t* reporting, FILE* log);
