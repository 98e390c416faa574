#include "parallel/over_ranks.hpp"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "parallel/search_engine.hpp"
#include "parallel/search_messages.hpp"
#include "parallel/wire.hpp"

namespace {

// The threads of a rank other than 0: searches come from rank 0 and go back to it.
class RankEngine final : public SearchEngine {
 public:
  using SearchEngine::SearchEngine;
  std::mutex mpi;  // one thread at a time calls MPI
  std::atomic<bool> failed{false};  // a message from rank 0 was malformed; the rank stopped

  // Stops the rank's searches after a malformed message.
  void fail() {
    failed = true;
    stop = true;
  }

 protected:
  Take take(Worker& me, std::unique_lock<std::mutex>& hold, int* search, unsigned int* seed,
            Outcome** out) override {
    if (no_more_ || stop.load()) return NONE_LEFT;
    int thread = 0;
    while (workers_[(size_t)thread].get() != &me) thread++;
    // The engine's lock is let go while rank 0 answers: the threads whose searches end in the
    // meantime must be able to send their results, which rank 0 may be waiting for.
    hold.unlock();
    Message request = request_message(thread), reply;
    {
      std::lock_guard<std::mutex> talk(mpi);
      send_message(request, 0);
    }
    MPI_Status st;
    const bool answered = wait_for(0, TAG_SEARCH_REPLY + thread, &st, &mpi, &stop);
    int k = -1;
    bool read = true;
    if (answered) {
      std::lock_guard<std::mutex> talk(mpi);
      read = receive_message(st, reply, stderr) == STATUS_OK &&
             read_reply(reply, settings_.searches, &k, seed, stderr) == STATUS_OK;
    }
    if (!read) fail();
    hold.lock();
    if (!answered || !read) return NONE_LEFT;
    if (k < 0) {
      no_more_ = true;
      return NONE_LEFT;
    }
    *search = k;
    *out = &me.own;
    return TAKEN;
  }
  void finished(Outcome& o) override {
    if (stop.load()) return;  // rank 0 wants no more
    Message m = outcome_message(o);
    std::lock_guard<std::mutex> hold(mpi);
    send_message(m, 0);
  }

 private:
  bool no_more_ = false;  // under the engine's lock
};

// Rank 0's run: its own threads, and a thread that serves the other ranks' requests and
// results while they search.
class RootRun {
 public:
  RootRun(OrderedRun& run, int threads) : run_(run), threads_(threads) {}

  // Serves the other ranks until every result is written or the run stops.
  void serve() {
    while (!run_.all_written() && !run_.stop.load()) {
      MPI_Status st;
      const bool came = poll(MPI_ANY_SOURCE, MPI_ANY_TAG, &st);
      if (came) take(st);
      const bool answered = answer();
      if (!came && !answered) pause_between_looks();
    }
  }

  // Tells every other rank to stop and waits until each has: what they still send is dropped.
  void stop_ranks() {
    const int ranks = rank_count();
    for (int r = 1; r < ranks; r++) send_signal(TAG_SEARCH_STOP, r);
    while (done_ < ranks - 1) {
      MPI_Status st;
      wait_for(MPI_ANY_SOURCE, MPI_ANY_TAG, &st);
      Message m;
      if (receive_message(st, m, stderr) != STATUS_OK) failed_ = true;
      if (m.tag == TAG_SEARCH_DONE) done_++;
      if (m.tag == TAG_FAILED) failed_ = true;
    }
  }

  bool failed() const { return failed_; }

 private:
  // Takes the message `st` announced: a request waits for its answer, an outcome is written as
  // soon as its turn comes. A malformed message, or a rank's failure, stops the run.
  void take(const MPI_Status& st) {
    Message m;
    if (receive_message(st, m, stderr) != STATUS_OK) return fail();
    if (m.tag == TAG_SEARCH_REQUEST) {
      int thread = 0;
      if (read_request(m, threads_, &thread, stderr) != STATUS_OK) return fail();
      waiting_.emplace_back(m.from, thread);
    } else if (m.tag == TAG_SEARCH_OUTCOME) {
      Outcome got;
      int k = -1;
      auto running = [&](int s) {
        auto at = handed_.find(s);
        return at != handed_.end() && at->second == m.from;
      };
      if (read_outcome(m, running, &k, got, stderr) != STATUS_OK) return fail();
      handed_.erase(k);
      Outcome& o = run_.slot(k);
      o.status = got.status;
      o.result = got.result;
      o.record = got.record;
      o.reports.pieces = std::move(got.reports.pieces);
      run_.deliver(o);
    } else if (m.tag == TAG_SEARCH_DONE) {
      done_++;
    } else if (m.tag == TAG_FAILED) {
      fail();
    }
  }
  // Answers the waiting requests in turn while searches can be handed out: true when one was.
  bool answer() {
    bool answered = false;
    while (!waiting_.empty()) {
      int k = -1;
      unsigned int seed = 0;
      Outcome* o = nullptr;
      OrderedRun::Take t = run_.hand_out_now(&k, &seed, &o);
      if (t == OrderedRun::NOT_YET) break;
      const int rank = waiting_.front().first;
      Message reply = reply_message(waiting_.front().second, t == OrderedRun::TAKEN ? k : -1, seed);
      send_message(reply, rank);
      if (t == OrderedRun::TAKEN) handed_[k] = rank;
      waiting_.pop_front();
      answered = true;
    }
    return answered;
  }
  void fail() {
    failed_ = true;
    run_.stop = true;
  }

  OrderedRun& run_;
  const int threads_;                          // the most threads a rank may have
  std::deque<std::pair<int, int>> waiting_;    // requests not yet answered: rank, thread
  std::map<int, int> handed_;                  // searches out on other ranks: search, rank
  int done_ = 0;                               // ranks that said they stopped
  bool failed_ = false;                        // a rank failed, or sent a malformed message
};

// Watches for rank 0's stop while the rank's threads search, so that they abandon their
// searches; returns when the stop has come or `ended` is set.
void watch_for_stop(RankEngine& engine, const std::atomic<bool>& ended) {
  MPI_Status st;
  if (!wait_for(0, TAG_SEARCH_STOP, &st, &engine.mpi, &ended)) return;
  std::lock_guard<std::mutex> hold(engine.mpi);
  Message m;
  if (receive_message(st, m, stderr) != STATUS_OK || MessageReader(m).end(stderr) != STATUS_OK)
    engine.failed = true;
  engine.stop = true;
}

}  // namespace

void send_inputs(const Configuration& config, PointSet pts, const WindLevel* wind, int levels,
                 const WindLines& lines, const GrainSizeData* grain_sizes) {
  Message m = search_inputs_message(config, pts, wind, levels, lines, grain_sizes);
  for (int r = 1; r < rank_count(); r++) send_message(m, r);
}

Status run_searches_over_ranks(const SearchRequest& request, SearchResult* best) {
  const SearchSettings& settings = *request.settings;
  *best = {};
  const int threads = threads_everywhere();
  OrderedRun run(request, threads);
  RootRun root(run, threads);
  Status prepared = settings.searches > 0 ? run.prepare() : STATUS_OK;
  if (prepared == STATUS_OK && settings.searches > 0) {
    std::thread server([&] { root.serve(); });
    run.run_threads();
    server.join();
  }
  root.stop_ranks();
  if (prepared != STATUS_OK) return STATUS_FAILED;
  Status ran = settings.searches > 0 ? run.finish(best) : STATUS_OK;
  return root.failed() ? STATUS_FAILED : ran;
}

Status serve_searches(const Message& first) {
  SearchInputs in;
  const Status read = read_search_inputs(first, in, stderr);
  threads_everywhere();  // as rank 0 counts them before it hands out a search
  bool failed = read != STATUS_OK;
  if (!failed) {
    RankEngine engine(in.config.eruption, in.point_set(), in.wind.data(), in.config.search, stderr,
                      in.spread);
    std::atomic<bool> ended{false};
    std::thread watch([&] { watch_for_stop(engine, ended); });
    if (in.config.search.searches > 0 && engine.make_workers() == STATUS_OK) engine.run_threads();
    ended = true;
    watch.join();
    failed = engine.failed.load();
  }
  if (failed) send_signal(TAG_FAILED, 0);
  send_signal(TAG_SEARCH_DONE, 0);
  return failed ? STATUS_FAILED : STATUS_OK;
}
