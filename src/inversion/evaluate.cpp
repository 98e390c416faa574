#include "inversion/evaluate.hpp"

#include <string>

#include "inversion/grain_size_misfit.hpp"
#include "inversion/misfit.hpp"
#include "model/deposit.hpp"

Status evaluate(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts, double* misfit) {
  if (ev.stop != nullptr && ev.stop->load(std::memory_order_relaxed)) return STATUS_FAILED;
  return ev.reference ? evaluate_reference(ev, er, pts, num_pts, misfit)
                      : evaluate_fast(ev, er, pts, num_pts, misfit);
}

void evaluate_as_searched(Evaluator& ev, const SearchSettings& settings, const WindLines& lines) {
  ev.misfit_kind = settings.misfit;
  ev.load_floor = settings.load_floor;
  ev.follow_lines = settings.wind_follows_plume ? &lines : nullptr;
}

// The start-up levels, or those laid out to the candidate's own plume height in the evaluator's
// buffer, which grows once and is then reused.
const WindLevel* evaluation_wind(Evaluator& ev, const Eruption& er) {
  if (ev.follow_lines == nullptr || er.col_steps < 0) return ev.wind;
  size_t levels = (size_t)er.col_steps + 1;
  if (ev.own_levels.size() < levels) ev.own_levels.resize(levels);
  lay_out_wind_lines(*ev.follow_lines, er.vent_elevation, er.plume_height, er.col_steps,
                     ev.own_levels.data());
  return ev.own_levels.data();
}

// The evaluator's misfit of the points. Returns STATUS_FAILED, with the message written, for a
// kind that no row of the table has.
static Status misfit_of(Evaluator& ev, const Point* pts, int32_t num_pts, double* misfit) {
  const MisfitKind* kind = find_misfit_kind(ev.misfit_kind);
  if (kind == nullptr) {
    ev.reports.flush();
    ev.reports.write("No misfit of this kind.\n");
    return STATUS_FAILED;
  }
  ev.load_term_sum = misfit_term_sum(*kind, ev.load_floor, pts, num_pts);
  *misfit = misfit_of_term_sum(ev.load_term_sum, (double)num_pts);
  ev.load_misfit = *misfit;
  if (ev.grain_sizes != nullptr && num_pts >= 1) {
    const GrainSizeData& g = *ev.grain_sizes;
    ev.class_term_sum = grain_size_term_sum(*kind, ev.load_floor, ev.setup, pts, g);
    ev.class_misfit = misfit_of_term_sum(ev.class_term_sum, (double)g.sites * (double)g.bins);
    *misfit = ev.load_misfit + g.class_weight * ev.class_misfit;
  }
  return STATUS_OK;
}

Status evaluate_reference(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts,
                          double* misfit) {
  const WindLevel* wind = evaluation_wind(ev, er);
  for (int32_t i = 0; i < num_pts; i++) {
    if (build_setup(ev.setup, er, wind, ev.reports) != STATUS_OK) return STATUS_FAILED;
    deposit_at_point(ev.setup, er, pts[i], wind);
  }
  return misfit_of(ev, pts, num_pts, misfit);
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
    const WindLevel* wind = evaluation_wind(ev, er);
    HeldReports held(ev.reports);
    if (build_setup(ev.setup, er, wind, held, SetupThreads{ev.scratch.lent}) != STATUS_OK)
      return STATUS_FAILED;
    held.replay(num_pts);
    deposit_at_points(ev.setup, er, pts, num_pts, wind, ev.scratch);
  }
  return misfit_of(ev, pts, num_pts, misfit);
}
