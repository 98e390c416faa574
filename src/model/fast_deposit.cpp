#include "model/fast_deposit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <omp.h>

#include "model/deposit.hpp"
#include "model/grain.hpp"

void CellShapes::resize(size_t n) {
  cos_dir.resize(n);
  sin_dir.resize(n);
  centre.resize(n);
  spread.resize(n);
  factor.resize(n);
}

// Fills the shapes of class i's cells for particles that reach the vent elevation with the
// drift (h_north, h_east) and after t0 seconds below it, as the deposit computation does.
static void shape_class(const ModelSetup& s, const Eruption& er, int32_t i, double t0,
                        double h_north, double h_east, CellShapes& shape) {
  const TableCell* row = s.row(i);
  size_t base = (size_t)i * (size_t)s.col_steps;
  for (int32_t j = 0; j < s.col_steps; j++) {
    const TableCell& cell = row[j];
    CellGaussian g = cell_gaussian(er, s, cell, t0, h_north, h_east);
    shape.cos_dir[base + j] = g.cos_dir;
    shape.sin_dir[base + j] = g.sin_dir;
    shape.centre[base + j] = g.centre;
    shape.spread[base + j] = g.spread;
    shape.factor[base + j] = gaussian_peak(cell.mass, g.spread);
  }
}

// The shapes of class i for points at or above the vent: t0 is 0 there, and so is the drift
// below the vent (point_kind says when a zero serves).
static void shape_above_vent(const ModelSetup& s, const Eruption& er, int32_t i,
                             CellShapes& shape) {
  shape_class(s, er, i, 0.0, 0.0, 0.0, shape);
}

// A set-up with no cells leaves every point to deposit_at_point.
static bool has_cells(const ModelSetup& s) { return s.rows > 0 && s.col_steps > 0; }

// Whether `work` (cells times points) is worth waking the other threads for; a thread's scratch
// is then ready for every thread of the team.
static bool ready_team(DepositScratch& w, int64_t work) {
  bool in_parallel = work >= w.parallel_min_work;
  size_t team = in_parallel ? (size_t)omp_get_max_threads() : 1;
  if (w.threads.size() < team) w.threads.resize(team);
  return in_parallel;
}

// Sums the cells' Gaussians at one point, in class order and step order. The exponents of a
// row are formed first, all together, then summed with one exp each.
static void deposit_from_shapes(const ModelSetup& s, const Eruption& er, Point& p,
                                const CellShapes& shape, std::vector<double>& exponent) {
  const int32_t rows = s.rows, steps = s.col_steps;
  exponent.resize((size_t)steps);
  double* q = exponent.data();
  const double d_north = p.northing - er.vent_northing;
  const double d_east = p.easting - er.vent_easting;
  double total = 0.0;
  for (int32_t i = 0; i < rows; i++) {
    if (row_adds_nothing(s, i)) {
      p.class_mass[i] = 0.0;
      continue;
    }
    size_t base = (size_t)i * (size_t)steps;
    const double* cos_dir = shape.cos_dir.data() + base;
    const double* sin_dir = shape.sin_dir.data() + base;
    const double* centre = shape.centre.data() + base;
    const double* spread = shape.spread.data() + base;
    const double* factor = shape.factor.data() + base;
#pragma omp simd
    for (int32_t j = 0; j < steps; j++)
      q[j] = gaussian_exponent(cos_dir[j], sin_dir[j], centre[j], spread[j], d_north, d_east);
    double class_total = 0.0;
    for (int32_t j = 0; j < steps; j++) {
      double m = factor[j] * (q[j] < EXP_UNDERFLOW ? 0.0 : exp(q[j]));
      total = total + m;
      class_total = class_total + m;
    }
    p.class_mass[i] = class_total;
  }
  p.calculated_mass = total;
}

// The shapes of every cell for particles that fall below the vent down to `elevation`.
static void shape_below_vent(const ModelSetup& s, const Eruption& er, double elevation,
                             const WindLevel* wind, CellShapes& shape) {
  double drop = er.vent_elevation - elevation;
  double v_north, v_east;
  vent_wind_components(er, elevation, wind[0], &v_north, &v_east);
  for (int32_t i = 0; i < s.rows; i++) {
    const TableCell* row = s.row(i);
    double t0 = part_fall_time(er.vent_elevation, drop, row[0].diameter, row[0].density);
    shape_class(s, er, i, t0, v_north * t0, v_east * t0, shape);
  }
}

static PointKind point_kind(const Eruption& er, const Point& p, const WindLevel* wind) {
  double drop = er.vent_elevation - p.elevation;
  if (drop > 0.0) return BELOW_VENT;
  // Above the vent t0 is 0 and the drift below the vent is v * 0, a zero of either sign as
  // long as v is finite; a zero's sign does not change any sum with a table drift, nor which
  // way a zero drift component is read.
  double v_north, v_east;
  vent_wind_components(er, p.elevation, wind[0], &v_north, &v_east);
  return std::isfinite(v_north) && std::isfinite(v_east) ? SHARED_ABOVE : ON_ITS_OWN;
}

static uint64_t bits_of(double x) {
  uint64_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

// Orders the work: groups below the vent come first, since each costs a whole set of shapes,
// so the threads that take them early leave the cheap points at or above the vent to balance
// the end. Returns whether any point uses the shapes shared above the vent.
static bool plan_jobs(const Eruption& er, const Point* pts, int32_t num_pts,
                      const WindLevel* wind, DepositScratch& w) {
  w.kinds.resize((size_t)num_pts);
  w.jobs.clear();
  w.group_members.clear();
  w.below.clear();
  bool any_above = false;
  for (int32_t i = 0; i < num_pts; i++) {
    w.kinds[i] = point_kind(er, pts[i], wind);
    if (w.kinds[i] == BELOW_VENT) w.below.push_back({bits_of(pts[i].elevation), i});
    if (w.kinds[i] == SHARED_ABOVE) any_above = true;
  }
  std::sort(w.below.begin(), w.below.end());
  for (size_t k = 0; k < w.below.size(); k++) {
    if (k == 0 || w.below[k].first != w.below[k - 1].first)
      w.jobs.push_back({BELOW_VENT, (int32_t)w.group_members.size(), 0});
    w.group_members.push_back(w.below[k].second);
    w.jobs.back().count++;
  }
  for (int32_t i = 0; i < num_pts; i++)
    if (w.kinds[i] != BELOW_VENT) w.jobs.push_back({w.kinds[i], i, 1});
  return any_above;
}

// One job of the point loop, on the scratch of the thread that runs it.
static void run_job(const ModelSetup& s, const Eruption& er, Point* pts, const WindLevel* wind,
                    DepositScratch& w, size_t cells, const DepositJob& job, ThreadScratch& mine) {
  if (job.kind == SHARED_ABOVE) {
    deposit_from_shapes(s, er, pts[job.first], w.above, mine.exponent);
  } else if (job.kind == ON_ITS_OWN) {
    deposit_at_point(s, er, pts[job.first], wind);
  } else {
    mine.below.resize(cells);
    const int32_t* members = w.group_members.data() + job.first;
    shape_below_vent(s, er, pts[members[0]].elevation, wind, mine.below);
    for (int32_t m = 0; m < job.count; m++)
      deposit_from_shapes(s, er, pts[members[m]], mine.below, mine.exponent);
  }
}

namespace {
// What the loops on lent threads share.
struct LentWork {
  const ModelSetup& s;
  const Eruption& er;
  Point* pts;
  const WindLevel* wind;
  DepositScratch& w;
  size_t cells;
};
}  // namespace

static void shape_shared_class(void* context, int32_t i, int) {
  LentWork& c = *(LentWork*)context;
  shape_above_vent(c.s, c.er, i, c.w.above);
}

static void run_lent_job(void* context, int32_t k, int thread) {
  LentWork& c = *(LentWork*)context;
  run_job(c.s, c.er, c.pts, c.wind, c.w, c.cells, c.w.jobs[k], c.w.threads[(size_t)thread]);
}

void deposit_at_points(const ModelSetup& s, const Eruption& er, Point* pts, int32_t num_pts,
                       const WindLevel* wind, DepositScratch& w) {
  if (num_pts < 1) return;
  if (!has_cells(s)) {
    for (int32_t i = 0; i < num_pts; i++) deposit_at_point(s, er, pts[i], wind);
    return;
  }

  bool any_above = plan_jobs(er, pts, num_pts, wind, w);
  size_t cells = (size_t)s.rows * (size_t)s.col_steps;
  if (any_above) w.above.resize(cells);
  int32_t num_jobs = (int32_t)w.jobs.size();
  const int64_t work = (int64_t)cells * num_pts;
  if (w.lent != nullptr) {
    int threads = work >= w.parallel_min_work ? std::max(w.lent->available(), 1) : 1;
    if (w.threads.size() < (size_t)threads) w.threads.resize((size_t)threads);
    LentWork lent_work{s, er, pts, wind, w, cells};
    if (any_above) w.lent->run(s.rows, threads, shape_shared_class, &lent_work);
    w.lent->run(num_jobs, threads, run_lent_job, &lent_work);
    return;
  }
  bool in_parallel = ready_team(w, work);

#pragma omp parallel if (in_parallel)
  {
    ThreadScratch& mine = w.threads[(size_t)omp_get_thread_num()];
    if (any_above) {
#pragma omp for schedule(static)
      for (int32_t i = 0; i < s.rows; i++) shape_above_vent(s, er, i, w.above);
    }
#pragma omp for schedule(dynamic, 1)
    for (int32_t k = 0; k < num_jobs; k++) run_job(s, er, pts, wind, w, cells, w.jobs[k], mine);
  }
}

PointKind grid_shapes(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                      const WindLevel* wind, CellShapes& shapes) {
  Point node{};
  node.elevation = grid.elevation;
  node.easting = grid.west;
  node.northing = grid.south;
  const PointKind kind = has_cells(s) ? point_kind(er, node, wind) : ON_ITS_OWN;
  const size_t cells = (size_t)s.rows * (size_t)s.col_steps;
  // One elevation: the shapes above the vent, or those of the grid's elevation below it, serve
  // every node.
  if (kind == SHARED_ABOVE) {
    shapes.resize(cells);
    for (int32_t i = 0; i < s.rows; i++) shape_above_vent(s, er, i, shapes);
  } else if (kind == BELOW_VENT) {
    shapes.resize(cells);
    shape_below_vent(s, er, grid.elevation, wind, shapes);
  }
  return kind;
}

void deposit_on_grid_direct(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                            const WindLevel* wind, double* loads, DepositScratch& w) {
  if (grid.ncols < 1 || grid.nrows < 1) return;
  CellShapes& shapes = w.above;
  const PointKind kind = grid_shapes(s, er, grid, wind, shapes);
  const size_t cells = (size_t)s.rows * (size_t)s.col_steps;
  Point node{};
  node.elevation = grid.elevation;
  const int64_t nodes = (int64_t)grid.ncols * grid.nrows;
  bool in_parallel = ready_team(w, (int64_t)cells * nodes);
#pragma omp parallel if (in_parallel) firstprivate(node)
  {
    ThreadScratch& mine = w.threads[(size_t)omp_get_thread_num()];
    // Rows far from the deposit cost less (an exp far below the smallest double is left out):
    // rows are handed out one at a time.
#pragma omp for schedule(dynamic, 1)
    for (int32_t j = 0; j < grid.nrows; j++) {
      node.northing = grid.south + (double)j * grid.spacing;
      double* row = loads + (size_t)j * (size_t)grid.ncols;
      for (int32_t i = 0; i < grid.ncols; i++) {
        node.easting = grid.west + (double)i * grid.spacing;
        if (kind == ON_ITS_OWN)
          deposit_at_point(s, er, node, wind);
        else
          deposit_from_shapes(s, er, node, shapes, mine.exponent);
        row[i] = node.calculated_mass;
      }
    }
  }
}
