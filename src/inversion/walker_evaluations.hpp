// Who evaluates the posterior density at a batch of walker positions: one evaluator in turn
// here, or threads side by side (src/parallel), with the same numbers bit for bit.
#pragma once

#include <cstdint>

#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/posterior_density.hpp"

struct WalkerEvaluations {
  // Evaluates the density at states[k].x for k from 0 to count - 1, setting each state's log
  // prior, log likelihood and misfit as evaluate_density does; with `loads` not null, also each
  // point's computed load, loads[k x point_count() + i]. Reports come in the order of k.
  // Returns STATUS_FAILED, with the message written, when an evaluation fails.
  virtual Status evaluate(int32_t count, WalkerState* states, double* loads) = 0;
  virtual int32_t point_count() const = 0;

 protected:
  ~WalkerEvaluations() = default;
};

// One evaluator, one position after the other: the straightforward way, which the threads'
// way is held against.
struct WalkersInTurn final : WalkerEvaluations {
  WalkersInTurn(Evaluator& evaluator, const PosteriorModel& model, PointSet points)
      : ev(evaluator), m(model), pts(points) {}
  Status evaluate(int32_t count, WalkerState* states, double* loads) override;
  int32_t point_count() const override { return pts.count; }
  Evaluator& ev;
  const PosteriorModel& m;
  PointSet pts;  // their computed values are overwritten
};

// Copies the computed load of every one of `pts` into `loads`.
inline void copy_loads(const Point* pts, int32_t num_pts, double* loads) {
  for (int32_t i = 0; i < num_pts; i++) loads[i] = pts[i].calculated_mass;
}
