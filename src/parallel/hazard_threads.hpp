// The runs of a hazard side by side on the threads of one process. Runs come in blocks of
// RUNS_PER_BLOCK consecutive runs; threads take the runs of the process's blocks one at a time,
// in order, each on a set-up, scratch and copy of the points of its own. Counts and histograms
// are added as each run ends (integers: any order gives the same); the loads at the nodes are
// summed in run order within each block, which is handed on in the order the process got them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/status.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/one_run.hpp"
#include "hazard/run_list.hpp"

// Where a process's blocks come from and where their sums go. Called by one thread at a time.
struct BlockFeed {
  // The next block for this process into *block: true; false when none is left. May wait.
  virtual bool next_block(int64_t* block) = 0;
  // The sum of the grid loads of block `block`'s runs, in run order (nodes values; null when
  // there is no grid), in the order the blocks were got.
  virtual Status block_done(int64_t block, const double* sums) = 0;

 protected:
  ~BlockFeed() = default;
};

// Every block of `runs` in order, each sum added to `acc` (when there is a grid): one process.
struct AllBlocksInOrder final : BlockFeed {
  AllBlocksInOrder(int64_t runs, GridAccumulators* grid) : acc(grid) {
    blocks = run_blocks(runs);
  }
  bool next_block(int64_t* block) override {
    if (next >= blocks) return false;
    *block = next++;
    return true;
  }
  Status block_done(int64_t, const double* sums) override {
    if (acc != nullptr) add_block_sum(*acc, sums);
    return STATUS_OK;
  }
  GridAccumulators* acc;
  int64_t blocks = 0;
  int64_t next = 0;
};

// What the runs of a process write into.
struct HazardTargets {
  GridAccumulators* grid = nullptr;  // the counts and histograms, or null: no grid
  // Run k's load at point i in point_loads[i x point_stride + k], or null.
  double* point_loads = nullptr;
  int64_t point_stride = 0;
  // With a grid, the months' accumulators too (each run's in those of its wind's month, whose
  // accumulators are sized), or null. Their sums are added as the blocks end, so the feed must
  // give the blocks in order, as one process's does.
  MonthAccumulators* months = nullptr;
};

// Runs every run of the blocks `feed` gives, on `threads` threads (0: as OpenMP decides; with
// fewer runs than threads, one run at a time with its rows and points over an OpenMP team),
// calling `progress(done)` after each run in order. Returns
// STATUS_FAILED, with the message written, when a set-up cannot allocate its table, a feed
// fails or the memory of the runs in flight cannot be had. *runs_reporting (when not null):
// the runs whose set-up reported a NaN of the beta model.
Status run_hazard_threads(const HazardModel& model, const RunList& list, HazardTargets targets,
                          BlockFeed& feed, int threads, FILE* log,
                          const std::function<void(int64_t)>& progress,
                          int64_t* runs_reporting = nullptr);

// Everything a spread of the runs works from and into.
struct HazardPlan {
  HazardModel model;
  RunList list;
  HazardTargets targets;
  int threads = 0;  // of this process; 0: as OpenMP decides
  FILE* log = nullptr;
  std::function<void(int64_t)> progress;  // runs done, in order, where they are known
  int64_t runs_reporting = 0;  // set by the run: runs whose set-up reported a NaN
  int ranks = 1;               // set by the run
  int threads_everywhere = 1;  // set by the run: the threads of every rank together
};

// How the runs of a hazard are spread: over this process's threads, or over MPI ranks. Fills
// the plan's accumulators (every block sum added in block order) and loads at the points.
typedef Status (*HazardRunner)(HazardPlan& plan);
// The runs on this process's threads.
Status run_hazard_here(HazardPlan& plan);
