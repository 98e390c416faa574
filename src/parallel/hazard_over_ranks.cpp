#include "parallel/hazard_over_ranks.hpp"

#include <mpi.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "parallel/over_ranks.hpp"

namespace {

enum HazardTag {
  TAG_INPUT_PIECE = HAZARD_TAG_INPUTS + 1,  // rank 0 -> rank: a piece of the inputs
  TAG_ASK = 22,        // rank -> rank 0: the rank wants a block
  TAG_BLOCK = 23,      // rank 0 -> rank: the block (or -1: none left)
  TAG_ENDED = 24,      // rank -> rank 0: a block's sums and loads at the points
  TAG_COUNTS = 25,     // rank -> rank 0: its counts, histograms and tallies (then pieces)
  TAG_COUNT_PIECE = 26,
  TAG_FAILED = 27,     // rank -> rank 0: it failed, its message written; it has ended its runs
};

// Messages are waited for by looking and sleeping in turn, never spinning on a core.
constexpr auto POLL = std::chrono::microseconds(200);
// The largest piece of a long message: MPI counts in int.
constexpr size_t PIECE = (size_t)1 << 30;

void put(std::vector<char>& out, const void* data, size_t bytes) {
  if (bytes == 0) return;
  const char* p = (const char*)data;
  out.insert(out.end(), p, p + bytes);
}
template <typename T>
void put_value(std::vector<char>& out, const T& v) {
  put(out, &v, sizeof v);
}

// Reads what put wrote, in order.
struct Reader {
  const char* at;
  void get(void* data, size_t bytes) {
    if (bytes == 0) return;
    memcpy(data, at, bytes);
    at += bytes;
  }
  template <typename T>
  T value() {
    T v;
    get(&v, sizeof v);
    return v;
  }
};

// Sends `bytes` to `rank`: its length with `tag`, then pieces with `piece_tag`.
void send_long(const std::vector<char>& bytes, int rank, int tag, int piece_tag) {
  int64_t length = (int64_t)bytes.size();
  MPI_Send(&length, 1, MPI_INT64_T, rank, tag, MPI_COMM_WORLD);
  for (size_t from = 0; from < bytes.size(); from += PIECE) {
    size_t n = std::min(PIECE, bytes.size() - from);
    MPI_Send(bytes.data() + from, (int)n, MPI_BYTE, rank, piece_tag, MPI_COMM_WORLD);
  }
}

// Receives the pieces of a long message whose length came from `rank`.
std::vector<char> receive_long(int64_t length, int rank, int piece_tag) {
  std::vector<char> bytes((size_t)length);
  for (size_t from = 0; from < bytes.size(); from += PIECE) {
    size_t n = std::min(PIECE, bytes.size() - from);
    MPI_Recv(bytes.data() + from, (int)n, MPI_BYTE, rank, piece_tag, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
  }
  return bytes;
}

// The inputs of the runs as rank 0 sends them.
std::vector<char> pack_inputs(const HazardPlan& plan) {
  std::vector<char> b;
  const HazardModel& m = plan.model;
  const RunList& l = plan.list;
  put_value(b, m.configured);
  put_value(b, (int32_t)(m.grid != nullptr));
  put_value(b, m.grid != nullptr ? *m.grid : MapGrid{});
  put_value(b, m.point_count);
  put(b, m.points, sizeof(Point) * (size_t)m.point_count);
  const std::vector<double>& thresholds = plan.targets.grid != nullptr
                                              ? plan.targets.grid->thresholds
                                              : std::vector<double>();
  put_value(b, (int64_t)thresholds.size());
  put(b, thresholds.data(), sizeof(double) * thresholds.size());
  put_value(b, l.runs);
  put_value(b, (int32_t)(l.read != nullptr));
  if (l.read != nullptr) put(b, l.read, sizeof(RunSample) * (size_t)l.runs);
  put_value(b, l.plan);
  put_value(b, (int64_t)l.winds.size());
  for (const WindLines* w : l.winds) {
    put_value(b, w->count);
    put(b, w->lines, sizeof(WindLine) * (size_t)w->count);
  }
  put(b, l.wind_times.data(), sizeof(WindSeconds) * l.wind_times.size());
  if (l.read != nullptr) put(b, l.read_wind.data(), sizeof(int32_t) * l.read_wind.size());
  return b;
}

// The other side of pack_inputs: everything a rank runs from, in blocks of its own.
struct RankInputs {
  HazardModel model;
  MapGrid grid = {};
  std::vector<Point> points;
  std::vector<double> thresholds;
  std::vector<RunSample> read;
  std::vector<std::vector<WindLine>> wind_blocks;
  std::vector<WindLines> wind_records;
  RunList list;
};

void unpack_inputs(const std::vector<char>& bytes, RankInputs& in) {
  Reader r{bytes.data()};
  in.model.configured = r.value<Eruption>();
  const bool has_grid = r.value<int32_t>() != 0;
  in.grid = r.value<MapGrid>();
  in.model.grid = has_grid ? &in.grid : nullptr;
  in.points.resize((size_t)r.value<int32_t>());
  r.get(in.points.data(), sizeof(Point) * in.points.size());
  in.model.points = in.points.data();
  in.model.point_count = (int32_t)in.points.size();
  in.thresholds.resize((size_t)r.value<int64_t>());
  r.get(in.thresholds.data(), sizeof(double) * in.thresholds.size());
  RunList& l = in.list;
  l.runs = r.value<int64_t>();
  const bool read = r.value<int32_t>() != 0;
  if (read) {
    in.read.resize((size_t)l.runs);
    r.get(in.read.data(), sizeof(RunSample) * in.read.size());
    l.read = in.read.data();
  }
  l.plan = r.value<SamplingPlan>();
  const size_t winds = (size_t)r.value<int64_t>();
  in.wind_blocks.resize(winds);
  for (auto& block : in.wind_blocks) {
    block.resize((size_t)r.value<int32_t>());
    r.get(block.data(), sizeof(WindLine) * block.size());
  }
  for (auto& block : in.wind_blocks) in.wind_records.push_back({block.data(), (int32_t)block.size()});
  for (const WindLines& w : in.wind_records) l.winds.push_back(&w);
  l.wind_times.resize(winds);
  r.get(l.wind_times.data(), sizeof(WindSeconds) * winds);
  if (read) {
    l.read_wind.resize((size_t)l.runs);
    r.get(l.read_wind.data(), sizeof(int32_t) * l.read_wind.size());
  }
}

// Rank 0's side of the blocks: handed out in order to whichever rank asks, their sums added in
// block order whatever order they end in. Called by rank 0's threads and its server at once.
class BlockBook {
 public:
  BlockBook(HazardPlan& plan) : plan_(plan) {
    blocks_ = (plan.list.runs + RUNS_PER_BLOCK - 1) / RUNS_PER_BLOCK;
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

// What an ended block sends: its number, its runs, its sums and its runs' loads at the points.
std::vector<char> pack_block(int64_t block, const RunList& list, const HazardModel& m,
                             const double* sums, const double* point_loads) {
  std::vector<char> b;
  const int64_t first = block * RUNS_PER_BLOCK;
  const int64_t count = std::min(RUNS_PER_BLOCK, list.runs - first);
  put_value(b, block);
  put_value(b, count);
  const int64_t nodes = m.grid != nullptr ? (int64_t)m.grid->ncols * m.grid->nrows : 0;
  put(b, sums, sizeof(double) * (size_t)nodes);
  for (int32_t i = 0; i < m.point_count; i++)
    put(b, point_loads + (size_t)i * (size_t)list.runs + (size_t)first, sizeof(double) * (size_t)count);
  return b;
}

void add_counts_atomically(uint32_t* into, const uint32_t* from, size_t n) {
  for (size_t k = 0; k < n; k++)
    if (from[k] != 0) std::atomic_ref<uint32_t>(into[k]).fetch_add(from[k], std::memory_order_relaxed);
}

// Rank 0's server: the other ranks' asks, ended blocks, counts and failures, until every other
// rank has sent its counts or said it failed.
void serve_ranks(HazardPlan& plan, BlockBook& book, bool* failed, int64_t* reporting) {
  const int ranks = rank_count();
  const int64_t nodes = plan.targets.grid != nullptr ? plan.targets.grid->nodes : 0;
  int finished = 0;
  std::vector<double> sums((size_t)nodes);
  while (finished < ranks - 1) {
    int flag = 0;
    MPI_Status st;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
    if (!flag) {
      std::this_thread::sleep_for(POLL);
      continue;
    }
    const int from = st.MPI_SOURCE;
    if (st.MPI_TAG == TAG_ASK) {
      receive_bytes(st);
      long long block = book.hand_out();
      MPI_Send(&block, 1, MPI_LONG_LONG, from, TAG_BLOCK, MPI_COMM_WORLD);
    } else if (st.MPI_TAG == TAG_ENDED) {
      std::vector<char> bytes = receive_bytes(st);
      if (book.stopped()) continue;
      Reader r{bytes.data()};
      const int64_t block = r.value<int64_t>(), count = r.value<int64_t>();
      r.get(sums.data(), sizeof(double) * (size_t)nodes);
      const int64_t first = block * RUNS_PER_BLOCK;
      for (int32_t i = 0; i < plan.model.point_count; i++)
        r.get(plan.targets.point_loads + (size_t)i * (size_t)plan.list.runs + (size_t)first,
              sizeof(double) * (size_t)count);
      book.ended(block, nodes > 0 ? sums.data() : nullptr);
    } else if (st.MPI_TAG == TAG_COUNTS) {
      int64_t length;
      MPI_Recv(&length, 1, MPI_INT64_T, from, TAG_COUNTS, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      std::vector<char> bytes = receive_long(length, from, TAG_COUNT_PIECE);
      Reader r{bytes.data()};
      *reporting += r.value<int64_t>();
      if (plan.targets.grid != nullptr) {
        GridAccumulators& acc = *plan.targets.grid;
        uint64_t nans = r.value<uint64_t>();
        // Added in place from the message (no second set of accumulators on rank 0), and
        // atomically: rank 0's own threads may still be counting their runs into them.
        const uint32_t* counts = (const uint32_t*)r.at;
        add_counts_atomically(acc.counts.data(), counts, acc.counts.size());
        add_counts_atomically(acc.histogram.data(), counts + acc.counts.size(), acc.histogram.size());
        std::atomic_ref<uint64_t>(acc.nan_loads).fetch_add(nans, std::memory_order_relaxed);
      }
      finished++;
    } else if (st.MPI_TAG == TAG_FAILED) {
      receive_bytes(st);
      *failed = true;
      book.stop();
      finished++;
    } else {
      receive_bytes(st);  // nothing else is sent during the runs
    }
  }
}

// A rank's blocks come from rank 0 and its ended blocks go back to it.
struct RankFeed final : BlockFeed {
  RankFeed(const RunList& l, const HazardModel& m, const double* loads) : list(l), model(m), point_loads(loads) {}
  bool next_block(int64_t* block) override {
    int nothing = 0;
    {
      std::lock_guard<std::mutex> talk(mpi);
      MPI_Send(&nothing, 1, MPI_INT, 0, TAG_ASK, MPI_COMM_WORLD);
    }
    for (;;) {
      int flag = 0;
      {
        std::lock_guard<std::mutex> talk(mpi);
        MPI_Iprobe(0, TAG_BLOCK, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
        if (flag) {
          long long b = -1;
          MPI_Recv(&b, 1, MPI_LONG_LONG, 0, TAG_BLOCK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
          *block = b;
          return b >= 0;
        }
      }
      std::this_thread::sleep_for(POLL);
    }
  }
  Status block_done(int64_t block, const double* sums) override {
    std::vector<char> bytes = pack_block(block, list, model, sums, point_loads);
    std::lock_guard<std::mutex> talk(mpi);
    MPI_Send(bytes.data(), (int)bytes.size(), MPI_BYTE, 0, TAG_ENDED, MPI_COMM_WORLD);
    return STATUS_OK;
  }
  const RunList& list;
  const HazardModel& model;
  const double* point_loads;
  std::mutex mpi;  // a thread asks while another sends an ended block
};

void say_failed() {
  int nothing = 0;
  MPI_Send(&nothing, 1, MPI_INT, 0, TAG_FAILED, MPI_COMM_WORLD);
}

}  // namespace

Status run_hazard_over_ranks(HazardPlan& plan) {
  const std::vector<char> inputs = pack_inputs(plan);
  const int ranks = rank_count();
  for (int r = 1; r < ranks; r++) send_long(inputs, r, HAZARD_TAG_INPUTS, TAG_INPUT_PIECE);
  plan.ranks = ranks;
  plan.threads_everywhere = threads_everywhere();

  BlockBook book(plan);
  RootFeed feed(book);
  bool failed = false;
  int64_t reporting = 0;
  std::thread server([&] { serve_ranks(plan, book, &failed, &reporting); });
  int threads = plan.threads > 0 ? plan.threads : omp_get_max_threads();
  Status mine = run_hazard_threads(plan.model, plan.list, plan.targets, feed, threads, plan.log,
                                   nullptr, &plan.runs_reporting);
  if (mine != STATUS_OK) book.stop();
  server.join();
  plan.runs_reporting += reporting;
  return mine == STATUS_OK && !failed ? STATUS_OK : STATUS_FAILED;
}

void serve_hazard_runs(const std::vector<char>& first) {
  int64_t length;
  memcpy(&length, first.data(), sizeof length);
  RankInputs in;
  unpack_inputs(receive_long(length, 0, TAG_INPUT_PIECE), in);
  threads_everywhere();  // as rank 0 counts them

  const RunList& list = in.list;
  const int64_t nodes = in.model.grid != nullptr ? (int64_t)in.grid.ncols * in.grid.nrows : 0;
  GridAccumulators acc;
  std::vector<double> point_loads;
  bool allocated = in.model.grid == nullptr || make_accumulators(acc, nodes, in.thresholds);
  try {
    point_loads.resize((size_t)in.model.point_count * (size_t)list.runs);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    fprintf(stderr, "vulmar-mpi: rank %d cannot allocate its hazard accumulators (%lld nodes, %d "
                    "points x %lld runs). Exiting.\n",
            rank_here(), (long long)nodes, in.model.point_count, (long long)list.runs);
    fflush(stderr);
    say_failed();
    return;
  }
  HazardTargets targets{in.model.grid != nullptr ? &acc : nullptr,
                        in.model.point_count > 0 ? point_loads.data() : nullptr, list.runs};
  RankFeed feed(list, in.model, point_loads.data());
  int64_t reporting = 0;
  if (run_hazard_threads(in.model, list, targets, feed, 0, stderr, nullptr, &reporting) != STATUS_OK) {
    fflush(stderr);
    say_failed();
    return;
  }
  std::vector<char> counts;
  put_value(counts, reporting);
  if (in.model.grid != nullptr) {
    try {
      counts.reserve(sizeof(int64_t) * 2 + sizeof(uint32_t) * (acc.counts.size() + acc.histogram.size()));
    } catch (const std::bad_alloc&) {
      fprintf(stderr, "vulmar-mpi: rank %d cannot allocate the message of its counts. Exiting.\n",
              rank_here());
      fflush(stderr);
      say_failed();
      return;
    }
    put_value(counts, acc.nan_loads);
    put(counts, acc.counts.data(), sizeof(uint32_t) * acc.counts.size());
    put(counts, acc.histogram.data(), sizeof(uint32_t) * acc.histogram.size());
  }
  send_long(counts, 0, TAG_COUNTS, TAG_COUNT_PIECE);
}
