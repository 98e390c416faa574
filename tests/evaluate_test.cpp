// The fast evaluation against the straightforward one (a set-up before every point, then the
// point's deposit): every computed number, the misfit, the integration table left behind and
// every line written to standard error must be the same, bit for bit, with any thread count.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "inversion/evaluate.hpp"
#include "model/alloc.hpp"
#include "model/plume.hpp"
#include "model/table.hpp"
#include "vulmar.hpp"

namespace {

const double DEG = 3.141592653589793 / 180.0;

uint64_t bits(double x) {
  uint64_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

enum WindKind { PROFILE, CALM, DUE_NORTH };

struct Scenario {
  const char* name;
  int plume_model;  // 0 uniform, 1 log-normal, 2 beta
  double alpha, beta, column_beta, plume_ratio;
  double vent_elevation, plume_height;
  double max_grainsize, min_grainsize;
  int32_t part_steps, col_steps;
  double fall_time_threshold;  // negative: one cell's own fall time from the vent down
  WindKind wind;
  std::vector<double> heights;  // point elevations, relative to the vent
  bool reports;                 // the beta model reports NaNs
};

// Above, at and below the vent; several points share an elevation, below the vent too.
const std::vector<double> MIXED = {600.0, 0.0,    -50.0, -50.0, 600.0, -300.0, -50.0, 35.0,
                                   -700.0, -300.0, 0.0,  -120.0, -50.0, -700.0, 1200.0, -1.0};

const Scenario SCENARIOS[] = {
    {"beta_mixed_heights", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 9, 16, 350.0,
     PROFILE, MIXED, false},
    {"uniform_with_threshold", 0, 3.0, 2.0, 0.0, 0.35, 1200.0, 8000.0, -3.0, 4.0, 7, 12, 300.0,
     PROFILE, MIXED, false},
    {"log_normal", 1, 3.0, 2.0, 0.8, 0.0, 900.0, 9000.0, -2.0, 6.0, 8, 15, 400.0, PROFILE, MIXED,
     false},
    {"no_wind_at_any_level", 2, 2.5, 2.0, 0.0, 0.0, 1000.0, 6000.0, -3.0, 4.0, 6, 10, 250.0, CALM,
     MIXED, false},
    {"wind_due_north", 2, 2.5, 2.0, 0.0, 0.0, 1000.0, 6000.0, -3.0, 4.0, 6, 10, 250.0, DUE_NORTH,
     MIXED, false},
    // Classes at phi -2, 1 and 4 settle in the turbulent, intermediate and laminar regimes.
    {"every_settling_regime", 2, 3.0, 2.0, 0.0, 0.0, 1000.0, 7000.0, -2.0, 5.0, 7, 14, 300.0,
     PROFILE, MIXED, false},
    {"fall_time_equal_to_threshold", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 9, 16, -1.0,
     PROFILE, MIXED, false},
    {"linear_diffusion_only", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 9, 16, 1e12,
     PROFILE, MIXED, false},
    {"eddy_diffusion_only", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 9, 16, 0.0, PROFILE,
     MIXED, false},
    {"vent_at_sea_level", 2, 3.0, 2.0, 0.0, 0.0, 0.0, 6000.0, -3.0, 4.0, 6, 12, 300.0, PROFILE,
     {300.0, 0.0, -20.0, -20.0, 0.0, -250.0, 40.0}, false},
    {"distinct_heights_below_vent", 2, 3.0, 2.0, 0.0, 0.0, 2000.0, 7500.0, -4.0, 5.0, 9, 16,
     350.0, PROFILE, {-1.0, -7.5, -13.0, -400.0, -401.0, -900.0, -1500.0, -1999.0}, false},
    {"all_at_or_above_vent", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 9, 16, 350.0,
     PROFILE, {0.0, 10.0, 250.0, 0.0, 4000.0, 7.0}, false},
    {"point_without_elevation", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 5, 8, 350.0,
     PROFILE, {100.0, std::nan(""), -100.0, 0.0}, false},
    // pow(x, a) overflows and pow(1 - x, b) underflows at the lowest step: inf x 0, a NaN; the
    // normaliser is then 0 and every per-cell call is taken as a normalising call.
    {"beta_reports_nan", 2, -399.0, 8000.0, 0.0, 0.0, 1000.0, 6000.0, -2.0, 4.0, 4, 10, 300.0,
     PROFILE, {50.0, -200.0, -200.0, 0.0, -10.0}, true},
    // A column of no height: a NaN step, so the normaliser and every cell report.
    {"beta_column_of_no_height", 2, 2.0, 2.0, 0.0, 0.0, 1000.0, 1000.0, -2.0, 4.0, 3, 5, 300.0,
     PROFILE, {50.0, -200.0, 0.0}, true},
    {"no_points", 2, 3.0, 2.0, 0.0, 0.0, 1500.0, 7500.0, -4.0, 5.0, 9, 16, 350.0, PROFILE, {},
     false},
};

// What one evaluation leaves behind.
struct Outcome {
  double misfit;
  std::vector<Point> points;
  std::vector<TableCell> table;  // row after row
  double uniform_prob;
  std::string err;
};

// First difference between two outcomes, or "" when they agree bit for bit.
std::string difference(const Outcome& a, const Outcome& b) {
  if (bits(a.misfit) != bits(b.misfit)) return "misfit";
  if (a.points.size() != b.points.size()) return "point count";
  for (size_t k = 0; k < a.points.size(); k++) {
    if (bits(a.points[k].calculated_mass) != bits(b.points[k].calculated_mass))
      return "calculated_mass of point " + std::to_string(k);
    for (int32_t i = 0; i < PART_STEPS; i++)
      if (bits(a.points[k].class_mass[i]) != bits(b.points[k].class_mass[i]))
        return "class_mass[" + std::to_string(i) + "] of point " + std::to_string(k);
  }
  if (a.table.size() != b.table.size() ||
      (!a.table.empty() &&
       memcmp(a.table.data(), b.table.data(), a.table.size() * sizeof(TableCell)) != 0))
    return "integration table";
  if (bits(a.uniform_prob) != bits(b.uniform_prob)) return "uniform model's per-step value";
  if (a.err != b.err) return "standard error";
  return "";
}

// The inputs of one evaluation, built from a scenario; sets the run-wide counts.
struct Inputs {
  Eruption er;
  std::vector<WindLevel> wind;
  std::vector<Point> points;
};

Inputs build(const Scenario& s) {
  PART_STEPS = s.part_steps;
  COL_STEPS = s.col_steps;
  Inputs in;
  Eruption& er = in.er;
  er = Eruption{};
  er.plume_model = s.plume_model;
  er.pdf = s.plume_model == 0 ? plume_pdf0 : s.plume_model == 1 ? plume_pdf1 : plume_pdf2;
  er.vent_easting = 532000.0;
  er.vent_northing = 1378000.0;
  er.vent_elevation = s.vent_elevation;
  er.plume_height = s.plume_height;
  er.eruption_mass = 2e10;
  er.max_grainsize = s.max_grainsize;
  er.min_grainsize = s.min_grainsize;
  er.median_grainsize = 0.5;
  er.std_grainsize = 1.6;
  er.plume_ratio = s.plume_ratio;
  er.pumice_density = 1000.0;
  er.lithic_density = 2500.0;
  er.column_beta = s.column_beta;
  er.alpha = s.alpha;
  er.beta = s.beta;
  er.diffusion_coefficient = 250.0;
  er.fall_time_threshold = s.fall_time_threshold;
  er.eddy_const = 0.04;

  in.wind.assign((size_t)s.col_steps + 1, WindLevel{});
  for (int32_t j = 0; j <= s.col_steps; j++) {
    WindLevel& w = in.wind[j];
    w.wind_height = s.vent_elevation + j * 400.0;
    if (s.wind == PROFILE) {
      w.wind_speed = 2.0 + 1.5 * j;
      w.wind_direction = (300.0 + 9.0 * j) * DEG;  // turns across north
    } else if (s.wind == DUE_NORTH) {
      w.wind_speed = 5.0 + j;
      w.wind_direction = 0.0;
    }
  }

  in.points.assign(s.heights.size(), Point{});
  for (size_t k = 0; k < s.heights.size(); k++) {
    double r = 700.0 + 2300.0 * k, a = 0.9 * k;
    in.points[k].northing = er.vent_northing + r * std::cos(a);
    in.points[k].easting = er.vent_easting + r * std::sin(a);
    in.points[k].elevation = s.vent_elevation + s.heights[k];
    in.points[k].observed_mass = 40.0 / (1.0 + k);
  }

  if (s.fall_time_threshold < 0.0) {
    // The threshold on one cell's fall time down to the vent: points at or above the vent
    // see exactly the threshold there.
    set_eruption_values(er, in.wind.data());
    er.fall_time_threshold = T[1][COL_STEPS / 2].total_fall_time;
  }
  return in;
}

// The integration table of the last set-up, row after row.
std::vector<TableCell> table() {
  std::vector<TableCell> cells;
  for (int32_t i = 0; i < PART_STEPS; i++)
    for (int32_t j = 0; j < COL_STEPS; j++) cells.push_back(T[i][j]);
  return cells;
}

// One evaluation of the inputs' points (a copy), by either path, on `threads` threads.
Outcome evaluate(Inputs& in, bool reference, int threads) {
  omp_set_num_threads(threads);
  reset_plume_pdf0_prob();
  T = nullptr;
  Outcome o;
  o.points = in.points;
  testing::internal::CaptureStderr();
  o.misfit = reference ? evaluate_reference(in.er, o.points.data(), in.wind.data(),
                                            (int32_t)o.points.size())
                       : evaluate_fast(in.er, o.points.data(), in.wind.data(),
                                       (int32_t)o.points.size());
  o.err = testing::internal::GetCapturedStderr();
  if (T != nullptr) o.table = table();
  o.uniform_prob = plume_pdf0_prob();
  return o;
}

void reset_model_state() {
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
  set_global_values(stderr);
  plume_report_capture = nullptr;
  use_reference_evaluation = false;
  parallel_min_work = 0;  // every size in parallel, however small
  T = nullptr;
}

class FastEvaluation : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    reset_model_state();
    in = build(GetParam());
  }
  void TearDown() override { omp_set_num_threads(omp_get_num_procs()); }
  Inputs in;
};

TEST_P(FastEvaluation, SameBitsAsReferenceWithAnyThreadCount) {
  const Scenario& s = GetParam();
  Outcome ref = evaluate(in, true, 1);

  // The scenario computes what it is meant to: a deposit somewhere, or the beta model's reports.
  if (s.reports) {
    EXPECT_NE(ref.err.find("ERROR: x_norm="), std::string::npos);
    // One set-up's reports, point after point.
    size_t n = in.points.size();
    ASSERT_EQ(ref.err.size() % n, 0u);
    std::string repeated;
    for (size_t k = 0; k < n; k++) repeated += ref.err.substr(0, ref.err.size() / n);
    EXPECT_EQ(ref.err, repeated);
  } else {
    EXPECT_EQ(ref.err, "");
    bool deposit = false;
    for (const Point& p : ref.points) deposit = deposit || p.calculated_mass > 0.0;
    EXPECT_EQ(deposit, !in.points.empty());
  }

  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Outcome fast = evaluate(in, false, threads);
    EXPECT_EQ(difference(ref, fast), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FastEvaluation, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// A whole search from one seed takes the same road with either evaluation.
struct SearchCase {
  const char* scenario;  // name of one of the scenarios above
  SearchBox box;
  unsigned int seed;
};

const SearchCase SEARCHES[] = {
    {"beta_mixed_heights", {2.0, 5.0, 1e10, 1e11, 5000.0, 10000.0, -1.0, 1.0}, 1700000000u},
    {"uniform_with_threshold", {2.0, 5.0, 1e10, 1e11, 5000.0, 10000.0, -1.0, 1.0}, 7u},
    {"beta_reports_nan", {-399.5, -398.5, 1e10, 1e11, 5000.0, 7000.0, -1.0, 1.0}, 43u},
};

const Scenario& scenario_named(const std::string& name) {
  for (const Scenario& s : SCENARIOS)
    if (name == s.name) return s;
  abort();
}

class SearchWithFastEvaluation : public ::testing::TestWithParam<SearchCase> {};

struct SearchOutcome {
  AnnealResult best;
  double mass, alpha, median, height;  // what the search left in the eruption record
  Outcome last;                        // the points of the last candidate, and the output
};

TEST_P(SearchWithFastEvaluation, SameResultAndSameEruptionRecord) {
  const SearchCase& c = GetParam();
  const Scenario& scenario = scenario_named(c.scenario);
  SearchOutcome outcomes[2];
  for (int reference = 1; reference >= 0; reference--) {
    reset_model_state();
    Inputs in = build(scenario);
    omp_set_num_threads(reference ? 1 : 4);
    reset_plume_pdf0_prob();
    use_reference_evaluation = reference == 1;
    SearchOutcome& o = outcomes[reference];
    o.last.points = in.points;
    testing::internal::CaptureStderr();
    o.best = simulated_annealing(in.er, o.last.points.data(), in.wind.data(),
                                 (int32_t)o.last.points.size(), 100.0, 0.0001, 0.9, c.box, 1000,
                                 c.seed, false);
    o.last.err = testing::internal::GetCapturedStderr();
    use_reference_evaluation = false;
    o.last.misfit = o.best.rmse;
    o.last.table = table();
    o.last.uniform_prob = plume_pdf0_prob();
    o.mass = in.er.eruption_mass;
    o.alpha = in.er.alpha;
    o.median = in.er.median_grainsize;
    o.height = in.er.plume_height;
  }
  omp_set_num_threads(omp_get_num_procs());

  const SearchOutcome &ref = outcomes[1], &fast = outcomes[0];
  // The search moved: the record holds a candidate other than the lower corner.
  EXPECT_TRUE(ref.mass != c.box.min_eruption_mass || ref.alpha != c.box.min_alpha ||
              ref.median != c.box.min_median_grainsize || ref.height != c.box.min_plume_height);
  EXPECT_EQ(bits(fast.best.eruption_mass), bits(ref.best.eruption_mass));
  EXPECT_EQ(bits(fast.best.alpha), bits(ref.best.alpha));
  EXPECT_EQ(bits(fast.best.median_grainsize), bits(ref.best.median_grainsize));
  EXPECT_EQ(bits(fast.best.plume_height), bits(ref.best.plume_height));
  EXPECT_EQ(bits(fast.mass), bits(ref.mass));
  EXPECT_EQ(bits(fast.alpha), bits(ref.alpha));
  EXPECT_EQ(bits(fast.median), bits(ref.median));
  EXPECT_EQ(bits(fast.height), bits(ref.height));
  EXPECT_EQ(difference(ref.last, fast.last), "");
  EXPECT_EQ(ref.last.err.empty(), !scenario.reports);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SearchWithFastEvaluation, ::testing::ValuesIn(SEARCHES),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                           return std::string(info.param.scenario);
                         });

}  // namespace
