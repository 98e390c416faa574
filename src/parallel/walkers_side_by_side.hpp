// The posterior's walkers evaluated side by side: each thread with a set-up, scratch and copy of
// the points of its own, as the searches side by side have; where a batch has fewer walkers
// left than threads, the idle threads help the running walkers with their points. Every number
// is what WalkersInTurn gives, bit for bit, at any thread count.
#pragma once

#include <atomic>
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

class WalkersSideBySide final : public WalkerEvaluations {
 public:
  // Evaluates `m` at the points `pts` over `wind` as the searches under `settings` do (their
  // misfit and load floor; spread.follow_lines and spread.grain_sizes as the searches take
  // them), on spread.threads threads (0: as OpenMP decides). Set-ups report failures to `log`;
  // the beta model's reports go to `reports`, batch after batch, in walker order.
  WalkersSideBySide(const PosteriorModel& m, PointSet pts, const WindLevel* wind,
                    const SearchSettings& settings, FILE* log, TextSink& reports,
                    const SpreadSettings& spread);
  // Makes every thread's set-ups (one for a table without the aggregates' row, one with it) and
  // its copy of the points, here on the calling thread, so that no evaluation allocates a table.
  // Returns STATUS_FAILED, with the message on the log, when a table cannot be allocated.
  Status prepare();
  Status evaluate(int32_t count, WalkerState* states, double* loads) override;
  int32_t point_count() const override { return pts_.count; }
  int threads() const { return threads_; }

 private:
  // Passes a walker's reports on to where its slot holds them.
  struct SlotSink final : TextSink {
    void write(const char* text) override { to->write(text); }
    HeldText* to = nullptr;
  };
  struct Thread {
    explicit Thread(FILE* log) : plain(log), aggregates(log) {}
    ModelSetup plain;       // for positions that form no aggregates
    ModelSetup aggregates;  // for those that do
    DepositScratch scratch;
    std::vector<Point> points;
    SearchTeam team;
    SlotSink sink;
    std::unique_ptr<Evaluator> on_plain, on_aggregates;  // on the one set-up or the other
    int running = -1;  // the walker it evaluates, or -1; under the lock
    int members = 1;   // its team's threads; under the lock
  };
  // One call of evaluate.
  struct Batch {
    int32_t count = 0;
    WalkerState* states = nullptr;
    double* loads = nullptr;
    std::vector<HeldText> reports;
    int32_t next = 0;  // the next walker to take; under the lock
  };

  std::unique_ptr<Evaluator> evaluator_on(Thread& w, ModelSetup& setup);
  void work(Thread& me, Batch& b);
  Status evaluate_one(Thread& me, Batch& b, int32_t k);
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
  std::atomic<bool> stop_{false};
  bool failed_ = false;  // under the lock
};
