#include "parallel/side_by_side.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "inversion/anneal.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/random_source.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "parallel/search_team.hpp"

namespace {

// Reports held back until their search's turn to be written. A set-up's reports come once per
// point, the same text again and again, so a repeat is counted rather than stored.
struct HeldText final : TextSink {
  void write(const char* text) override {
    if (!pieces.empty() && pieces.back().first == text)
      pieces.back().second++;
    else
      pieces.emplace_back(text, 1);
  }
  void send_to(TextSink& out) {
    for (const auto& piece : pieces)
      for (int64_t i = 0; i < piece.second; i++) out.write(piece.first.c_str());
    pieces.clear();
  }
  std::vector<std::pair<std::string, int64_t>> pieces;
};

// Takes what a set-up made only to allocate its table reports, and drops it.
struct Discard final : TextSink {
  void write(const char*) override {}
};

// One search from its hand-out to its result line.
struct Outcome {
  int search = -1;           // the search this slot holds; -1 for none yet
  bool done = false;         // ended; its result may be written
  unsigned int seed = 0;
  Status status = STATUS_OK;
  SearchResult result = {};
  Eruption record;           // as the search left it: its last candidate
  HeldText reports;          // its evaluations' reports
};

// What a thread owns: everything one search works on, and the team it lends its search.
struct Worker {
  explicit Worker(FILE* log) : setup(log) {}
  ModelSetup setup;
  DepositScratch scratch;
  std::vector<Point> points;
  SearchTeam team;
  int running = -1;  // the search it runs, or -1; under the run's lock
  int members = 1;   // its team's threads as the run counts them; under the run's lock
};

class Run {
 public:
  Run(Eruption& er, PointSet pts, const WindLevel* wind, const SearchSettings& settings,
      SearchListener& listener, TextSink& messages)
      : er_(er), configured_(er), pts_(pts), wind_(wind), settings_(settings),
        listener_(listener), messages_(messages) {}

  Status go(FILE* log, SearchResult* best, const SpreadSettings& spread);

 private:
  void work(Worker& me);
  void search(Worker& me, Outcome& o);
  void write_in_order(Worker& me);
  bool write_one(Worker& me, Outcome& o);
  Worker* helper_target();

  Eruption& er_;
  const Eruption configured_;
  PointSet pts_;
  const WindLevel* wind_;
  const SearchSettings& settings_;
  SearchListener& listener_;
  TextSink& messages_;
  int searches_ = 0;
  bool helping_pays_ = false;  // whether a search's points are worth more than one thread

  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Outcome> ring_;  // search k's outcome in slot k % size, until it is written
  std::atomic<bool> stop_{false};

  std::mutex lock_;          // guards what follows, and every Worker's running and members
  int next_search_ = 0;      // the next search to hand out
  int next_to_write_ = 0;    // the next search whose result is written
  bool writing_ = false;     // a thread is writing results
  bool failed_ = false;      // the run stopped on a failure

  // Written only by the thread that writes results.
  HeldText presetup_;  // reports of the set-up before the next search to write
  SearchResult best_ = {};
};

Status Run::go(FILE* log, SearchResult* best, const SpreadSettings& spread) {
  searches_ = settings_.searches;
  *best = {};
  if (searches_ <= 0) return STATUS_OK;
  int threads = spread.threads > 0 ? spread.threads : omp_get_max_threads();
  int64_t size = (int64_t)configured_.part_steps * configured_.col_steps * pts_.count;
  helping_pays_ = threads > 1 && size >= spread.parallel_min_work;
  int count = helping_pays_ ? threads : std::min(threads, searches_);
  if (count < 1) count = 1;

  for (int t = 0; t < count; t++) {
    workers_.push_back(std::make_unique<Worker>(log));
    Worker& w = *workers_.back();
    w.points.assign(pts_.points, pts_.points + pts_.count);
    w.scratch.parallel_min_work = spread.parallel_min_work;
    w.scratch.lent = &w.team;
  }
  ring_.resize((size_t)count * 3 + 1);

  // The set-up before search 0, from the configured record, as the serial run makes it first.
  Worker& first = *workers_[0];
  if (build_setup(first.setup, configured_, wind_, presetup_) != STATUS_OK) {
    presetup_.send_to(messages_);
    return STATUS_FAILED;
  }
  // Every other table is allocated here, on this thread, before any search starts; a search's
  // set-ups then reuse its table and allocate nothing.
  Discard discard;
  for (int t = 1; t < count; t++)
    if (build_setup(workers_[t]->setup, configured_, wind_, discard) != STATUS_OK) {
      presetup_.send_to(messages_);
      return STATUS_FAILED;
    }

#pragma omp parallel num_threads(count) if (count > 1)
  work(*workers_[(size_t)omp_get_thread_num()]);

  *best = best_;
  return failed_ || next_to_write_ < searches_ ? STATUS_FAILED : STATUS_OK;
}

// A thread's loop: take the next search while there is one, else help a running search with
// its points, until every search has ended or the run stops.
void Run::work(Worker& me) {
  for (;;) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stop_.load(std::memory_order_relaxed)) return;
    if (next_search_ < searches_ && next_search_ < next_to_write_ + (int)ring_.size()) {
      int k = next_search_++;
      Outcome& o = ring_[(size_t)k % ring_.size()];
      o.search = k;
      o.done = false;
      o.seed = listener_.seed_of(k);
      me.running = k;
      me.members = 1;
      me.team.open();
      hold.unlock();

      search(me, o);
      me.team.close();

      hold.lock();
      me.running = -1;
      me.members = 1;
      o.done = true;
      hold.unlock();
      write_in_order(me);
      continue;
    }
    Worker* target = helping_pays_ ? helper_target() : nullptr;
    if (target == nullptr) {
      if (next_search_ >= searches_) return;  // nothing left to take or to help
      // The next search must wait for results to be written; let the writer go on.
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    uint32_t seen = 0;
    int thread = target->team.join(&seen);
    if (thread < 0) continue;
    target->members++;
    hold.unlock();
    target->team.help(thread, seen);
  }
}

// The running search that a free thread helps, under the run's lock: while searches wait to be
// handed out, the oldest (it holds the results up); else the one with the fewest threads, the
// latest handed out of those (it has the most left to do).
Worker* Run::helper_target() {
  bool waiting = next_search_ < searches_;
  Worker* best = nullptr;
  for (auto& w : workers_) {
    if (w->running < 0) continue;
    if (best == nullptr) {
      best = w.get();
    } else if (waiting) {
      if (w->running < best->running) best = w.get();
    } else if (w->members < best->members ||
               (w->members == best->members && w->running > best->running)) {
      best = w.get();
    }
  }
  return best;
}

// Search o.search on the thread's own set-up, scratch and points, from the configured record:
// a search sets the four searched parameters before its first evaluation, and the set-up made
// before it changes no number, so the record that the search before left holds nothing else.
// Nor does the set-up that a thread ran last: every number a set-up reads it has written
// itself, the uniform model's per-step value included (carried over from set-up to set-up,
// it is read only by a per-cell call, and a call is per-cell only when the normalising call of
// the same set-up found a step at the threshold, which sets the value).
void Run::search(Worker& me, Outcome& o) {
  Eruption er = configured_;
  o.reports.pieces.clear();
  Evaluator ev{me.setup, me.scratch, o.reports, wind_};
  ev.stop = &stop_;
  RandomSource random(o.seed);
  o.status = simulated_annealing(ev, er, me.points.data(), pts_.count, settings_, random,
                                 o.search == 0, &o.result);
  o.record = er;
}

// Writes every result that is known and has every result before it written. One thread
// writes at a time; a thread that finds another writing leaves its result to that one, which
// looks again before it stops.
void Run::write_in_order(Worker& me) {
  for (;;) {
    Outcome* o;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (writing_ || stop_.load(std::memory_order_relaxed) || next_to_write_ >= searches_)
        return;
      o = &ring_[(size_t)next_to_write_ % ring_.size()];
      if (o->search != next_to_write_ || !o->done) return;
      writing_ = true;
    }
    bool go_on = write_one(me, *o);
    std::lock_guard<std::mutex> hold(lock_);
    writing_ = false;
    if (!go_on) {
      failed_ = true;
      stop_.store(true, std::memory_order_relaxed);
      return;
    }
    next_to_write_++;
  }
}

// Writes one search's reports and result as the serial run writes them, then makes the set-up
// before the next search from the record this one left. Returns false when the run stops.
bool Run::write_one(Worker& me, Outcome& o) {
  const int k = o.search;
  presetup_.send_to(messages_);
  o.reports.send_to(messages_);
  er_ = o.record;
  if (o.status != STATUS_OK) return false;  // its set-up wrote why
  if (k == 0 && std::isnan(o.result.rmse)) {
    messages_.write(NO_FINITE_DEPOSIT);
    return false;
  }
  if (k == 0 || o.result.rmse < best_.rmse) best_ = o.result;  // the earliest of equals stands
  if (listener_.on_result(k, o.result, best_) != STATUS_OK) return false;
  if (k + 1 < searches_ && build_setup(me.setup, o.record, wind_, presetup_) != STATUS_OK) {
    presetup_.send_to(messages_);
    return false;
  }
  return true;
}

}  // namespace

Status run_searches_side_by_side(Eruption& er, PointSet pts, const WindLevel* wind,
                                 const SearchSettings& settings, FILE* log,
                                 SearchListener& listener, TextSink& messages, SearchResult* best,
                                 const SpreadSettings& spread) {
  Run run(er, pts, wind, settings, listener, messages);
  return run.go(log, best, spread);
}
