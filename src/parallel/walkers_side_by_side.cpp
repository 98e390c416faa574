#include "parallel/walkers_side_by_side.hpp"

#include <omp.h>

#include "model/aggregation.hpp"

namespace {

// Passes a job's reports on to where it wants them.
struct ForwardedText final : TextSink {
  void write(const char* text) override { to->write(text); }
  TextSink* to = nullptr;
};

}  // namespace

// What a thread owns: two set-ups (a table without the aggregates' row and one with it, so that
// no evaluation allocates one), scratch, points, the team it lends its evaluations, and an
// evaluator on each set-up.
struct WalkersSideBySide::Thread final : ThreadEvaluation {
  Thread(FILE* log, const WalkersSideBySide& pool) : plain(log), aggregates(log), owner(pool) {}
  Status evaluate(WalkerState& s, TextSink& reports, double* loads) override;
  std::unique_ptr<Evaluator> evaluator_on(ModelSetup& setup);

  ModelSetup plain;       // for positions that form no aggregates
  ModelSetup aggregates;  // for those that do
  DepositScratch scratch;
  std::vector<Point> points;
  SearchTeam team;
  ForwardedText sink;
  std::unique_ptr<Evaluator> on_plain, on_aggregates;
  const WalkersSideBySide& owner;
  int running = 0;  // 1 while it runs a job; under the lock
  int members = 1;  // its team's threads; under the lock
};

// An evaluator as the searches' on the thread's scratch and `setup`, its reports to its sink.
std::unique_ptr<Evaluator> WalkersSideBySide::Thread::evaluator_on(ModelSetup& setup) {
  auto ev = std::make_unique<Evaluator>(Evaluator{setup, scratch, sink, owner.wind_});
  ev->misfit_kind = owner.settings_.misfit;
  ev->load_floor = owner.settings_.load_floor;
  ev->follow_lines = owner.spread_.follow_lines;
  ev->grain_sizes = owner.spread_.grain_sizes;
  ev->stop = &owner.stop_;
  return ev;
}

Status WalkersSideBySide::Thread::evaluate(WalkerState& s, TextSink& reports, double* loads) {
  const Eruption er = eruption_at(owner.model_, s.x);
  sink.to = &reports;
  if (evaluate_density(forms_aggregates(er) ? *on_aggregates : *on_plain, owner.model_, er,
                       points.data(), (int32_t)points.size(), &s) != STATUS_OK)
    return STATUS_FAILED;
  if (loads != nullptr) copy_loads(points.data(), (int32_t)points.size(), loads);
  return STATUS_OK;
}

WalkersSideBySide::WalkersSideBySide(const PosteriorModel& m, PointSet pts, const WindLevel* wind,
                                     const SearchSettings& settings, FILE* log, TextSink& reports,
                                     const SpreadSettings& spread)
    : model_(m), pts_(pts), wind_(wind), settings_(settings), log_(log), reports_(reports),
      spread_(spread) {
  threads_ = spread.threads > 0 ? spread.threads : omp_get_max_threads();
  if (threads_ < 1) threads_ = 1;
  const int64_t size = (int64_t)m.configured.part_steps * m.configured.col_steps * pts.count;
  helping_pays_ = threads_ > 1 && size >= spread.parallel_min_work;
}

WalkersSideBySide::~WalkersSideBySide() = default;

Status WalkersSideBySide::prepare() {
  DiscardedText discard;
  Eruption plain = model_.configured, aggregates = model_.configured;
  plain.aggregation.fraction = 0.0;
  aggregates.aggregation.fraction = 1.0;
  for (int t = 0; t < threads_; t++) {
    workers_.push_back(std::make_unique<Thread>(log_, *this));
    Thread& w = *workers_.back();
    w.scratch.lent = &w.team;
    w.scratch.parallel_min_work = spread_.parallel_min_work;
    w.points.assign(pts_.points, pts_.points + pts_.count);
    w.on_plain = w.evaluator_on(w.plain);
    w.on_aggregates = w.evaluator_on(w.aggregates);
    if (build_setup(w.plain, plain, wind_, discard) != STATUS_OK ||
        build_setup(w.aggregates, aggregates, wind_, discard) != STATUS_OK)
      return STATUS_FAILED;
  }
  return STATUS_OK;
}

// The running job that a free thread helps, under the lock: the one with the fewest threads.
WalkersSideBySide::Thread* WalkersSideBySide::helper_target() {
  Thread* best = nullptr;
  for (auto& w : workers_)
    if (w->running > 0 && (best == nullptr || w->members < best->members)) best = w.get();
  return best;
}

// A thread's loop: the next job while there is one ready; else help a running job with its
// points, or wait for one to end; until no job is left.
void WalkersSideBySide::work(Thread& me, WalkerWork& w) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    int32_t job = -1;
    const WalkerWork::Take take = failed_ ? WalkerWork::NONE_LEFT : w.take(&job);
    if (take == WalkerWork::TAKEN) {
      me.running = 1;
      me.members = 1;
      running_++;
      me.team.open();
      hold.unlock();
      const Status status = w.run(job, me);
      me.team.close();
      hold.lock();
      me.running = 0;
      running_--;
      if (w.ended(job, status) != STATUS_OK && !failed_) {
        failed_ = true;
        stop_.store(true, std::memory_order_relaxed);
      }
      changed_.notify_all();
      continue;
    }
    if (take == WalkerWork::NONE_LEFT && running_ == 0) return;
    if (take == WalkerWork::NOT_YET && running_ == 0) {
      // Nothing runs that could make a job ready: a fault of the work, ended rather than waited on.
      failed_ = true;
      changed_.notify_all();
      return;
    }
    Thread* target = helping_pays_ ? helper_target() : nullptr;
    if (target != nullptr) {
      uint32_t seen = 0;
      const int thread = target->team.join(&seen);
      if (thread >= 0) {
        target->members++;
        hold.unlock();
        target->team.help(thread, seen);
        hold.lock();
        continue;
      }
    }
    if (take == WalkerWork::NONE_LEFT) return;
    changed_.wait(hold);
  }
}

Status WalkersSideBySide::run(WalkerWork& w) {
  failed_ = false;
  running_ = 0;
  stop_.store(false, std::memory_order_relaxed);
  // One thread runs on the caller, outside any parallel region (see SearchEngine::run_threads).
  if (threads_ <= 1) {
    work(*workers_[0], w);
  } else {
#pragma omp parallel num_threads(threads_)
    work(*workers_[(size_t)omp_get_thread_num()], w);
  }
  return failed_ ? STATUS_FAILED : STATUS_OK;
}

namespace {

// A batch of positions, handed out in order, each one's reports held until the batch ends.
struct Batch final : WalkerWork {
  Take take(int32_t* job) override {
    if (next >= count) return NONE_LEFT;
    *job = next++;
    return TAKEN;
  }
  Status run(int32_t k, ThreadEvaluation& on) override {
    double* at = loads == nullptr ? nullptr : loads + (size_t)k * (size_t)points;
    return on.evaluate(states[k], reports[(size_t)k], at);
  }
  Status ended(int32_t, Status status) override { return status; }

  int32_t count = 0, next = 0, points = 0;
  WalkerState* states = nullptr;
  double* loads = nullptr;
  std::vector<HeldText> reports;
};

}  // namespace

Status WalkersSideBySide::evaluate(int32_t count, WalkerState* states, double* loads) {
  if (count <= 0) return STATUS_OK;
  Batch b;
  b.count = count;
  b.points = pts_.count;
  b.states = states;
  b.loads = loads;
  b.reports.resize((size_t)count);
  const Status status = run(b);
  for (HeldText& r : b.reports) r.send_to(reports_);
  return status;
}
