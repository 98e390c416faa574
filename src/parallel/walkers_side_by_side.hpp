// The posterior's walkers evaluated side by side: each thread with a set-up, scratch and copy of
// the points of its own, as the searches side by side have; where fewer jobs are ready than
// threads, the idle threads help the running evaluations with their points. Every number is what
// WalkersInTurn gives, bit for bit, at any thread count.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/posterior_density.hpp"
#include "inversion/walker_evaluations.hpp"
#include "parallel/search_engine.hpp"
#include "parallel/side_by_side.hpp"

// One thread's evaluation of the density, for the work it runs.
struct ThreadEvaluation {
  // Evaluates the density at s.x as evaluate_density does, the beta model's reports to
  // `reports`, each point's load into `loads` when not null.
  virtual Status evaluate(WalkerState& s, TextSink& reports, double* loads) = 0;

 protected:
  ~ThreadEvaluation() = default;
};

// What the threads work through: jobs handed out one at a time.
struct WalkerWork {
  enum Take { TAKEN, NOT_YET, NONE_LEFT };
  // Under the threads' lock: the next job into *job; NOT_YET when none is ready but one may
  // become ready when a running job ends; NONE_LEFT when the work is done or has failed.
  virtual Take take(int32_t* job) = 0;
  // Without the lock: runs the job on the calling thread's evaluation.
  virtual Status run(int32_t job, ThreadEvaluation& on) = 0;
  // Under the lock: the job has ended with `status`. A status other than STATUS_OK stops every
  // thread.
  virtual Status ended(int32_t job, Status status) = 0;

 protected:
  ~WalkerWork() = default;
};

class WalkersSideBySide final : public WalkerEvaluations {
 public:
  // Evaluates `m` at the points `pts` over `wind` as the searches under `settings` do (their
  // misfit and load floor; spread.follow_lines and spread.grain_sizes as the searches take
  // them), on spread.threads threads (0: as OpenMP decides). Set-ups report failures to `log`;
  // the beta model's reports go to `reports`, batch after batch, in walker order.
  WalkersSideBySide(const PosteriorModel& m, PointSet pts, const WindLevel* wind,
                    const SearchSettings& settings, FILE* log, TextSink& reports,
                    const SpreadSettings& spread);
  ~WalkersSideBySide();
  // Makes every thread's set-ups (one for a table without the aggregates' row, one with it) and
  // its copy of the points, here on the calling thread, so that no evaluation allocates a table.
  // Returns STATUS_FAILED, with the message on the log, when a table cannot be allocated.
  Status prepare();
  Status evaluate(int32_t count, WalkerState* states, double* loads) override;
  int32_t point_count() const override { return pts_.count; }
  int threads() const { return threads_; }
  // Runs `work` on every thread until it has none left. Returns STATUS_FAILED when a job or
  // `work` failed.
  Status run(WalkerWork& work);

 private:
  struct Thread;
  void work(Thread& me, WalkerWork& w);
  Thread* helper_target();

  const PosteriorModel& model_;
  PointSet pts_;
  const WindLevel* wind_;
  const SearchSettings& settings_;
  FILE* log_;
  TextSink& reports_;
  SpreadSettings spread_;
  int threads_ = 1;
  bool helping_pays_ = false;
  std::vector<std::unique_ptr<Thread>> workers_;
  std::mutex lock_;
  std::condition_variable changed_;  // a job ended: another may be ready
  std::atomic<bool> stop_{false};
  bool failed_ = false;  // under the lock
  int running_ = 0;      // jobs running; under the lock
};
