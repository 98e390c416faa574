#include "parallel/search_engine.hpp"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "inversion/anneal.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/random_source.hpp"

void HeldText::write(const char* text) {
  if (!pieces.empty() && pieces.back().first == text)
    pieces.back().second++;
  else
    pieces.emplace_back(text, 1);
}

void HeldText::send_to(TextSink& out) {
  for (const auto& piece : pieces)
    for (int64_t i = 0; i < piece.second; i++) out.write(piece.first.c_str());
  pieces.clear();
}

namespace {
// Takes what a set-up made only to allocate its table reports, and drops it.
struct Discard final : TextSink {
  void write(const char*) override {}
};
}  // namespace

SearchEngine::SearchEngine(const Eruption& configured, PointSet pts, const WindLevel* wind,
                           const SearchSettings& settings, FILE* log,
                           const SpreadSettings& spread)
    : configured_(configured), pts_(pts), wind_(wind), settings_(settings), log_(log),
      searches_(settings.searches), parallel_min_work_(spread.parallel_min_work),
      follow_lines_(spread.follow_lines), grain_sizes_(spread.grain_sizes) {
  int threads = spread.threads > 0 ? spread.threads : omp_get_max_threads();
  int64_t size = (int64_t)configured_.part_steps * configured_.col_steps * pts_.count;
  helping_pays_ = threads > 1 && size >= spread.parallel_min_work;
  threads_ = helping_pays_ ? threads : std::min(threads, std::max(searches_, 1));
  if (threads_ < 1) threads_ = 1;
  // One search alone takes every thread too: the others help it with its points from the
  // start. Its loops need none of them to arrive, where an OpenMP team's barriers wait for
  // every thread of the team, at every loop, for as long as another process keeps one off its
  // core.
}

// Only as many threads as there are searches take them; the others, which only help, need no
// set-up and no points (15 of them took 10 to 19 ms, some 7% of one search on every core).
Status SearchEngine::make_workers() {
  Discard discard;
  const int searching = std::min(threads_, std::max(searches_, 1));
  searching_ = searching;
  for (int t = 0; t < threads_; t++) {
    workers_.push_back(std::make_unique<Worker>(log_));
    Worker& w = *workers_.back();
    w.scratch.lent = &w.team;
    if (t >= searching) {
      w.searches = false;
      continue;
    }
    w.points.assign(pts_.points, pts_.points + pts_.count);
    w.scratch.parallel_min_work = parallel_min_work_;
    if (reserve_rows(w.setup) != STATUS_OK ||
        build_setup(w.setup, configured_, wind_, discard) != STATUS_OK)
      return STATUS_FAILED;
  }
  return STATUS_OK;
}

// A searched aggregated fraction may reach 0, whose table has no aggregates' row, or leave it:
// the block is made here for both, so that no set-up of the searches allocates one.
Status SearchEngine::reserve_rows(ModelSetup& setup) const {
  if (!aggregate_fraction_searched(settings_.box)) return STATUS_OK;
  return reserve_aggregates_row(setup, configured_);
}

// One thread runs on the caller, outside any parallel region: a region of one thread, even an
// inactive one, would make every OpenMP team opened inside it a nested team, whose threads
// libgomp creates anew for every region instead of taking them from its pool.
void SearchEngine::run_threads() {
  int count = (int)workers_.size();
  if (count == 1) {
    work(*workers_[0]);
    return;
  }
#pragma omp parallel num_threads(count)
  work(*workers_[(size_t)omp_get_thread_num()]);
}

// A thread's loop: take the next search while there is one, else help a running search with
// its points, until every search has ended or the run stops. A thread that only helps stays
// until every thread that takes searches has gone.
void SearchEngine::work(Worker& me) {
  for (;;) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stop.load(std::memory_order_relaxed)) return;
    int k = -1;
    unsigned int seed = 0;
    Outcome* o = nullptr;
    Take t = me.searches ? take(me, hold, &k, &seed, &o) : NOT_YET;
    if (stop.load(std::memory_order_relaxed)) return;
    if (t == TAKEN) {
      o->search = k;
      o->done = false;
      o->seed = seed;
      me.running = k;
      me.members = 1;
      me.team.open();
      hold.unlock();

      search(me, *o);
      me.team.close();

      hold.lock();
      me.running = -1;
      me.members = 1;
      hold.unlock();
      finished(*o);
      continue;
    }
    Worker* target = helping_pays_ ? helper_target(me.searches && t == NOT_YET) : nullptr;
    if (target == nullptr) {
      if (t == NONE_LEFT) {  // nothing left to take or to help
        searching_--;
        return;
      }
      if (!me.searches && searching_ == 0) return;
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

// The running search that a free thread helps, under the lock: while searches wait to be
// handed out, the oldest (it holds the results up); else the one with the fewest threads, the
// latest handed out of those (it has the most left to do).
Worker* SearchEngine::helper_target(bool searches_waiting) {
  Worker* best = nullptr;
  for (auto& w : workers_) {
    if (w->running < 0) continue;
    if (best == nullptr) {
      best = w.get();
    } else if (searches_waiting) {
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
void SearchEngine::search(Worker& me, Outcome& o) {
  Eruption er = configured_;
  o.reports.pieces.clear();
  Evaluator ev{me.setup, me.scratch, o.reports, wind_};
  ev.misfit_kind = settings_.misfit;
  ev.load_floor = settings_.load_floor;
  ev.follow_lines = follow_lines_;
  ev.grain_sizes = grain_sizes_;
  ev.stop = &stop;
  RandomSource random(o.seed);
  o.status = simulated_annealing(ev, er, me.points.data(), pts_.count, settings_, random,
                                 o.search == 0, &o.result);
  o.record = er;
}

OrderedRun::OrderedRun(const SearchRequest& r, int in_flight)
    : SearchEngine(*r.er, r.points, r.wind, *r.settings, r.log, r.spread), er_(*r.er),
      in_flight_(in_flight), listener_(*r.listener), messages_(*r.messages),
      writer_setup_(r.log) {}

Status OrderedRun::prepare() {
  // Room for the results of three searches per thread: a search may end while some before it
  // are still running, and waits here to be written.
  ring_.resize((size_t)std::max(in_flight_, threads_) * 3 + 1);
  // The set-up before search 0, from the configured record, as the serial run makes it first.
  if (reserve_rows(writer_setup_) != STATUS_OK ||
      build_setup(writer_setup_, configured_, wind_, presetup_) != STATUS_OK ||
      make_workers() != STATUS_OK) {
    presetup_.send_to(messages_);
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status OrderedRun::finish(SearchResult* best) {
  *best = best_;
  std::lock_guard<std::mutex> hold(lock_);
  return failed_ || next_to_write_ < searches_ ? STATUS_FAILED : STATUS_OK;
}

bool OrderedRun::all_written() {
  std::lock_guard<std::mutex> hold(lock_);
  return failed_ || next_to_write_ >= searches_;
}

OrderedRun::Take OrderedRun::hand_out(int* search, unsigned int* seed, Outcome** out) {
  if (next_search_ >= searches_) return NONE_LEFT;
  if (next_search_ >= next_to_write_ + (int)ring_.size()) return NOT_YET;
  int k = next_search_++;
  Outcome& o = ring_[(size_t)k % ring_.size()];
  o.search = k;
  o.done = false;
  o.seed = listener_.seed_of(k);
  *search = k;
  *seed = o.seed;
  *out = &o;
  return TAKEN;
}

OrderedRun::Take OrderedRun::take(Worker&, std::unique_lock<std::mutex>&, int* search,
                                  unsigned int* seed, Outcome** out) {
  return hand_out(search, seed, out);
}

void OrderedRun::finished(Outcome& o) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    o.done = true;
  }
  write_in_order();
}

// Writes every result that is known and has every result before it written. One thread
// writes at a time; a thread that finds another writing leaves its result to that one, which
// looks again before it stops.
void OrderedRun::write_in_order() {
  for (;;) {
    Outcome* o;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (writing_ || stop.load(std::memory_order_relaxed) || next_to_write_ >= searches_)
        return;
      o = &ring_[(size_t)next_to_write_ % ring_.size()];
      if (o->search != next_to_write_ || !o->done) return;
      writing_ = true;
    }
    bool go_on = write_one(*o);
    std::lock_guard<std::mutex> hold(lock_);
    writing_ = false;
    if (!go_on) {
      failed_ = true;
      stop.store(true, std::memory_order_relaxed);
      return;
    }
    next_to_write_++;
  }
}

// Writes one search's reports and result as the serial run writes them, then makes the set-up
// before the next search from the record this one left. Returns false when the run stops.
bool OrderedRun::write_one(Outcome& o) {
  const int k = o.search;
  presetup_.send_to(messages_);
  o.reports.send_to(messages_);
  er_ = o.record;
  if (o.status != STATUS_OK) return false;  // its set-up wrote why
  if (k == 0 && std::isnan(o.result.misfit)) {
    messages_.write(NO_FINITE_DEPOSIT);
    return false;
  }
  if (k == 0 || o.result.misfit < best_.misfit) best_ = o.result;  // the earliest of equals stands
  if (listener_.on_result(k, o.result, best_) != STATUS_OK) return false;
  if (k + 1 < searches_ && build_setup(writer_setup_, o.record, wind_, presetup_) != STATUS_OK) {
    presetup_.send_to(messages_);
    return false;
  }
  return true;
}
