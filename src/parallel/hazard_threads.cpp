#include "parallel/hazard_threads.hpp"

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/alloc.hpp"

namespace {

// A run between its hand-out and the moment its loads join its block's sum.
struct RunSlot {
  int64_t order = -1;  // its place among this process's runs; -1: free
  bool done = false;
  int32_t month = 0;   // of its wind, when the months are accumulated
  std::vector<double> loads;  // at the nodes
};

class HazardThreads {
 public:
  HazardThreads(const HazardModel& m, const RunList& l, HazardTargets t, BlockFeed& f, int threads,
                FILE* log, const std::function<void(int64_t)>& p)
      : model_(m), list_(l), targets_(t), feed_(f), threads_(threads), log_(log), progress_(p) {
    // Fewer runs than threads: one run at a time, its rows and points over every thread.
    if (threads_ > list_.runs) {
      threads_ = 1;
      rows_on_a_team_ = true;
    }
  }

  Status run() {
    const size_t nodes = model_.grid != nullptr ? (size_t)model_.grid->ncols * (size_t)model_.grid->nrows : 0;
    Status prepared = STATUS_OK;
    const Status had = within_memory([&] {
      // Three slots per thread: a run that ends before those handed out ahead of it waits in
      // its slot, and the threads go on.
      ring_.resize((size_t)threads_ * 3);
      for (RunSlot& s : ring_) s.loads.resize(nodes);
      block_sum_.assign(nodes, 0.0);
      if (targets_.months != nullptr)
        for (int m = 0; m < MONTHS; m++)
          if (targets_.months->month[m].nodes > 0) month_sums_[m].assign(nodes, 0.0);
      const WindLines* lines = nullptr;
      (void)run_of(list_, 0, &lines);
      const bool vary = fractions_vary(list_);
      for (int t = 0; t < threads_ && prepared == STATUS_OK; t++) {
        workers_.push_back(std::make_unique<RunWorkspace>(log_));
        prepared = prepare_workspace(*workers_.back(), model_, *lines, rows_on_a_team_, vary);
      }
    });
    if (had != STATUS_OK) {
      fprintf(stderr, "Cannot allocate the hazard runs in flight (%d threads, %zu nodes). Exiting.\n",
              threads_, nodes);
      return STATUS_FAILED;
    }
    if (prepared != STATUS_OK) return STATUS_FAILED;
#pragma omp parallel num_threads(threads_) if (threads_ > 1)
    work(*workers_[(size_t)omp_get_thread_num()]);
    return failed_ ? STATUS_FAILED : STATUS_OK;
  }

  int64_t runs_reporting() const {
    int64_t n = 0;
    for (const auto& w : workers_) n += w->runs_reporting;
    return n;
  }

 private:
  // Under the lock: the run of place `order` in this process, getting blocks as needed; -1 when
  // no run is left.
  int64_t run_at(int64_t order) {
    const size_t b = (size_t)(order / RUNS_PER_BLOCK);
    while (blocks_.size() <= b) {
      if (feed_done_) return -1;
      int64_t block;
      if (!feed_.next_block(&block)) {
        feed_done_ = true;
        return -1;
      }
      blocks_.push_back(block);
    }
    const int64_t k = blocks_[b] * RUNS_PER_BLOCK + order % RUNS_PER_BLOCK;
    return k < list_.runs ? k : -1;
  }

  // The last run of its block in this process: the block's end or the run list's.
  bool ends_block(int64_t order, int64_t k) {
    return order % RUNS_PER_BLOCK == RUNS_PER_BLOCK - 1 || k == list_.runs - 1;
  }

  void work(RunWorkspace& me) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [&] {
        return failed_ || no_more_ || next_order_ < committed_ + (int64_t)ring_.size();
      });
      if (failed_ || no_more_) return;
      const int64_t order = next_order_;
      const int64_t k = run_at(order);
      if (k < 0) {
        no_more_ = true;
        changed_.notify_all();
        return;
      }
      next_order_++;
      RunSlot& slot = ring_[(size_t)(order % (int64_t)ring_.size())];
      slot.order = order;
      slot.done = false;
      hold.unlock();

      const WindLines* lines = nullptr;
      RunSample s = run_of(list_, k, &lines);
      std::vector<double>& mine = me.point_loads;
      Status status = compute_run(model_, s, *lines, me, slot.loads.data(), mine.data());
      if (status == STATUS_OK) {
        // By month, a run is counted in its month's alone: the year's counts are the months'
        // together, added once the runs have ended.
        slot.month = targets_.months != nullptr ? run_month(list_, k) : 0;
        if (slot.month > 0)
          count_run(targets_.months->month[slot.month - 1], slot.loads.data());
        else if (targets_.grid != nullptr)
          count_run(*targets_.grid, slot.loads.data());
        if (targets_.point_loads != nullptr)
          for (int32_t i = 0; i < model_.point_count; i++)
            targets_.point_loads[(size_t)i * (size_t)targets_.point_stride + (size_t)k] = mine[(size_t)i];
      }

      hold.lock();
      if (status != STATUS_OK) {
        failed_ = true;
        changed_.notify_all();
        return;
      }
      slot.done = true;
      commit(hold);
    }
  }

  // Under the lock `hold`: adds every ended run that has every run before it added, in order,
  // while no other thread does; lets the lock go while it adds.
  void commit(std::unique_lock<std::mutex>& hold) {
    while (!committing_ && !failed_) {
      RunSlot& slot = ring_[(size_t)(committed_ % (int64_t)ring_.size())];
      if (slot.order != committed_ || !slot.done) return;
      committing_ = true;
      const int64_t order = committed_;
      const int64_t k = blocks_[(size_t)(order / RUNS_PER_BLOCK)] * RUNS_PER_BLOCK + order % RUNS_PER_BLOCK;
      hold.unlock();
      const size_t nodes = block_sum_.size();
      for (size_t n = 0; n < nodes; n++) block_sum_[n] += slot.loads[n];
      if (targets_.months != nullptr) add_to_month(slot);
      Status status = STATUS_OK;
      if (ends_block(order, k)) {
        status = feed_.block_done(blocks_[(size_t)(order / RUNS_PER_BLOCK)],
                                  nodes > 0 ? block_sum_.data() : nullptr);
        std::fill(block_sum_.begin(), block_sum_.end(), 0.0);
        if (targets_.months != nullptr) months_block_done();
      }
      if (progress_) progress_(order + 1);
      hold.lock();
      committing_ = false;
      slot.order = -1;
      slot.done = false;
      committed_++;
      if (status != STATUS_OK) failed_ = true;
      changed_.notify_all();
    }
  }

  // By the committing thread: the slot's loads into its month's sum of the block.
  void add_to_month(const RunSlot& slot) {
    if (slot.month <= 0) return;
    std::vector<double>& sum = month_sums_[slot.month - 1];
    for (size_t n = 0; n < sum.size(); n++) sum[n] += slot.loads[n];
    months_in_block_ |= (MonthSet)(1u << (slot.month - 1));
  }

  // By the committing thread, at a block's end: each month's sum of the block added to its
  // month's accumulators, the blocks in order.
  void months_block_done() {
    for (int m = 0; m < MONTHS; m++) {
      if (((months_in_block_ >> m) & 1u) == 0) continue;
      add_block_sum(targets_.months->month[m], month_sums_[m].data());
      std::fill(month_sums_[m].begin(), month_sums_[m].end(), 0.0);
    }
    months_in_block_ = 0;
  }

  const HazardModel& model_;
  const RunList& list_;
  HazardTargets targets_;
  BlockFeed& feed_;
  int threads_;
  bool rows_on_a_team_ = false;
  FILE* log_;
  const std::function<void(int64_t)>& progress_;
  std::vector<std::unique_ptr<RunWorkspace>> workers_;
  std::vector<RunSlot> ring_;
  std::vector<double> block_sum_;  // of the block being added; by the committing thread only
  std::vector<double> month_sums_[MONTHS];  // the same month by month, for the sized months
  MonthSet months_in_block_ = 0;            // the months with a run in the block being added
  std::vector<int64_t> blocks_;    // this process's blocks, in the order got; under the lock
  std::mutex lock_;
  std::condition_variable changed_;  // a slot freed, the feed ran dry, or the run failed
  int64_t next_order_ = 0;  // the next run to hand out, by its place here; under the lock
  int64_t committed_ = 0;   // runs added to the block sums; under the lock
  bool committing_ = false;
  bool feed_done_ = false;
  bool no_more_ = false;
  bool failed_ = false;
};

}  // namespace

Status run_hazard_threads(const HazardModel& model, const RunList& list, HazardTargets targets,
                          BlockFeed& feed, int threads, FILE* log,
                          const std::function<void(int64_t)>& progress,
                          int64_t* runs_reporting) {
  if (threads <= 0) threads = omp_get_max_threads();
  threads = std::max(threads, 1);
  HazardThreads engine(model, list, targets, feed, threads, log, progress);
  Status status = engine.run();
  if (status == STATUS_OK && targets.months != nullptr && targets.grid != nullptr)
    add_month_counts(*targets.grid, *targets.months);
  if (runs_reporting != nullptr) *runs_reporting = engine.runs_reporting();
  return status;
}

Status run_hazard_here(HazardPlan& plan) {
  AllBlocksInOrder feed(plan.list.runs, plan.targets.grid);
  int threads = plan.threads > 0 ? plan.threads : omp_get_max_threads();
  plan.ranks = 1;
  plan.threads_everywhere = threads;
  return run_hazard_threads(plan.model, plan.list, plan.targets, feed, threads, plan.log,
                            plan.progress, &plan.runs_reporting);
}
