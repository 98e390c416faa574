// The model set-up: every constant derived from an eruption, and the integration table of
// released mass, fall time and wind drift per grain-size class and column step. One set-up
// serves every deposit computed for one parameter set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/plume_model.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "model/grain.hpp"
#include "model/lent_threads.hpp"

struct ModelSetup {
  int32_t rows = 0;                 // rows of the table: the classes, and the aggregates' row
  int32_t classes = 0;              // grain-size classes, the first rows
  int32_t aggregate_row = -1;       // the aggregates' row, after the classes; -1: none formed
  double aggregate_weight = 0;      // A: the weight the aggregating classes give the aggregates
  double class_weight_sum = 0;      // the classes' weights before any was given
  double aggregate_share[MAX_PART_STEPS] = {};  // per class, f x w_i given; 0 for the others
  int32_t col_steps = 0;            // cells of a row
  GrainSizeConstants grain = {};    // of the grain-size distribution
  PlumeConstants plume = {};        // read by the plume model; its uniform_prob carries over
  double scaled_eddy_const = 0;     // 8/5 x EDDY_CONST
  TableCell* table = nullptr;       // `rows` rows of row_stride cells, one block
  int32_t row_stride = 0;           // cells from one row to the next
  size_t table_rows = 0;            // rows the block was made for, to reuse it
  FILE* log = nullptr;              // where a failed allocation is reported; standard error if null

  ModelSetup() = default;
  explicit ModelSetup(FILE* log_stream) : log(log_stream) {}
  ModelSetup(const ModelSetup&) = delete;
  ModelSetup& operator=(const ModelSetup&) = delete;
  ~ModelSetup();

  const TableCell* row(int32_t i) const { return table + (size_t)i * (size_t)row_stride; }
  TableCell* row(int32_t i) { return table + (size_t)i * (size_t)row_stride; }
};

// Whether row i of `s` adds nothing to any deposit: the aggregates' row when no class gives it
// mass (its weight 0), whatever its cells hold. An aggregate size or density far out of range
// leaves those cells no finite number, and 0 times such a number is no 0.
inline bool row_adds_nothing(const ModelSetup& s, int32_t i) {
  return i == s.aggregate_row && s.aggregate_weight == 0.0;
}

// With aggregation (er.aggregation.fraction above 0) the table has one more row after the
// classes, the aggregates', weighted with what each aggregating class gives; the mass divisor
// stays the classes' own, so the erupted mass is unchanged.
// Builds the set-up of `er` with its selected plume model (a row of PLUME_MODELS, as the
// configuration check ensures) over the wind levels `wind` (level 0 at the vent, col_steps
// more above it); the beta model's NaN reports go to `reports`.
// Returns STATUS_FAILED, with the message on the set-up's log stream and whatever `reports`
// holds back sent on first, when the table cannot be allocated.
Status build_setup(ModelSetup& s, const Eruption& er, const WindLevel* wind, TextSink& reports);
// The same with the plume density given.
Status build_setup_with_density(ModelSetup& s, const Eruption& er, PlumeDensity density,
                                const WindLevel* wind, TextSink& reports);

// Allocates, here on the calling thread, the block of a table of er's classes and steps with the
// aggregates' row, which every later set-up of those classes and steps keeps whatever its
// aggregated fraction: for set-ups made on other threads when the fraction varies from one to
// the next. The set-up's numbers are left as they were. Returns STATUS_FAILED, with the message
// on the set-up's log, when the block cannot be had.
Status reserve_aggregates_row(ModelSetup& s, const Eruption& er);

// Cells of the table below which its rows are filled on the caller alone: some 20 us of work at
// about 85 ns a cell, little more than a helper asleep takes to wake (with helpers awake, 120
// cells took 6 us over 15 threads against 11 us on one).
constexpr int64_t SETUP_PARALLEL_MIN_CELLS = 256;

// Threads a set-up may fill the rows of its table on: each row is filled by one thread exactly
// as on the caller alone, the class weights, the mass divisor and the aggregates' weight are
// summed on the caller in class order, and the table is allocated on the caller. A plume
// density's per-cell calls must then read nothing they or another row's calls write (true of
// every model of PLUME_MODELS). When any row's cells make the density report, every row is
// filled again on the caller alone, so that the reports come as that fill writes them.
struct SetupThreads {
  LentThreads* lent = nullptr;  // none: the caller alone
  int64_t parallel_min_cells = SETUP_PARALLEL_MIN_CELLS;  // 0: every size over the lent threads
};
Status build_setup(ModelSetup& s, const Eruption& er, const WindLevel* wind, TextSink& reports,
                   const SetupThreads& threads);
Status build_setup_with_density(ModelSetup& s, const Eruption& er, PlumeDensity density,
                                const WindLevel* wind, TextSink& reports,
                                const SetupThreads& threads);
