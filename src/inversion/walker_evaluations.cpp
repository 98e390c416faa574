/*
 * Runs the batch in index order on one evaluator, copying each position's loads out before the
 * next evaluation overwrites them.
 */
#include "inversion/walker_evaluations.hpp"

Status WalkersInTurn::evaluate(int32_t count, WalkerState* states, double* loads) {
  for (int32_t k = 0; k < count; k++) {
    if (evaluate_density(ev, m, pts.points, pts.count, &states[k]) != STATUS_OK)
      return STATUS_FAILED;
    if (loads != nullptr) copy_loads(pts.points, pts.count, loads + (size_t)k * (size_t)pts.count);
  }
  return STATUS_OK;
}
