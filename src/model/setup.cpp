#include "model/setup.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "model/aggregate_rules.hpp"
#include "model/plume.hpp"

ModelSetup::~ModelSetup() { vulmar_release(table); }

static void assign_constants(ModelSetup& s, const Eruption& er, TextSink& reports) {
  s.classes = er.part_steps;
  s.aggregate_row = forms_aggregates(er) ? er.part_steps : -1;
  s.rows = forms_aggregates(er) ? er.part_steps + 1 : er.part_steps;
  s.col_steps = er.col_steps;
  s.plume.beta_x_sqrt_two_pi = 2.5066282747946493 * er.column_beta;
  s.plume.two_beta_sqrd = (2.0 * er.column_beta) * er.column_beta;
  s.grain = grain_size_constants(er.std_grainsize);
  s.scaled_eddy_const = (8.0 * er.eddy_const) / 5.0;  // the eddy law's (8/5) C
  s.plume.threshold = er.plume_ratio;
  s.plume.col_steps = er.col_steps;
  s.plume.reports = &reports;
}

// Reports a failed table allocation, after the reports held back for replay, which would have
// been written before it. Row -1 is the array of rows itself.
static Status table_alloc_failed(const ModelSetup& s, TextSink& reports, int32_t row) {
  const int err = errno;
  reports.flush();
  FILE* log = s.log != nullptr ? s.log : stderr;
  errno = err;
  if (row < 0) return refuse_allocation(log, "Integration Table");
  return refuse_allocation(log, "Integration Table[%d]", row);
}

// A zero-filled table of `rows` rows of col_steps cells; the block of the last set-up is
// kept when its rows have that length and there are at least as many, since every cell that the
// set-up reads it also writes (a table without the aggregates' row fits in one with it).
static Status make_table(ModelSetup& s, TextSink& reports) {
  if (s.rows < 0) {  // a block of a negative count of rows cannot be had
    errno = ENOMEM;
    return table_alloc_failed(s, reports, -1);
  }
  if (s.table_rows >= (size_t)s.rows && s.row_stride == s.col_steps &&
      (s.table != nullptr || s.col_steps == 0))
    return STATUS_OK;
  vulmar_release(s.table);
  s.table = nullptr;
  s.table_rows = 0;
  s.row_stride = 0;
  if (s.rows == 0) return STATUS_OK;
  size_t row_bytes = block_bytes(s.col_steps, sizeof(TableCell));
  size_t bytes = row_bytes == (size_t)-1 || row_bytes == 0 ? row_bytes
                                                          : block_bytes(s.rows, row_bytes);
  if (bytes != 0) {  // else rows without cells
    s.table = (TableCell*)vulmar_alloc(bytes);
    if (s.table == nullptr) return table_alloc_failed(s, reports, 0);
  }
  s.row_stride = s.col_steps;
  s.table_rows = (size_t)s.rows;
  return STATUS_OK;
}

Status reserve_aggregates_row(ModelSetup& s, const Eruption& er) {
  DiscardedText quiet;
  const int32_t rows = s.rows, cells = s.col_steps;
  s.rows = er.part_steps + 1;
  s.col_steps = er.col_steps;
  const Status made = make_table(s, quiet);
  s.rows = rows;
  s.col_steps = cells;
  return made;
}

Status build_setup(ModelSetup& s, const Eruption& er, const WindLevel* wind, TextSink& reports) {
  return build_setup(s, er, wind, reports, SetupThreads{});
}

Status build_setup(ModelSetup& s, const Eruption& er, const WindLevel* wind, TextSink& reports,
                   const SetupThreads& threads) {
  const PlumeModel* model = find_plume_model(PLUME_MODELS, er.plume_model);
  return build_setup_with_density(s, er, model->density, wind, reports, threads);
}

Status build_setup_with_density(ModelSetup& s, const Eruption& er, PlumeDensity density,
                                const WindLevel* wind, TextSink& reports) {
  return build_setup_with_density(s, er, density, wind, reports, SetupThreads{});
}

namespace {
// What a row's cells are computed from, the same for a class and for the aggregates.
struct RowSource {
  double diameter;
  double density;
  double weight;
};

// The column geometry every row shares.
struct ColumnSteps {
  double section_height;
  double step;
  double normaliser;
  double mass_divisor;
};
}  // namespace

// A cell starts its fall already spread, as wide as a column is at its release height h above
// the vent: its time offset is the time each diffusion law takes to reach the spread
// w0 = 0.0128 h^2 (w is twice the variance: a standard deviation of 0.08 h).
//   linear law w = 4 K t:          t_lin = w0 / (4 K) = 0.0032 h^2 / K
//   eddy law w = (8/5) C t^(5/2):  t_eddy = (0.2 h^2)^(2/5), where the law reaches 0.32 C h^2,
//                                  which is w0 with the eddy constant C (EDDY_CONST) at 0.04
constexpr double LINEAR_OFFSET_PER_HEIGHT_SQUARED = 0.0032;  // t_lin K / h^2
constexpr double EDDY_OFFSET_PER_HEIGHT_SQUARED = 0.2;       // t_eddy^(5/2) / h^2
constexpr double EDDY_OFFSET_POWER = 0.4;                     // 2/5, the inverse of the law's 5/2

// Fills one row of the table: the fall through each layer of the column, the diffusion offsets,
// the drift in the wind of each level and the mass released at each step.
static void fill_row(PlumeConstants& plume, int32_t steps, const Eruption& er,
                     PlumeDensity density, const WindLevel* wind, TableCell* row,
                     const RowSource& src, const ColumnSteps& c) {
  row[0].density = src.density;
  row[0].diameter = src.diameter;
  const double weight = src.weight;
  const double section_height = c.section_height, step = c.step;

  double z = er.vent_elevation;
  double x = 0.0;
  double fall_time_sum = 0.0;
  double north_sum = 0.0;
  double east_sum = 0.0;
  for (int32_t j = 0; j < steps; j++) {
    TableCell& cell = row[j];
    x = x + step;
    z = z + section_height;

    // The fall through this step's layer, at its top's air density.
    double t = part_fall_time(z, section_height, row[0].diameter, row[0].density);
    cell.fall_time = t;

    double h = z - er.vent_elevation;
    cell.eddy_time_offset = pow((EDDY_OFFSET_PER_HEIGHT_SQUARED * h) * h, EDDY_OFFSET_POWER);
    cell.linear_time_offset =
        ((h * h) * LINEAR_OFFSET_PER_HEIGHT_SQUARED) / er.diffusion_coefficient;

    double speed = wind[j + 1].wind_speed;
    double sin_dir, cos_dir;
    sincos(wind[j + 1].wind_direction, &sin_dir, &cos_dir);
    // From the release height down to the vent: the time of every layer below and this one,
    // and the drift t v (cos, sin) of the wind at each (direction from north towards east).
    fall_time_sum = fall_time_sum + t;
    north_sum = north_sum + (t * speed) * cos_dir;
    east_sum = east_sum + (t * speed) * sin_dir;
    cell.total_fall_time = fall_time_sum;
    cell.drift_north = north_sum;
    cell.drift_east = east_sum;

    double x_pdf = x <= 0.0 ? x + 0.001 : (x >= 1.0 ? x - 0.001 : x);
    double p = density(plume, x_pdf, step, er.alpha, er.beta, c.normaliser);
    // M (w_i / sum of w) (p / normaliser): the class's share of the erupted mass, released as
    // the plume model shares it among the steps.
    cell.mass = ((p * er.eruption_mass) * weight) / c.mass_divisor;
    cell.release_height = z;
  }
}

namespace {
// A row's reports while rows are filled side by side: only whether there were any.
struct ReportSeen final : TextSink {
  void write(const char*) override { seen = true; }
  bool seen = false;
};

// What the rows filled side by side share; sources[i] is row i's.
struct RowFill {
  const ModelSetup& s;
  const Eruption& er;
  PlumeDensity density;
  const WindLevel* wind;
  const RowSource* sources;
  const ColumnSteps& column;
  TableCell* table;
  std::atomic<bool> reported{false};
};
}  // namespace

// Row i on whichever thread takes it, with a copy of the plume constants of its own whose
// reports are only noted.
static void fill_lent_row(void* context, int32_t i, int) {
  RowFill& f = *(RowFill*)context;
  ReportSeen seen;
  PlumeConstants plume = f.s.plume;
  plume.reports = &seen;
  TableCell* row = f.table + (size_t)i * (size_t)f.s.row_stride;
  fill_row(plume, f.s.col_steps, f.er, f.density, f.wind, row, f.sources[i], f.column);
  if (seen.seen) f.reported.store(true, std::memory_order_relaxed);
}

// The threads the rows of `s` are filled on: more than one only when they are lent, there are
// rows enough for the table to hold them, and cells enough to be worth waking them.
static int row_threads(const ModelSetup& s, const SetupThreads& threads) {
  if (threads.lent == nullptr || s.rows < 2 || s.rows > MAX_TABLE_ROWS ||
      s.col_steps < 1)
    return 1;
  if ((int64_t)s.rows * s.col_steps < threads.parallel_min_cells) return 1;
  return std::max(threads.lent->available(), 1);
}

// What each row of the table is computed from, in row order: the classes, their weights less
// what they give the aggregates, then the aggregates' row when they form.
static void row_sources(const ModelSetup& s, const Eruption& er, double class_width,
                        RowSource* sources) {
  const Aggregation& agg = er.aggregation;
  double phi = er.max_grainsize;
  for (int32_t i = 0; i < s.classes; i++, phi = phi + class_width) {
    double weight = pdf_grainsize(s.grain, er.median_grainsize, phi, class_width);
    if (s.aggregate_row >= 0 && class_aggregates(agg, phi)) weight = weight * (1.0 - agg.fraction);
    sources[i] = RowSource{phi2m(phi), particle_density(phi, er.lithic_density, er.pumice_density),
                           weight};
  }
  // The aggregates fall as one more class would, of their own size and density, as given.
  if (s.aggregate_row >= 0)
    sources[s.aggregate_row] = RowSource{phi2m(agg.phi), agg.density, s.aggregate_weight};
}

// Fills every row over the lent threads. Returns false when a row's density reported: the rows
// must then be filled again on the caller alone.
static bool fill_rows_lent(ModelSetup& s, const Eruption& er, PlumeDensity density,
                           const WindLevel* wind, const ColumnSteps& column,
                           const RowSource* sources, LentThreads& lent, int threads) {
  RowFill fill{s, er, density, wind, sources, column, s.table};
  lent.run(s.rows, threads, fill_lent_row, &fill);
  return !fill.reported.load(std::memory_order_relaxed);
}

Status build_setup_with_density(ModelSetup& s, const Eruption& er, PlumeDensity density,
                                const WindLevel* wind, TextSink& reports,
                                const SetupThreads& threads) {
  assign_constants(s, er, reports);
  const int32_t classes = s.classes, steps = s.col_steps;
  const Aggregation& agg = er.aggregation;

  // Classes from MAX_GRAINSIZE a class width apart; steps of the column from the vent to the
  // plume height, x the height above the vent over the column's, in steps of `step`.
  double class_width = (er.min_grainsize - er.max_grainsize) / (double)classes;
  double column_height = er.plume_height - er.vent_elevation;
  double section_height = column_height / (double)steps;
  double step = section_height / column_height;

  double normaliser = density(s.plume, 0.0, step, er.alpha, er.beta, 0.0);

  double grain_sum = 0.0;
  double aggregate_weight = 0.0;
  double phi = er.max_grainsize;
  for (int32_t i = 0; i < classes; i++) {
    double w = pdf_grainsize(s.grain, er.median_grainsize, phi, class_width);
    grain_sum = grain_sum + w;
    if (s.aggregate_row >= 0 && i < MAX_PART_STEPS) {
      s.aggregate_share[i] = class_aggregates(agg, phi) ? agg.fraction * w : 0.0;
      if (class_aggregates(agg, phi)) aggregate_weight = aggregate_weight + s.aggregate_share[i];
    }
    phi = phi + class_width;
  }
  double mass_divisor = grain_sum * normaliser;
  s.class_weight_sum = grain_sum;
  s.aggregate_weight = aggregate_weight;

  if (make_table(s, reports) != STATUS_OK) return STATUS_FAILED;

  // A row has cells only for col_steps of 1 or more; the class values live in its first cell.
  if (steps <= 0) return STATUS_OK;
  const ColumnSteps column{section_height, step, normaliser, mass_divisor};
  RowSource sources[MAX_TABLE_ROWS];
  row_sources(s, er, class_width, sources);
  const int lent_threads = row_threads(s, threads);
  if (lent_threads > 1 &&
      fill_rows_lent(s, er, density, wind, column, sources, *threads.lent, lent_threads))
    return STATUS_OK;
  for (int32_t i = 0; i < s.rows; i++)
    fill_row(s.plume, steps, er, density, wind, s.row(i), sources[i], column);
  return STATUS_OK;
}
