// The fast evaluation against the straightforward one (a set-up before every point, then the
// point's deposit): every computed number, the misfit, the integration table left behind and
// every report line must be the same, bit for bit, with any thread count; and evaluations on
// records of their own do not meet.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "core/alloc.hpp"
#include "inversion/anneal.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/random_source.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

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
  int32_t part_steps;
  std::vector<Point> points;
  std::vector<TableCell> table;  // row after row
  double uniform_prob;
  std::string reports;  // what the reports sink was given, which the run writes to standard error
  std::string stray;    // what reached standard error directly: nothing
};

// First difference between two outcomes, or "" when they agree bit for bit. The uniform model's
// per-step value is left out when `with_uniform_prob` is false: a record carries it from one
// set-up to the next.
std::string difference(const Outcome& a, const Outcome& b, bool with_uniform_prob = true) {
  if (bits(a.misfit) != bits(b.misfit)) return "misfit";
  if (a.points.size() != b.points.size()) return "point count";
  if (a.part_steps != b.part_steps) return "class count";
  for (size_t k = 0; k < a.points.size(); k++) {
    if (bits(a.points[k].calculated_mass) != bits(b.points[k].calculated_mass))
      return "calculated_mass of point " + std::to_string(k);
    for (int32_t i = 0; i < a.part_steps; i++)
      if (bits(a.points[k].class_mass[i]) != bits(b.points[k].class_mass[i]))
        return "class_mass[" + std::to_string(i) + "] of point " + std::to_string(k);
  }
  if (a.table.size() != b.table.size() ||
      (!a.table.empty() &&
       memcmp(a.table.data(), b.table.data(), a.table.size() * sizeof(TableCell)) != 0))
    return "integration table";
  if (with_uniform_prob && bits(a.uniform_prob) != bits(b.uniform_prob))
    return "uniform model's per-step value";
  if (a.reports != b.reports) return "reports";
  if (a.stray != b.stray) return "standard error";
  return "";
}

// The cells of a set-up's table, row after row.
std::vector<TableCell> cells_of(const ModelSetup& setup) {
  std::vector<TableCell> cells;
  for (int32_t i = 0; i < setup.rows; i++)
    cells.insert(cells.end(), setup.row(i), setup.row(i) + setup.col_steps);
  return cells;
}

// The inputs of one evaluation, built from a scenario.
struct Inputs {
  Eruption er;
  std::vector<WindLevel> wind;
  std::vector<Point> points;
};

Inputs build(const Scenario& s) {
  Inputs in;
  Eruption& er = in.er;
  er = typical_eruption();
  er.plume_model = s.plume_model;
  er.vent_easting = 532000.0;
  er.vent_northing = 1378000.0;
  er.vent_elevation = s.vent_elevation;
  er.plume_height = s.plume_height;
  er.eruption_mass = 2e10;
  er.max_grainsize = s.max_grainsize;
  er.min_grainsize = s.min_grainsize;
  er.std_grainsize = 1.6;
  er.plume_ratio = s.plume_ratio;
  er.column_beta = s.column_beta;
  er.alpha = s.alpha;
  er.beta = s.beta;
  er.fall_time_threshold = s.fall_time_threshold;
  er.part_steps = s.part_steps;
  er.col_steps = s.col_steps;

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
    ModelSetup setup;
    KeptText reports;
    EXPECT_EQ(build_setup(setup, er, in.wind.data(), reports), STATUS_OK);
    er.fall_time_threshold = setup.row(1)[er.col_steps / 2].total_fall_time;
  }
  return in;
}

// What one search owns for its evaluations: the set-up, the fast computation's working space
// and the sink of the reports.
struct Records {
  ModelSetup setup;
  DepositScratch scratch;
  KeptText reports;
  Records() { scratch.parallel_min_work = 0; }  // every size in parallel, however small
};

// One evaluation of `er` at the inputs' points (a copy) with the inputs' wind, by either path,
// on the given records.
Outcome evaluate_on(Records& r, const Inputs& in, const Eruption& er, bool reference) {
  Evaluator ev{r.setup, r.scratch, r.reports, in.wind.data(), reference};
  Outcome o;
  o.part_steps = er.part_steps;
  o.points = in.points;
  size_t reported = r.reports.text_.size();
  testing::internal::CaptureStderr();
  Status status = reference ? evaluate_reference(ev, er, o.points.data(), (int32_t)o.points.size(),
                                                 &o.misfit)
                            : evaluate_fast(ev, er, o.points.data(), (int32_t)o.points.size(),
                                            &o.misfit);
  o.stray = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, STATUS_OK);
  o.reports = r.reports.text_.substr(reported);
  o.table = cells_of(r.setup);
  o.uniform_prob = r.setup.plume.uniform_prob;
  return o;
}

// One evaluation of the inputs on records of its own, on `threads` threads.
Outcome evaluate_alone(const Inputs& in, bool reference, int threads) {
  omp_set_num_threads(threads);
  Records records;
  return evaluate_on(records, in, in.er, reference);
}

void start_collector() {
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
}

class FastEvaluation : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    start_collector();
    in = build(GetParam());
  }
  void TearDown() override { omp_set_num_threads(omp_get_num_procs()); }
  Inputs in;
};

TEST_P(FastEvaluation, SameBitsAsReferenceWithAnyThreadCount) {
  const Scenario& s = GetParam();
  Outcome ref = evaluate_alone(in, true, 1);
  EXPECT_EQ(ref.stray, "");

  // The scenario computes what it is meant to: a deposit somewhere, or the beta model's reports.
  if (s.reports) {
    EXPECT_NE(ref.reports.find("ERROR: x_norm="), std::string::npos);
    // One set-up's reports, point after point.
    size_t n = in.points.size();
    ASSERT_EQ(ref.reports.size() % n, 0u);
    std::string repeated;
    for (size_t k = 0; k < n; k++) repeated += ref.reports.substr(0, ref.reports.size() / n);
    EXPECT_EQ(ref.reports, repeated);
  } else {
    EXPECT_EQ(ref.reports, "");
    bool deposit = false;
    for (const Point& p : ref.points) deposit = deposit || p.calculated_mass > 0.0;
    EXPECT_EQ(deposit, !in.points.empty());
  }

  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Outcome fast = evaluate_alone(in, false, threads);
    EXPECT_EQ(difference(ref, fast), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FastEvaluation, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

const Scenario& scenario_named(const std::string& name) {
  for (const Scenario& s : SCENARIOS)
    if (name == s.name) return s;
  abort();
}

// Records of their own. A stream is one search's run of evaluations: the inputs of a scenario
// and, evaluation after evaluation, the eruption moved from it.
struct Stream {
  Inputs in;
  std::vector<Eruption> eruptions;
};

// The beta model reporting NaNs, then the uniform model with its threshold in reach (a per-step
// value of 1/8), the beta model again on a smaller table, and the uniform model with a threshold
// out of reach, which keeps the per-step value of the record's last set-up that found steps. The
// threshold is past 2: with a normaliser of 0 every per-cell call counts steps too, from its own
// height, which goes up to 0.999.
Stream reporting_stream() {
  Stream st{build(scenario_named("beta_reports_nan")), {}};
  Eruption er = st.in.er;
  st.eruptions.push_back(er);
  er.plume_model = 0;
  er.plume_ratio = 0.3;
  er.alpha = 3.0;
  st.eruptions.push_back(er);
  er.plume_model = 2;
  er.alpha = -399.0;
  er.part_steps = 3;
  er.col_steps = 7;
  st.eruptions.push_back(er);
  er.plume_model = 0;
  er.plume_ratio = 2.5;
  er.part_steps = 4;
  er.col_steps = 10;
  st.eruptions.push_back(er);
  return st;
}

// The uniform model with two thresholds in reach (per-step values of 1/8 and 1/4 over 12 and 9
// steps), then one out of reach, then the beta model.
Stream uniform_stream() {
  Stream st{build(scenario_named("uniform_with_threshold")), {}};
  Eruption er = st.in.er;
  st.eruptions.push_back(er);
  er.plume_ratio = 0.6;
  er.part_steps = 5;
  er.col_steps = 9;
  st.eruptions.push_back(er);
  er.plume_ratio = 2.5;
  st.eruptions.push_back(er);
  er.plume_model = 2;
  er.part_steps = 7;
  er.col_steps = 12;
  st.eruptions.push_back(er);
  return st;
}

// Two streams, each on records of its own, evaluated alternately give what each gives on its
// own, bit for bit: records share nothing, neither a set-up, nor the working space, nor the
// reports, nor the uniform model's per-step value that a record carries from one set-up to the
// next (the two streams leave different values, which the third evaluation of the uniform
// stream and the last of the reporting one keep).
TEST(EvaluationRecords, StreamsOnRecordsOfTheirOwnDoNotMeet) {
  start_collector();
  omp_set_num_threads(4);
  Stream streams[2] = {reporting_stream(), uniform_stream()};
  std::vector<Outcome> alone[2], alternating[2];
  for (int k = 0; k < 2; k++) {
    Records records;
    for (const Eruption& er : streams[k].eruptions)
      alone[k].push_back(evaluate_on(records, streams[k].in, er, false));
  }
  Records records[2];
  for (size_t e = 0; e < streams[0].eruptions.size(); e++)
    for (int k = 0; k < 2; k++)
      alternating[k].push_back(evaluate_on(records[k], streams[k].in, streams[k].eruptions[e],
                                           false));
  omp_set_num_threads(omp_get_num_procs());

  // The streams do what they are meant to: reports in one of them only, and per-step values of
  // their own kept above the column.
  EXPECT_NE(alone[0][0].reports, "");
  EXPECT_EQ(alone[0][3].uniform_prob, 1.0 / 8.0);
  EXPECT_EQ(alone[1][2].uniform_prob, 1.0 / 4.0);
  for (int k = 0; k < 2; k++)
    for (size_t e = 0; e < alone[k].size(); e++) {
      SCOPED_TRACE(testing::Message() << "stream " << k << ", evaluation " << e);
      EXPECT_EQ(alone[k][e].reports.empty(), k == 1 || e % 2 == 1);
      EXPECT_EQ(alone[k][e].stray, "");
      EXPECT_EQ(difference(alone[k][e], alternating[k][e]), "");
    }
}

// One run of evaluations (both streams' eruptions in turn, the thresholds out of reach left
// out) on one set of records, alternately on two, and each on fresh records: the same bits. No
// record shows what it held before; only the uniform model's per-step value, carried by design,
// is compared just where the evaluation's own set-up assigns it.
TEST(EvaluationRecords, AlternatingRecordsGiveTheSameBitsAsOne) {
  start_collector();
  omp_set_num_threads(4);
  Stream streams[2] = {reporting_stream(), uniform_stream()};
  struct Item { const Inputs* in; Eruption er; };
  std::vector<Item> run;
  for (size_t e = 0; e < streams[0].eruptions.size(); e++)
    for (const Stream& st : streams) {
      const Eruption& er = st.eruptions[e];
      if (er.plume_model == 0 && er.plume_ratio > 1.0) continue;
      run.push_back({&st.in, er});
    }
  ASSERT_EQ(run.size(), 6u);

  Records one, two[2];
  for (size_t k = 0; k < run.size(); k++) {
    SCOPED_TRACE(k);
    Records fresh;
    Outcome on_fresh = evaluate_on(fresh, *run[k].in, run[k].er, false);
    Outcome on_one = evaluate_on(one, *run[k].in, run[k].er, false);
    Outcome alternately = evaluate_on(two[k % 2], *run[k].in, run[k].er, false);
    bool own_uniform_prob = run[k].er.plume_model == 0;
    EXPECT_EQ(difference(on_fresh, on_one, own_uniform_prob), "");
    EXPECT_EQ(difference(on_fresh, alternately, own_uniform_prob), "");
  }
  omp_set_num_threads(omp_get_num_procs());
}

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

class SearchWithFastEvaluation : public ::testing::TestWithParam<SearchCase> {};

struct SearchOutcome {
  SearchResult best;
  double mass, alpha, median, height;  // what the search left in the eruption record
  Outcome last;                        // the points of the last candidate, and the output
};

TEST_P(SearchWithFastEvaluation, SameResultAndSameEruptionRecord) {
  const SearchCase& c = GetParam();
  const Scenario& scenario = scenario_named(c.scenario);
  start_collector();
  SearchSettings settings;
  settings.box = c.box;
  settings.initial_temperature = 100.0;
  settings.minimum_temperature = 0.0001;
  settings.cooling_factor = 0.9;
  settings.max_iterations = 1000;
  SearchOutcome outcomes[2];
  for (int reference = 1; reference >= 0; reference--) {
    Inputs in = build(scenario);
    omp_set_num_threads(reference ? 1 : 4);
    Records records;
    Evaluator ev{records.setup, records.scratch, records.reports, in.wind.data(), reference == 1};
    RandomSource random(c.seed);
    SearchOutcome& o = outcomes[reference];
    o.last.part_steps = in.er.part_steps;
    o.last.points = in.points;
    testing::internal::CaptureStderr();
    Status status = simulated_annealing(ev, in.er, o.last.points.data(),
                                        (int32_t)o.last.points.size(), settings, random, false,
                                        &o.best);
    o.last.stray = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, STATUS_OK);
    o.last.reports = records.reports.text_;
    o.last.misfit = o.best.misfit;
    o.last.table = cells_of(records.setup);
    o.last.uniform_prob = records.setup.plume.uniform_prob;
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
  EXPECT_EQ(ref.last.reports.empty(), !scenario.reports);
  EXPECT_EQ(ref.last.stray, "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, SearchWithFastEvaluation, ::testing::ValuesIn(SEARCHES),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                           return std::string(info.param.scenario);
                         });

}  // namespace
