// Evaluation of the parameter set that an eruption record holds: every point's deposit, then
// the misfit.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "core/wind_layout.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"

// What one evaluation at a time works with; its owner keeps it for a whole search.
struct Evaluator {
  ModelSetup& setup;        // rebuilt by every evaluation
  DepositScratch& scratch;  // the fast computation's working space
  TextSink& reports;        // the beta model's reports, as per-point set-ups would write them
  const WindLevel* wind;    // level 0 at the vent, col_steps more above it
  bool reference = false;   // the straightforward computation, which tests compare against
  int32_t misfit_kind = SearchSettings{}.misfit;    // MISFIT: the kind of misfit (misfit.hpp)
  double load_floor = SearchSettings{}.load_floor;  // LOAD_FLOOR, kg/m2
  // The wind file's lines, when every evaluation lays the levels out from its own plume height
  // (WIND_FOLLOWS_PLUME 1); null: every evaluation takes `wind`.
  const WindLines* follow_lines = nullptr;
  std::vector<WindLevel> own_levels = {};  // the levels laid out for the evaluation, kept for the next
  // Set by whoever may stop a run from another thread: once true, no evaluation is made and
  // evaluate returns STATUS_FAILED without a message.
  const std::atomic<bool>* stop = nullptr;
  // The sieve data at the sites, when given: the misfit is then the points' + CLASS_WEIGHT x
  // the grain sizes' (of the same kind, with the same floor). Null: the points' alone.
  const GrainSizeData* grain_sizes = nullptr;
  double load_misfit = 0;   // the last evaluation's misfit of the loads at the points
  double class_misfit = 0;  // and of the grain sizes, when given
  // The sums of the kind's terms those two misfits are made of (misfit_of_term_sum), for the
  // posterior's likelihood.
  double load_term_sum = 0;
  double class_term_sum = 0;
};

// Makes `ev` evaluate as the search does under `settings`: with its misfit and load floor, and
// under WIND_FOLLOWS_PLUME 1 with the levels laid out from `lines` (the wind file's data lines)
// at every evaluation.
void evaluate_as_searched(Evaluator& ev, const SearchSettings& settings, const WindLines& lines);

// The wind levels an evaluation of `er` takes: ev.wind, or with follow_lines the levels laid out
// to er.plume_height in the evaluator's own buffer, which the next evaluation overwrites.
const WindLevel* evaluation_wind(Evaluator& ev, const Eruption& er);

// Evaluates `er` at the points: their computed values are overwritten and *misfit set. With
// follow_lines the wind levels are first laid out from er.plume_height, writing nothing.
// Returns STATUS_FAILED, with the message written, when a set-up cannot allocate its table, and
// without one when the evaluator's stop is set.
Status evaluate(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts, double* misfit);
// The straightforward evaluation: a set-up before every point, then the point's deposit.
Status evaluate_reference(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts,
                          double* misfit);
// The same numbers and reports, bit for bit, from one set-up with per-cell work shared.
Status evaluate_fast(Evaluator& ev, const Eruption& er, Point* pts, int32_t num_pts,
                     double* misfit);
