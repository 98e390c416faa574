#include "inversion/evaluate.hpp"

#include <string>

#include "inversion/misfit.hpp"
#include "model/deposit.hpp"

Status evaluate(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts, double* misfit) {
  if (ev.stop != nullptr && ev.stop->load(std::memory_order_relaxed)) return STATUS_FAILED;
  return ev.reference ? evaluate_reference(ev, er, pts, num_pts, misfit)
                      : evaluate_fast(ev, er, pts, num_pts, misfit);
}

Status evaluate_reference(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts,
                          double* misfit) {
  for (int32_t i = 0; i < num_pts; i++) {
    if (build_setup(ev.setup, er, ev.wind, ev.reports) != STATUS_OK) return STATUS_FAILED;
    deposit_at_point(ev.setup, er, pts[i], ev.wind);
  }
  *misfit = calculate_rmse(pts, num_pts);
  return STATUS_OK;
}

namespace {
// Holds one set-up's reports back, to be written once per point as if the set-up had run
// before each of them; flush writes them once, for a set-up that fails.
struct HeldReports final : TextSink {
  explicit HeldReports(TextSink& out) : to(out) {}
  void write(const char* text) override { held += text; }
  void flush() override {
    if (!held.empty()) to.write(held.c_str());
    held.clear();
  }
  void replay(int32_t times) {
    if (held.empty()) return;
    for (int32_t i = 0; i < times; i++) to.write(held.c_str());
    held.clear();
  }
  TextSink& to;
  std::string held;
};
}  // namespace

Status evaluate_fast(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts,
                     double* misfit) {
  if (num_pts >= 1) {
    HeldReports held(ev.reports);
    if (build_setup(ev.setup, er, ev.wind, held) != STATUS_OK) return STATUS_FAILED;
    held.replay(num_pts);
    deposit_at_points(ev.setup, er, pts, num_pts, ev.wind, ev.scratch);
  }
  *misfit = calculate_rmse(pts, num_pts);
  return STATUS_OK;
}
