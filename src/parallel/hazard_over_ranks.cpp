#include "parallel/hazard_over_ranks.hpp"

#include <omp.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/alloc.hpp"
#include "parallel/hazard_messages.hpp"
#include "parallel/wire.hpp"

namespace {

// Rank 0's side of the blocks: handed out in order to whichever rank asks, their sums added in
// block order whatever order they end in. Called by rank 0's threads and its server at once.
class BlockBook {
 public:
  BlockBook(HazardPlan& plan) : plan_(plan) {
    blocks_ = run_blocks(plan.list.runs);
  }
  // The next block, or -1 when none is left or the run stopped.
  int64_t hand_out() {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_ || next_ >= blocks_) return -1;
    return next_++;
  }
  void stop() {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  bool stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopped_;
  }
  // Block `block`'s sums (null without a grid): added now if every block before it is, else
  // kept until then.
  void ended(int64_t block, const double* sums) {
    std::lock_guard<std::mutex> hold(lock_);
    GridAccumulators* acc = plan_.targets.grid;
    if (acc != nullptr) {
      if (block != acc->blocks_added) {
        kept_.emplace(block, std::vector<double>(sums, sums + acc->nodes));
        return;
      }
      add_block_sum(*acc, sums);
      for (auto k = kept_.find(acc->blocks_added); k != kept_.end(); k = kept_.find(acc->blocks_added)) {
        add_block_sum(*acc, k->second.data());
        kept_.erase(k);
      }
    }
    ended_++;
    if (plan_.progress) plan_.progress(std::min(ended_ * RUNS_PER_BLOCK, plan_.list.runs));
  }

 private:
  HazardPlan& plan_;
  std::mutex lock_;
  int64_t blocks_ = 0;
  int64_t next_ = 0;
  int64_t ended_ = 0;
  bool stopped_ = false;
  std::map<int64_t, std::vector<double>> kept_;  // sums waiting for the blocks before them
};

// Rank 0's own threads: blocks from the book, sums into it.
struct RootFeed final : BlockFeed {
  explicit RootFeed(BlockBook& b) : book(b) {}
  bool next_block(int64_t* block) override {
    *block = book.hand_out();
    return *block >= 0;
  }
  Status block_done(int64_t block, const double* sums) override {
    book.ended(block, sums);
    return STATUS_OK;
  }
  BlockBook& book;
};

// Rank 0's server: the other ranks' asks, ended blocks, counts and failures, until every other
// rank has sent its counts or said it failed. A malformed message fails the run as a rank's
// failure does.
class RankServer {
 public:
  RankServer(HazardPlan& plan, BlockBook& book) : plan_(plan), book_(book) {
    sums_.resize(plan.targets.grid != nullptr ? (size_t)plan.targets.grid->nodes : 0);
  }
  void serve() {
    const int ranks = rank_count();
    while (finished_ < ranks - 1) {
      MPI_Status st;
      if (!poll(MPI_ANY_SOURCE, MPI_ANY_TAG, &st)) {
        pause_between_looks();
        continue;
      }
      Message m;
      if (receive_message(st, m, stderr) != STATUS_OK) {
        fail();
        continue;
      }
      take(m);
    }
  }
  bool failed = false;
  int64_t reporting = 0;  // runs of the other ranks whose set-up reported

 private:
  void take(const Message& m) {
    if (m.tag == TAG_HAZARD_ASK) {
      if (MessageReader(m).end(stderr) != STATUS_OK) fail();
      Message block = block_message(book_.hand_out());
      send_message(block, m.from);
    } else if (m.tag == TAG_HAZARD_ENDED) {
      if (book_.stopped()) return;
      int64_t block = 0;
      if (read_ended_block(m, plan_, &block, sums_, stderr) != STATUS_OK) return fail();
      book_.ended(block, sums_.empty() ? nullptr : sums_.data());
    } else if (m.tag == TAG_HAZARD_COUNTS) {
      if (add_counts(m, plan_, &reporting, stderr) != STATUS_OK) fail();
      finished_++;
    } else if (m.tag == TAG_FAILED) {
      fail();
      finished_++;
    }  // nothing else is sent during the runs
  }
  void fail() {
    failed = true;
    book_.stop();
  }

  HazardPlan& plan_;
  BlockBook& book_;
  std::vector<double> sums_;
  int finished_ = 0;  // ranks that sent their counts or said they failed
};

// A rank's blocks come from rank 0 and its ended blocks go back to it.
struct RankFeed final : BlockFeed {
  RankFeed(const RunList& l, const HazardModel& m, const double* loads)
      : list(l), model(m), point_loads(loads) {}
  bool next_block(int64_t* block) override {
    {
      std::lock_guard<std::mutex> talk(mpi);
      send_signal(TAG_HAZARD_ASK, 0);
    }
    MPI_Status st;
    wait_for(0, TAG_HAZARD_BLOCK, &st, &mpi);
    std::lock_guard<std::mutex> talk(mpi);
    Message m;
    if (receive_message(st, m, stderr) != STATUS_OK ||
        read_block(m, run_blocks(list.runs), block, stderr) != STATUS_OK) {
      failed = true;
      return false;
    }
    return *block >= 0;
  }
  Status block_done(int64_t block, const double* sums) override {
    Message m = ended_block_message(block, list, model, sums, point_loads);
    std::lock_guard<std::mutex> talk(mpi);
    send_message(m, 0);
    return STATUS_OK;
  }
  const RunList& list;
  const HazardModel& model;
  const double* point_loads;
  std::mutex mpi;       // a thread asks while another sends an ended block
  bool failed = false;  // a block from rank 0 was malformed; under `mpi`
};

Status say_failed() {
  fflush(stderr);
  send_signal(TAG_FAILED, 0);
  return STATUS_FAILED;
}

}  // namespace

Status run_hazard_over_ranks(HazardPlan& plan) {
  Message inputs = hazard_inputs_message(plan);
  const int ranks = rank_count();
  for (int r = 1; r < ranks; r++) send_message(inputs, r);
  plan.ranks = ranks;
  plan.threads_everywhere = threads_everywhere();

  BlockBook book(plan);
  RootFeed feed(book);
  RankServer server(plan, book);
  std::thread serving([&] { server.serve(); });
  int threads = plan.threads > 0 ? plan.threads : omp_get_max_threads();
  Status mine = run_hazard_threads(plan.model, plan.list, plan.targets, feed, threads, plan.log,
                                   nullptr, &plan.runs_reporting);
  if (mine != STATUS_OK) book.stop();
  serving.join();
  plan.runs_reporting += server.reporting;
  return mine == STATUS_OK && !server.failed ? STATUS_OK : STATUS_FAILED;
}

// A rank's counts at its end, or its failure when their message cannot be had.
static Status send_counts(int64_t reporting, const GridAccumulators* acc) {
  Message counts;
  if (within_memory([&] { counts = counts_message(reporting, acc); }) != STATUS_OK) {
    fprintf(stderr, "vulmar-mpi: rank %d cannot allocate the message of its counts. Exiting.\n",
            rank_here());
    return say_failed();
  }
  send_message(counts, 0);
  return STATUS_OK;
}

Status serve_hazard_runs(const Message& first) {
  HazardInputs in;
  const Status read = read_hazard_inputs(first, in, stderr);
  threads_everywhere();  // as rank 0 counts them
  if (read != STATUS_OK) return say_failed();

  const RunList& list = in.list;
  const int64_t nodes = in.model.grid != nullptr ? (int64_t)in.grid.ncols * in.grid.nrows : 0;
  GridAccumulators acc;
  std::vector<double> point_loads;
  const bool allocated =
      (in.model.grid == nullptr || make_accumulators(acc, nodes, in.thresholds) == STATUS_OK) &&
      within_memory([&] {
        point_loads.resize((size_t)in.model.point_count * (size_t)list.runs);
      }) == STATUS_OK;
  if (!allocated) {
    fprintf(stderr, "vulmar-mpi: rank %d cannot allocate its hazard accumulators (%lld nodes, %d "
                    "points x %lld runs). Exiting.\n",
            rank_here(), (long long)nodes, in.model.point_count, (long long)list.runs);
    return say_failed();
  }
  HazardTargets targets{in.model.grid != nullptr ? &acc : nullptr,
                        in.model.point_count > 0 ? point_loads.data() : nullptr, list.runs};
  RankFeed feed(list, in.model, point_loads.data());
  int64_t reporting = 0;
  if (run_hazard_threads(in.model, list, targets, feed, 0, stderr, nullptr, &reporting) != STATUS_OK ||
      feed.failed)
    return say_failed();
  return send_counts(reporting, in.model.grid != nullptr ? &acc : nullptr);
}
