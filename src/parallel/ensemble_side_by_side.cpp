#include "parallel/ensemble_side_by_side.hpp"

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

// Steps a walker may run ahead of the last step told to the listener, and so the positions each
// walker keeps: the one of the last step told and those of the steps after it.
constexpr int64_t DEPTH = 4;

// One walker at one step: where it is after the step, whether the step moved it and evaluated
// its proposal, and the reports of that evaluation.
struct Slot {
  WalkerState state;
  bool accepted = false;
  bool evaluated = false;
  HeldText reports;
};

// The moves of every walker as jobs: job w is walker w's next step (its start first). Every
// member but the positions' slots is used under the threads' lock; a slot is written only by its
// walker's running move, and read by others only once that move has ended.
class EnsembleWork final : public WalkerWork {
 public:
  EnsembleWork(const PosteriorSpace& space, const SamplerSettings& settings, const double* best,
               ChainListener& listener, TextSink& messages, TextSink& reports, SamplerRun* run)
      : space_(space), settings_(settings), best_(best), listener_(listener),
        messages_(messages), reports_(reports), run_(run), walkers_(settings.walkers),
        half_(settings.walkers / 2), slots_((size_t)walkers_ * DEPTH),
        done_((size_t)walkers_, -1), waiting_((size_t)walkers_), told_(DEPTH, 0),
        states_((size_t)walkers_) {
    run->accepted.assign((size_t)walkers_, 0);
    run->evaluations = 0;
    for (int32_t w = 0; w < walkers_; w++) consider(w);
  }

  Take take(int32_t* job) override {
    if (failed_ || told_step_ == settings_.steps) return NONE_LEFT;
    if (ready_.empty()) return NOT_YET;
    *job = ready_.top().second;
    ready_.pop();
    return TAKEN;
  }

  Status run(int32_t w, ThreadEvaluation& on) override;
  Status ended(int32_t w, Status status) override;

 private:
  Slot& slot(int32_t w, int64_t step) {
    return slots_[(size_t)w * DEPTH + (size_t)(step % DEPTH)];
  }
  // The step of walker w's partner position that its move at `step` reads.
  int64_t partner_step(int32_t w, int64_t step) const { return w < half_ ? step - 1 : step; }
  void consider(int32_t w);
  Status tell_steps();

  const PosteriorSpace& space_;
  const SamplerSettings& settings_;
  const double* best_;
  ChainListener& listener_;
  TextSink& messages_;
  TextSink& reports_;
  SamplerRun* run_;
  const int32_t walkers_, half_;
  std::vector<Slot> slots_;
  std::vector<int64_t> done_;                  // per walker: its last step done, -1 for none
  std::vector<std::vector<int32_t>> waiting_;  // per walker: walkers whose move waits for it
  std::vector<int32_t> window_;                // walkers waiting to be within DEPTH steps
  std::vector<int32_t> told_;                  // per step % DEPTH: walkers done with it
  std::priority_queue<std::pair<int64_t, int32_t>, std::vector<std::pair<int64_t, int32_t>>,
                      std::greater<std::pair<int64_t, int32_t>>>
      ready_;                                  // (step, walker), earliest step first
  int64_t told_step_ = -1;                     // the last step told (0: the start checked)
  int64_t accepted_ = 0;
  bool failed_ = false;
  std::vector<WalkerState> states_;            // one step's states, for the listener
};

// Walker w's next move, ready to run, or waiting for its partner's position or the window.
void EnsembleWork::consider(int32_t w) {
  const int64_t step = done_[(size_t)w] + 1;
  if (step > settings_.steps) return;
  if (step == 0) {
    ready_.push({0, w});
    return;
  }
  if (told_step_ < 0 || step > told_step_ + DEPTH - 1) {
    window_.push_back(w);
    return;
  }
  const int32_t partner = walker_move(settings_.seed, step, w, half_).partner;
  if (done_[(size_t)partner] >= partner_step(w, step))
    ready_.push({step, w});
  else
    waiting_[(size_t)partner].push_back(w);
}

Status EnsembleWork::run(int32_t w, ThreadEvaluation& on) {
  const int64_t step = done_[(size_t)w] + 1;
  Slot& to = slot(w, step);
  to.accepted = false;
  to.evaluated = true;
  if (step == 0) {
    walker_start(space_, best_, settings_.seed, w, to.state.x);
    return on.evaluate(to.state, to.reports, nullptr);
  }
  const WalkerMove m = walker_move(settings_.seed, step, w, half_);
  const WalkerState& current = slot(w, step - 1).state;
  WalkerState y;
  to.evaluated = propose(space_, m, current, slot(m.partner, partner_step(w, step)).state, &y);
  if (to.evaluated && on.evaluate(y, to.reports, nullptr) != STATUS_OK) return STATUS_FAILED;
  to.accepted = to.evaluated && accepts(space_, settings_.seed, m, current, y);
  to.state = to.accepted ? y : current;
  return STATUS_OK;
}

Status EnsembleWork::ended(int32_t w, Status status) {
  if (status != STATUS_OK) failed_ = true;
  if (failed_) return STATUS_FAILED;
  const int64_t step = ++done_[(size_t)w];
  told_[(size_t)(step % DEPTH)]++;
  std::vector<int32_t> woken;
  woken.swap(waiting_[(size_t)w]);
  for (int32_t v : woken) consider(v);
  consider(w);
  return tell_steps();
}

// Tells the listener every step that every walker has done, in order; a step's reports go out
// in walker order, as run_ensemble's evaluations write them. The start is checked instead.
Status EnsembleWork::tell_steps() {
  while (told_step_ < settings_.steps && told_[(size_t)((told_step_ + 1) % DEPTH)] == walkers_) {
    const int64_t step = told_step_ + 1;
    for (int32_t w = 0; w < walkers_; w++) {
      Slot& s = slot(w, step);
      states_[(size_t)w] = s.state;
      s.reports.send_to(reports_);
      run_->evaluations += s.evaluated ? 1 : 0;
      if (s.accepted) {
        run_->accepted[(size_t)w]++;
        accepted_++;
      }
    }
    const int32_t bad = step == 0 ? first_not_finite(states_.data(), walkers_) : -1;
    if (bad >= 0) say_not_finite_start(bad, messages_);
    if (bad >= 0 || (step > 0 && listener_.on_step(step, states_.data(), walkers_, accepted_) !=
                                     STATUS_OK)) {
      failed_ = true;
      return STATUS_FAILED;
    }
    told_[(size_t)(step % DEPTH)] = 0;
    told_step_ = step;
    std::vector<int32_t> woken;
    woken.swap(window_);
    for (int32_t v : woken) consider(v);
  }
  return STATUS_OK;
}

}  // namespace

Status run_ensemble_side_by_side(const PosteriorSpace& space, const SamplerSettings& settings,
                                 const double* best, WalkersSideBySide& threads,
                                 ChainListener& listener, TextSink& messages, TextSink& reports,
                                 SamplerRun* run) {
  EnsembleWork work(space, settings, best, listener, messages, reports, run);
  return threads.run(work);
}
