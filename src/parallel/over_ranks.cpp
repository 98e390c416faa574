#include "parallel/over_ranks.hpp"

#include <mpi.h>
#include <omp.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "parallel/hazard_over_ranks.hpp"
#include "parallel/search_engine.hpp"

namespace {

enum Tag {
  TAG_INPUTS = 1,   // rank 0 -> rank: the records
  TAG_FINAL = 2,    // rank 0 -> rank: the exit status; the rank ends
  TAG_REQUEST = 3,  // rank -> rank 0: a thread of the rank wants a search (its thread number)
  TAG_RESULT = 4,   // rank -> rank 0: a search's outcome
  TAG_STOP = 5,     // rank 0 -> rank: no more searches; abandon those running
  TAG_DONE = 6,     // rank -> rank 0: the rank has stopped searching
  TAG_REPLY = 100,  // rank 0 -> rank: TAG_REPLY + thread: the search (or -1) and its seed
};

// A rank waits for messages by looking and sleeping in turn, so that it never spins on a core.
constexpr auto POLL = std::chrono::microseconds(200);

// The record of a search's outcome as sent, followed by its reports: for each piece, how many
// times in a row, its length and its bytes.
struct OutcomeHead {
  int32_t search;
  int32_t status;
  SearchResult result;
  Eruption record;
  int64_t pieces;
};

void put(std::vector<char>& out, const void* data, size_t bytes) {
  if (bytes == 0) return;
  const char* p = (const char*)data;
  out.insert(out.end(), p, p + bytes);
}

std::vector<char> pack(const Outcome& o) {
  std::vector<char> out;
  OutcomeHead head{o.search, (int32_t)o.status, o.result, o.record,
                   (int64_t)o.reports.pieces.size()};
  put(out, &head, sizeof head);
  for (const auto& piece : o.reports.pieces) {
    int64_t times = piece.second, length = (int64_t)piece.first.size();
    put(out, &times, sizeof times);
    put(out, &length, sizeof length);
    put(out, piece.first.data(), piece.first.size());
  }
  return out;
}

// Fills `o` from a packed outcome; returns the search's index.
int unpack(const std::vector<char>& in, Outcome& o) {
  OutcomeHead head;
  memcpy(&head, in.data(), sizeof head);
  size_t at = sizeof head;
  o.status = (Status)head.status;
  o.result = head.result;
  o.record = head.record;
  o.reports.pieces.clear();
  for (int64_t k = 0; k < head.pieces; k++) {
    int64_t times, length;
    memcpy(&times, in.data() + at, sizeof times);
    at += sizeof times;
    memcpy(&length, in.data() + at, sizeof length);
    at += sizeof length;
    o.reports.pieces.emplace_back(std::string(in.data() + at, (size_t)length), times);
    at += (size_t)length;
  }
  return head.search;
}

// Waits for a message from `source` with `tag` (either may be MPI_ANY_...), sleeping between
// looks. Returns its status; `quit`, when given and set, ends the wait with false.
bool wait_for(int source, int tag, MPI_Status* st, std::mutex* mpi = nullptr,
              const std::atomic<bool>* quit = nullptr) {
  for (;;) {
    int flag = 0;
    {
      std::unique_lock<std::mutex> hold;
      if (mpi != nullptr) hold = std::unique_lock<std::mutex>(*mpi);
      MPI_Iprobe(source, tag, MPI_COMM_WORLD, &flag, st);
    }
    if (flag) return true;
    if (quit != nullptr && quit->load()) return false;
    std::this_thread::sleep_for(POLL);
  }
}

// The threads of a rank other than 0: searches come from rank 0 and go back to it.
class RankEngine final : public SearchEngine {
 public:
  using SearchEngine::SearchEngine;
  std::mutex mpi;  // one thread at a time calls MPI

 protected:
  Take take(Worker& me, std::unique_lock<std::mutex>& hold, int* search, unsigned int* seed,
            Outcome** out) override {
    if (no_more_ || stop.load()) return NONE_LEFT;
    int thread = 0;
    while (workers_[(size_t)thread].get() != &me) thread++;
    // The engine's lock is let go while rank 0 answers: the threads whose searches end in the
    // meantime must be able to send their results, which rank 0 may be waiting for.
    hold.unlock();
    long long reply[2] = {-1, 0};
    {
      std::lock_guard<std::mutex> talk(mpi);
      MPI_Send(&thread, 1, MPI_INT, 0, TAG_REQUEST, MPI_COMM_WORLD);
    }
    MPI_Status st;
    bool answered = wait_for(0, TAG_REPLY + thread, &st, &mpi, &stop);
    if (answered) {
      std::lock_guard<std::mutex> talk(mpi);
      MPI_Recv(reply, 2, MPI_LONG_LONG, 0, TAG_REPLY + thread, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
    hold.lock();
    if (!answered) return NONE_LEFT;
    if (reply[0] < 0) {
      no_more_ = true;
      return NONE_LEFT;
    }
    *search = (int)reply[0];
    *seed = (unsigned int)reply[1];
    *out = &me.own;
    return TAKEN;
  }
  void finished(Outcome& o) override {
    if (stop.load()) return;  // rank 0 wants no more
    std::vector<char> bytes = pack(o);
    std::lock_guard<std::mutex> hold(mpi);
    MPI_Send(bytes.data(), (int)bytes.size(), MPI_BYTE, 0, TAG_RESULT, MPI_COMM_WORLD);
  }

 private:
  bool no_more_ = false;  // under the engine's lock
};

// Rank 0's run: its own threads, and a thread that serves the other ranks' requests and
// results while they search.
class RootRun {
 public:
  explicit RootRun(OrderedRun& run) : run_(run) {}

  // Serves the other ranks until every result is written or the run stops.
  void serve() {
    std::deque<std::pair<int, int>> waiting;  // requests not yet answered: rank, thread
    while (!run_.all_written() && !run_.stop.load()) {
      bool moved = false;
      int flag = 0;
      MPI_Status st;
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
      if (flag) {
        moved = true;
        if (st.MPI_TAG == TAG_REQUEST) {
          int thread = 0;
          MPI_Recv(&thread, 1, MPI_INT, st.MPI_SOURCE, TAG_REQUEST, MPI_COMM_WORLD,
                   MPI_STATUS_IGNORE);
          waiting.emplace_back(st.MPI_SOURCE, thread);
        } else if (st.MPI_TAG == TAG_RESULT) {
          std::vector<char> bytes = receive_bytes(st);
          OutcomeHead head;
          memcpy(&head, bytes.data(), sizeof head);
          Outcome& o = run_.slot(head.search);
          unpack(bytes, o);
          run_.deliver(o);
        } else {
          receive_bytes(st);
          if (st.MPI_TAG == TAG_DONE) done_++;
        }
      }
      while (!waiting.empty()) {
        int k = -1;
        unsigned int seed = 0;
        Outcome* o = nullptr;
        OrderedRun::Take t = run_.hand_out_now(&k, &seed, &o);
        if (t == OrderedRun::NOT_YET) break;
        long long reply[2] = {t == OrderedRun::TAKEN ? k : -1, (long long)seed};
        MPI_Send(reply, 2, MPI_LONG_LONG, waiting.front().first, TAG_REPLY + waiting.front().second,
                 MPI_COMM_WORLD);
        waiting.pop_front();
        moved = true;
      }
      if (!moved) std::this_thread::sleep_for(POLL);
    }
  }

  // Tells every other rank to stop and waits until each has: what they still send is dropped.
  void stop_ranks() {
    int ranks = rank_count();
    for (int r = 1; r < ranks; r++) {
      int nothing = 0;
      MPI_Send(&nothing, 1, MPI_INT, r, TAG_STOP, MPI_COMM_WORLD);
    }
    while (done_ < ranks - 1) {
      MPI_Status st;
      wait_for(MPI_ANY_SOURCE, MPI_ANY_TAG, &st);
      receive_bytes(st);
      if (st.MPI_TAG == TAG_DONE) done_++;
    }
  }

 private:
  OrderedRun& run_;
  int done_ = 0;  // ranks that said they stopped
};

}  // namespace

std::vector<char> receive_bytes(const MPI_Status& probed) {
  int count = 0;
  MPI_Get_count(&probed, MPI_BYTE, &count);
  std::vector<char> bytes((size_t)count);
  MPI_Recv(bytes.data(), count, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return bytes;
}


int rank_here() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int threads_everywhere() {
  int mine = omp_get_max_threads(), total = mine;
  MPI_Allreduce(&mine, &total, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  return total;
}

int rank_count() {
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  return ranks;
}

void send_inputs(const Configuration& config, PointSet pts, const WindLevel* wind, int levels,
                 const WindLines& lines, const GrainSizeData* grain_sizes) {
  std::vector<char> bytes;
  put(bytes, &config, sizeof config);
  put(bytes, &pts.count, sizeof pts.count);
  put(bytes, pts.points, sizeof(Point) * (size_t)pts.count);
  put(bytes, &levels, sizeof levels);
  put(bytes, wind, sizeof(WindLevel) * (size_t)levels);
  put(bytes, &lines.count, sizeof lines.count);
  put(bytes, lines.lines, sizeof(WindLine) * (size_t)lines.count);
  // The grain sizes: their counts, then their blocks (no bins: none given).
  GrainSizeData none;
  const GrainSizeData& g = grain_sizes != nullptr ? *grain_sizes : none;
  put(bytes, &g.bins, sizeof g.bins);
  put(bytes, &g.sites, sizeof g.sites);
  put(bytes, &g.class_weight, sizeof g.class_weight);
  if (g.bins > 0) {
    put(bytes, g.edges, sizeof(double) * ((size_t)g.bins + 1));
    put(bytes, g.first_class, sizeof(int32_t) * ((size_t)g.bins + 1));
    put(bytes, g.point, sizeof(int32_t) * (size_t)g.sites);
    put(bytes, g.percent, sizeof(double) * (size_t)g.sites * (size_t)g.bins);
  }
  for (int r = 1; r < rank_count(); r++)
    MPI_Send(bytes.data(), (int)bytes.size(), MPI_BYTE, r, TAG_INPUTS, MPI_COMM_WORLD);
}

Status run_searches_over_ranks(const SearchRequest& request, SearchResult* best) {
  const SearchSettings& settings = *request.settings;
  *best = {};
  OrderedRun run(request, threads_everywhere());
  RootRun root(run);
  Status prepared = settings.searches > 0 ? run.prepare() : STATUS_OK;
  if (prepared == STATUS_OK && settings.searches > 0) {
    std::thread server([&] { root.serve(); });
    run.run_threads();
    server.join();
  }
  root.stop_ranks();
  if (prepared != STATUS_OK) return STATUS_FAILED;
  return settings.searches > 0 ? run.finish(best) : STATUS_OK;
}

void send_final_status(int status) {
  for (int r = 1; r < rank_count(); r++)
    MPI_Send(&status, 1, MPI_INT, r, TAG_FINAL, MPI_COMM_WORLD);
}

// Waits for rank 0's final status, dropping whatever else comes first, and returns it.
static int final_status() {
  MPI_Status st;
  std::vector<char> bytes;
  for (;;) {
    wait_for(0, MPI_ANY_TAG, &st);
    bytes = receive_bytes(st);
    if (st.MPI_TAG == TAG_FINAL) break;
  }
  int status;
  memcpy(&status, bytes.data(), sizeof status);
  return status;
}

int serve_rank_0() {
  MPI_Status st;
  wait_for(0, MPI_ANY_TAG, &st);
  std::vector<char> bytes = receive_bytes(st);
  if (st.MPI_TAG == TAG_FINAL) {
    int status;
    memcpy(&status, bytes.data(), sizeof status);
    return status;
  }
  if (st.MPI_TAG == HAZARD_TAG_INPUTS) {
    serve_hazard_runs(bytes);
    return final_status();
  }
  Configuration config;
  size_t at = 0;
  memcpy(&config, bytes.data() + at, sizeof config);
  at += sizeof config;
  int32_t count;
  memcpy(&count, bytes.data() + at, sizeof count);
  at += sizeof count;
  std::vector<Point> points((size_t)count);
  if (count > 0) memcpy(points.data(), bytes.data() + at, sizeof(Point) * (size_t)count);
  at += sizeof(Point) * (size_t)count;
  int levels;
  memcpy(&levels, bytes.data() + at, sizeof levels);
  at += sizeof levels;
  std::vector<WindLevel> wind((size_t)levels);
  memcpy(wind.data(), bytes.data() + at, sizeof(WindLevel) * (size_t)levels);
  at += sizeof(WindLevel) * (size_t)levels;
  int32_t line_count;
  memcpy(&line_count, bytes.data() + at, sizeof line_count);
  at += sizeof line_count;
  std::vector<WindLine> line_block((size_t)line_count);
  if (line_count > 0)
    memcpy(line_block.data(), bytes.data() + at, sizeof(WindLine) * (size_t)line_count);
  WindLines lines{line_block.data(), line_count};
  at += sizeof(WindLine) * (size_t)line_count;
  GrainSizeData grain_sizes;
  memcpy(&grain_sizes.bins, bytes.data() + at, sizeof grain_sizes.bins);
  at += sizeof grain_sizes.bins;
  memcpy(&grain_sizes.sites, bytes.data() + at, sizeof grain_sizes.sites);
  at += sizeof grain_sizes.sites;
  memcpy(&grain_sizes.class_weight, bytes.data() + at, sizeof grain_sizes.class_weight);
  at += sizeof grain_sizes.class_weight;
  const size_t bins = grain_sizes.bins > 0 ? (size_t)grain_sizes.bins : 0;
  const size_t sites = bins > 0 ? (size_t)grain_sizes.sites : 0;
  std::vector<double> edges(bins > 0 ? bins + 1 : 0), percent(sites * bins);
  std::vector<int32_t> first_class(bins > 0 ? bins + 1 : 0), site_points(sites);
  auto take = [&](void* to, size_t size) {
    if (size > 0) memcpy(to, bytes.data() + at, size);
    at += size;
  };
  take(edges.data(), sizeof(double) * edges.size());
  take(first_class.data(), sizeof(int32_t) * first_class.size());
  take(site_points.data(), sizeof(int32_t) * site_points.size());
  take(percent.data(), sizeof(double) * percent.size());
  grain_sizes.edges = edges.data();
  grain_sizes.first_class = first_class.data();
  grain_sizes.point = site_points.data();
  grain_sizes.percent = percent.data();
  SpreadSettings spread;
  if (config.search.wind_follows_plume == 1) spread.follow_lines = &lines;
  if (bins > 0) spread.grain_sizes = &grain_sizes;
  threads_everywhere();  // as rank 0 counts them before it hands out a search

  {
    PointSet pts{points.data(), count};
    RankEngine engine(config.eruption, pts, wind.data(), config.search, stderr, spread);
    std::atomic<bool> ended{false};
    // Watches for rank 0's stop while the threads search, so that they abandon their searches.
    std::thread watch([&] {
      MPI_Status s;
      if (!wait_for(0, TAG_STOP, &s, &engine.mpi, &ended)) return;
      std::lock_guard<std::mutex> hold(engine.mpi);
      receive_bytes(s);
      engine.stop = true;
    });
    if (config.search.searches > 0 && engine.make_workers() == STATUS_OK) engine.run_threads();
    ended = true;
    watch.join();
    int nothing = 0;
    std::lock_guard<std::mutex> hold(engine.mpi);
    MPI_Send(&nothing, 1, MPI_INT, 0, TAG_DONE, MPI_COMM_WORLD);
  }
  return final_status();
}
