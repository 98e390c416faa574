#include "parallel/walkers_side_by_side.hpp"

#include <omp.h>

#include <algorithm>

#include "model/aggregation.hpp"

WalkersSideBySide::WalkersSideBySide(const PosteriorModel& m, PointSet pts, const WindLevel* wind,
                                     const SearchSettings& settings, FILE* log, TextSink& reports,
                                     const SpreadSettings& spread)
    : model_(m),
      pts_(pts),
      wind_(wind),
      settings_(settings),
      log_(log),
      reports_(reports),
      spread_(spread) {
  threads_ = spread.threads > 0 ? spread.threads : omp_get_max_threads();
  if (threads_ < 1) threads_ = 1;
  const int64_t size = (int64_t)m.configured.part_steps * m.configured.col_steps * pts.count;
  helping_pays_ = threads_ > 1 && size >= spread.parallel_min_work;
}

// An evaluator as the searches' on the thread's scratch and `setup`, its reports to the
// thread's sink.
std::unique_ptr<Evaluator> WalkersSideBySide::evaluator_on(Thread& w, ModelSetup& setup) {
  auto ev = std::make_unique<Evaluator>(Evaluator{setup, w.scratch, w.sink, wind_});
  ev->misfit_kind = settings_.misfit;
  ev->load_floor = settings_.load_floor;
  ev->follow_lines = spread_.follow_lines;
  ev->grain_sizes = spread_.grain_sizes;
  ev->stop = &stop_;
  return ev;
}

Status WalkersSideBySide::prepare() {
  DiscardedText discard;
  Eruption plain = model_.configured, aggregates = model_.configured;
  plain.aggregation.fraction = 0.0;
  aggregates.aggregation.fraction = 1.0;
  for (int t = 0; t < threads_; t++) {
    workers_.push_back(std::make_unique<Thread>(log_));
    Thread& w = *workers_.back();
    w.scratch.lent = &w.team;
    w.scratch.parallel_min_work = spread_.parallel_min_work;
    w.points.assign(pts_.points, pts_.points + pts_.count);
    w.on_plain = evaluator_on(w, w.plain);
    w.on_aggregates = evaluator_on(w, w.aggregates);
    if (build_setup(w.plain, plain, wind_, discard) != STATUS_OK ||
        build_setup(w.aggregates, aggregates, wind_, discard) != STATUS_OK)
      return STATUS_FAILED;
  }
  return STATUS_OK;
}

// Walker k on the thread's own evaluator for its table's shape, scratch and points, its points
// over the thread's team.
Status WalkersSideBySide::evaluate_one(Thread& me, Batch& b, int32_t k) {
  WalkerState& s = b.states[k];
  Evaluator& ev = forms_aggregates(eruption_at(model_, s.x)) ? *me.on_aggregates : *me.on_plain;
  me.sink.to = &b.reports[(size_t)k];
  if (evaluate_density(ev, model_, me.points.data(), pts_.count, &s) != STATUS_OK)
    return STATUS_FAILED;
  if (b.loads != nullptr)
    copy_loads(me.points.data(), pts_.count, b.loads + (size_t)k * (size_t)pts_.count);
  return STATUS_OK;
}

// The running walker that a free thread helps, under the lock: the one with the fewest threads,
// the latest taken of those (it has the most left to do).
WalkersSideBySide::Thread* WalkersSideBySide::helper_target() {
  Thread* best = nullptr;
  for (auto& w : workers_) {
    if (w->running < 0) continue;
    if (best == nullptr || w->members < best->members ||
        (w->members == best->members && w->running > best->running))
      best = w.get();
  }
  return best;
}

// A thread's part of a batch: the next walker while there is one, else help a running walker
// with its points, until no walker is left to take or to help.
void WalkersSideBySide::work(Thread& me, Batch& b) {
  for (;;) {
    std::unique_lock<std::mutex> hold(lock_);
    if (b.next < b.count && !failed_) {
      const int32_t k = b.next++;
      me.running = k;
      me.members = 1;
      me.team.open();
      hold.unlock();
      const Status status = evaluate_one(me, b, k);
      me.team.close();
      hold.lock();
      me.running = -1;
      if (status != STATUS_OK) {
        failed_ = true;
        stop_.store(true, std::memory_order_relaxed);
      }
      continue;
    }
    Thread* target = helping_pays_ ? helper_target() : nullptr;
    if (target == nullptr) return;
    uint32_t seen = 0;
    const int thread = target->team.join(&seen);
    if (thread < 0) continue;  // it has just ended
    target->members++;
    hold.unlock();
    target->team.help(thread, seen);
  }
}

Status WalkersSideBySide::evaluate(int32_t count, WalkerState* states, double* loads) {
  if (count <= 0) return STATUS_OK;
  Batch b;
  b.count = count;
  b.states = states;
  b.loads = loads;
  b.reports.resize((size_t)count);
  failed_ = false;
  stop_.store(false, std::memory_order_relaxed);
  // One thread runs on the caller, outside any parallel region (see SearchEngine::run_threads).
  const int threads = helping_pays_ ? threads_ : std::min(threads_, (int)count);
  if (threads <= 1) {
    work(*workers_[0], b);
  } else {
#pragma omp parallel num_threads(threads)
    work(*workers_[(size_t)omp_get_thread_num()], b);
  }
  for (HeldText& r : b.reports) r.send_to(reports_);
  return failed_ ? STATUS_FAILED : STATUS_OK;
}
