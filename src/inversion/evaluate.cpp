#include "inversion/evaluate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "inversion/progress.hpp"
#include "model/deposit.hpp"
#include "model/grain.hpp"
#include "model/plume.hpp"
#include "model/table.hpp"

bool use_reference_evaluation = false;

double evaluate_reference(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts) {
  for (int32_t i = 0; i < num_pts; i++) {
    set_eruption_values(er, wind);
    tephra_calc(er, pts[i], wind);
  }
  return calculate_rmse(pts, num_pts);
}

// What every cell lays down at a point, less the point's own offset from the vent: the
// Gaussian's direction, centre distance, spread and normalising factor.
struct CellShape {
  std::vector<double> cos_dir, sin_dir, centre, spread, factor;
  void resize(size_t n) {
    cos_dir.resize(n);
    sin_dir.resize(n);
    centre.resize(n);
    spread.resize(n);
    factor.resize(n);
  }
};

// Fills the shapes of class i's cells for particles that reach the vent elevation with the
// drift (h_north, h_east) and after t0 seconds below it, as the deposit computation does.
static void shape_class(const Eruption& er, int32_t i, double t0, double h_north, double h_east,
                        CellShape& shape) {
  const TableCell* row = T[i];
  size_t base = (size_t)i * (size_t)COL_STEPS;
  for (int32_t j = 0; j < COL_STEPS; j++) {
    const TableCell& cell = row[j];
    double tt = t0 + cell.total_fall_time;
    double a_north = (h_north + cell.drift_north) / tt;
    double a_east = (h_east + cell.drift_east) / tt;
    double theta, v;
    drift_direction(a_north, a_east, &theta, &v);
    double w;
    if (tt >= er.fall_time_threshold)
      w = pow(tt + cell.eddy_time_offset, 2.5) * SCALED_EDDY_CONST;
    else
      w = (4.0 * er.diffusion_coefficient) * (cell.linear_time_offset + tt);
    double s, c;
    sincos(theta, &s, &c);
    shape.cos_dir[base + j] = c;
    shape.sin_dir[base + j] = s;
    shape.centre[base + j] = tt * v;
    shape.spread[base + j] = w;
    shape.factor[base + j] = cell.mass / (3.141592654 * w);
  }
}

// exp of anything below this is +0: the result lies far under the smallest subnormal, so the
// call can be left out without changing a bit.
static const double EXP_UNDERFLOW = -750.0;

// Sums the cells' Gaussians at one point, in class order and step order. The exponents of a
// row are formed first, all together, then summed with one exp each.
static void deposit_from_shapes(const Eruption& er, Point& p, const CellShape& shape) {
  static thread_local std::vector<double> exponent;
  const int32_t classes = PART_STEPS, steps = COL_STEPS;
  exponent.resize((size_t)steps);
  double* q = exponent.data();
  const double d_north = p.northing - er.vent_northing;
  const double d_east = p.easting - er.vent_easting;
  double total = 0.0;
  for (int32_t i = 0; i < classes; i++) {
    size_t base = (size_t)i * (size_t)steps;
    const double* cos_dir = shape.cos_dir.data() + base;
    const double* sin_dir = shape.sin_dir.data() + base;
    const double* centre = shape.centre.data() + base;
    const double* spread = shape.spread.data() + base;
    const double* factor = shape.factor.data() + base;
#pragma omp simd
    for (int32_t j = 0; j < steps; j++) {
      double c = cos_dir[j], s = sin_dir[j];
      double along = (d_north * c + d_east * s) - centre[j];
      double cross = c * d_east - s * d_north;
      q[j] = -(along * along + cross * cross) / spread[j];
    }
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

// Wind below the vent at a point's elevation, split into its north and east components.
static void wind_components(const Eruption& er, double elevation, const WindLevel* wind,
                            double* v_north, double* v_east) {
  double k = wind_below_vent(elevation, wind[0].wind_speed, er.vent_elevation);
  double sin_dir, cos_dir;
  sincos(wind[0].wind_direction, &sin_dir, &cos_dir);
  *v_north = cos_dir * k;
  *v_east = k * sin_dir;
}

// The shapes of every cell for particles that fall below the vent down to `elevation`.
static void shape_below_vent(const Eruption& er, double elevation, const WindLevel* wind,
                             CellShape& shape) {
  double drop = er.vent_elevation - elevation;
  double v_north, v_east;
  wind_components(er, elevation, wind, &v_north, &v_east);
  for (int32_t i = 0; i < PART_STEPS; i++) {
    double t0 = part_fall_time(er.vent_elevation, drop, T[i][0].diameter, T[i][0].density);
    shape_class(er, i, t0, v_north * t0, v_east * t0, shape);
  }
}

// How a point is computed: from the shapes shared by all points at or above the vent, from
// shapes shared with the points below the vent at the same elevation, or on its own.
enum PointKind { SHARED_ABOVE, BELOW_VENT, ON_ITS_OWN };

static PointKind point_kind(const Eruption& er, const Point& p, const WindLevel* wind) {
  double drop = er.vent_elevation - p.elevation;
  if (drop > 0.0) return BELOW_VENT;
  // Above the vent t0 is 0 and the drift below the vent is v * 0, a zero of either sign as
  // long as v is finite; a zero's sign does not change any sum with a table drift, nor which
  // way a zero drift component is read.
  double v_north, v_east;
  wind_components(er, p.elevation, wind, &v_north, &v_east);
  return std::isfinite(v_north) && std::isfinite(v_east) ? SHARED_ABOVE : ON_ITS_OWN;
}

static uint64_t bits_of(double x) {
  uint64_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

static void replay_reports(const std::string& reports, int32_t times) {
  if (reports.empty()) return;
  progress_erase();
  for (int32_t i = 0; i < times; i++) fputs(reports.c_str(), stderr);
}

// One unit of the parallel work: a point at or above the vent, evaluated on its own or from the
// shared shapes, or every point below the vent at one elevation. `first` and `count` give the
// point itself (count 1), or the group's members in `group_members`, in file order.
struct Job {
  PointKind kind;
  int32_t first;
  int32_t count;
};

int64_t parallel_min_work = 32768;

double evaluate_fast(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts) {
  if (num_pts < 1) return calculate_rmse(pts, num_pts);

  // One set-up serves every point; what it reports is written once per point, as if it had
  // run before each of them.
  std::string reports;
  plume_report_capture = &reports;
  set_eruption_values(er, wind);
  plume_report_capture = nullptr;
  replay_reports(reports, num_pts);

  if (PART_STEPS <= 0 || COL_STEPS <= 0) {
    for (int32_t i = 0; i < num_pts; i++) tephra_calc(er, pts[i], wind);
    return calculate_rmse(pts, num_pts);
  }

  // Groups below the vent come first: each costs a whole set of shapes, so the threads that
  // take them early leave the cheap points at or above the vent to balance the end.
  static std::vector<PointKind> kinds;
  static std::vector<Job> jobs;
  static std::vector<int32_t> group_members;
  static std::vector<std::pair<uint64_t, int32_t>> below;  // elevation's bits, point
  kinds.resize((size_t)num_pts);
  jobs.clear();
  group_members.clear();
  below.clear();
  bool any_above = false;
  for (int32_t i = 0; i < num_pts; i++) {
    kinds[i] = point_kind(er, pts[i], wind);
    if (kinds[i] == BELOW_VENT) below.push_back({bits_of(pts[i].elevation), i});
    if (kinds[i] == SHARED_ABOVE) any_above = true;
  }
  std::sort(below.begin(), below.end());
  for (size_t k = 0; k < below.size(); k++) {
    if (k == 0 || below[k].first != below[k - 1].first)
      jobs.push_back({BELOW_VENT, (int32_t)group_members.size(), 0});
    group_members.push_back(below[k].second);
    jobs.back().count++;
  }
  for (int32_t i = 0; i < num_pts; i++)
    if (kinds[i] != BELOW_VENT) jobs.push_back({kinds[i], i, 1});

  size_t cells = (size_t)PART_STEPS * (size_t)COL_STEPS;
  static CellShape above;
  if (any_above) above.resize(cells);
  int32_t num_jobs = (int32_t)jobs.size();
  [[maybe_unused]] bool in_parallel = (int64_t)cells * num_pts >= parallel_min_work;

#pragma omp parallel if (in_parallel)
  {
    if (any_above) {
#pragma omp for schedule(static)
      for (int32_t i = 0; i < PART_STEPS; i++) shape_class(er, i, 0.0, 0.0, 0.0, above);
    }
#pragma omp for schedule(dynamic, 1)
    for (int32_t k = 0; k < num_jobs; k++) {
      const Job& job = jobs[k];
      if (job.kind == SHARED_ABOVE) {
        deposit_from_shapes(er, pts[job.first], above);
      } else if (job.kind == ON_ITS_OWN) {
        tephra_calc(er, pts[job.first], wind);
      } else {
        static thread_local CellShape shapes_below;
        shapes_below.resize(cells);
        const int32_t* members = group_members.data() + job.first;
        shape_below_vent(er, pts[members[0]].elevation, wind, shapes_below);
        for (int32_t m = 0; m < job.count; m++)
          deposit_from_shapes(er, pts[members[m]], shapes_below);
      }
    }
  }
  return calculate_rmse(pts, num_pts);
}
