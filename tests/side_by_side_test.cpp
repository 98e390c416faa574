// Searches side by side against the serial run of searches on the same inputs: the same calls
// to the listener, the same reports and messages in the same order, the same best result, the
// same record left behind and the same log, for any number of threads, with and without idle
// threads helping with the points; and the same stops.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/searches.hpp"
#include "model/fast_deposit.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"
#include "parallel/side_by_side.hpp"
#include "support.hpp"

namespace {

constexpr double DEG = 0.017453292519943295;

// The text a run writes, in the order written.
struct Capture final : TextSink {
  void write(const char* text) override { text_ += text; }
  std::string text_;
};

std::string bits(double x) {
  char line[64];
  snprintf(line, sizeof line, "%a", x);
  return line;
}
std::string bits(const SearchResult& r) {
  return bits(r.eruption_mass) + " " + bits(r.alpha) + " " + bits(r.median_grainsize) + " " +
         bits(r.plume_height) + " " + bits(r.misfit) + " " + bits(r.aggregate_fraction);
}

// Notes the seeds asked for and the results given, each in order; refuses the result of search
// `refuse_at`.
struct Recorder final : SearchListener {
  unsigned int seed_of(int search) override {
    seeds += std::to_string(search) + " ";
    return 1700000000u + 7u * (unsigned int)search;
  }
  Status on_result(int search, const SearchResult& result, const SearchResult& best) override {
    calls += "result " + std::to_string(search) + " " + bits(result) + " best " + bits(best) + "\n";
    return search == refuse_at ? STATUS_FAILED : STATUS_OK;
  }
  int refuse_at = -1;
  std::string seeds, calls;
};

// A scenario: the eruption, its points and wind, and the searches' settings.
struct Scenario {
  const char* name;
  int32_t plume_model;
  double alpha, beta;       // configured; the searches move alpha in the box
  double plume_ratio;
  int32_t part_steps, col_steps;
  int num_points;
  bool half_below;          // every other point below the vent
  int searches;
  double nan_observed;      // observed load of the first point replaced by this when not 0
  // The aggregated fraction's bounds, searched when the least is below the greatest.
  double min_fraction = NAN, max_fraction = NAN;
};

const Scenario SCENARIOS[] = {
    {"beta_few_points", 2, 3.0, 2.0, 0.0, 4, 5, 3, true, 12, 0},
    {"beta_helped", 2, 3.0, 2.0, 0.0, 6, 12, 40, false, 10, 0},
    {"beta_helped_below", 2, 3.0, 2.0, 0.0, 6, 12, 30, true, 9, 0},
    {"uniform", 0, 3.0, 2.0, 0.35, 5, 8, 12, true, 10, 0},
    {"lognormal", 1, 3.0, 2.0, 0.0, 5, 8, 12, false, 7, 0},
    {"fewer_searches_than_threads", 2, 3.0, 2.0, 0.0, 6, 12, 40, true, 2, 0},
    {"one_search", 2, 3.0, 2.0, 0.0, 6, 12, 40, false, 1, 0},
    // Only the set-up before search 0, made from the configured ALPHA, reports NaNs.
    {"set_up_before_first_reports", 2, -2000.0, 2000.0, 0.0, 4, 5, 6, true, 6, 0},
    // Every set-up reports, and the first evaluation stops the run.
    {"nan_first_with_reports", 2, 3.0, NAN, 0.0, 3, 4, 5, true, 6, 0},
    {"nan_first_observed", 2, 3.0, 2.0, 0.0, 3, 4, 5, false, 6, NAN},
    // From 0, where the table has no aggregates' row, up: set-ups of both shapes on every thread.
    {"fraction_searched", 2, 3.0, 2.0, 0.0, 6, 12, 40, true, 10, 0, 0.0, 0.8},
};

struct Inputs {
  Eruption er;
  std::vector<Point> points;
  std::vector<WindLevel> wind;
  SearchSettings settings;
};

Inputs make_inputs(const Scenario& s) {
  Inputs in;
  Eruption& er = in.er;
  er.plume_model = s.plume_model;
  er.vent_easting = 532000;
  er.vent_northing = 1378000;
  er.eruption_mass = 2e10;
  er.max_grainsize = -4;
  er.min_grainsize = 5;
  er.median_grainsize = 0.5;
  er.std_grainsize = 1.6;
  er.vent_elevation = 750;
  er.plume_height = 7500;
  er.plume_ratio = s.plume_ratio;
  er.pumice_density = 1050;
  er.lithic_density = 2650;
  er.column_beta = 0.8;
  er.alpha = s.alpha;
  er.beta = s.beta;
  er.diffusion_coefficient = 250;
  er.fall_time_threshold = 350;
  er.eddy_const = 0.04;
  er.part_steps = s.part_steps;
  er.col_steps = s.col_steps;
  for (int k = 0; k < s.num_points; k++) {
    double r = 600.0 + 9000.0 * std::sqrt((k + 1.0) / s.num_points);
    double a = k * 2.399963229728653;
    Point p = {};
    p.easting = er.vent_easting + r * std::sin(a) + 0.4 * r;
    p.northing = er.vent_northing + r * std::cos(a);
    p.elevation = s.half_below && k % 2 == 1 ? 400.0 + 17.0 * k : 750.0 + 5.0 * (k % 7);
    p.observed_mass = 60.0 * std::exp(-r / 4000.0);
    in.points.push_back(p);
  }
  if (s.nan_observed != 0) in.points[0].observed_mass = s.nan_observed;
  for (int j = 0; j <= s.col_steps; j++) {
    WindLevel w;
    w.wind_height = er.vent_elevation + j * (er.plume_height - er.vent_elevation) / s.col_steps;
    w.wind_speed = 3.0 + 1.5 * j;
    w.wind_direction = (230.0 + 4.0 * j) * DEG;
    in.wind.push_back(w);
  }
  in.settings.searches = s.searches;
  in.settings.box.min_aggregate_fraction = s.min_fraction;
  in.settings.box.max_aggregate_fraction = s.max_fraction;
  if (!std::isnan(s.min_fraction)) {
    er.aggregation.fraction = s.min_fraction;
    er.aggregation.from_phi = 2.0;
  }
  return in;
}

// What a run left: its status, calls, text, best, record and log.
struct Left {
  Status status;
  std::string seeds, calls, text, best, record, log;
};

std::string record_of(const Eruption& er) {
  return bits(er.eruption_mass) + " " + bits(er.alpha) + " " + bits(er.median_grainsize) + " " +
         bits(er.plume_height) + " " + bits(er.vent_elevation) + " " + bits(er.beta) + " " +
         bits(er.aggregation.fraction);
}

Left serial_run(Inputs in, int refuse_at) {
  FILE* log = tmpfile();
  Capture text;
  Recorder rec;
  rec.refuse_at = refuse_at;
  ModelSetup setup(log);
  DepositScratch scratch;
  scratch.parallel_min_work = INT64_MAX;  // the serial reference: one thread, no helpers
  Evaluator ev{setup, scratch, text, in.wind.data()};
  SearchResult best;
  PointSet pts{in.points.data(), (int32_t)in.points.size()};
  Status st = run_searches(ev, in.er, pts, in.settings, rec, text, &best);
  Left l{st, rec.seeds, rec.calls, text.text_, bits(best), record_of(in.er), stream_text(log)};
  fclose(log);
  return l;
}

Left side_by_side_run(Inputs in, int refuse_at, int threads, int64_t min_work) {
  FILE* log = tmpfile();
  Capture text;
  Recorder rec;
  rec.refuse_at = refuse_at;
  SearchResult best;
  PointSet pts{in.points.data(), (int32_t)in.points.size()};
  SpreadSettings spread;
  spread.threads = threads;
  spread.parallel_min_work = min_work;
  Status st = run_searches_side_by_side(
      {&in.er, pts, in.wind.data(), &in.settings, log, &rec, &text, spread}, &best);
  Left l{st, rec.seeds, rec.calls, text.text_, bits(best), record_of(in.er), stream_text(log)};
  fclose(log);
  return l;
}

// The seeds are asked for in search order, each once; searches side by side may have asked for
// a few more when the run stopped.
void expect_same(const Left& want, const Left& got) {
  EXPECT_EQ(want.status, got.status);
  EXPECT_EQ(got.seeds.substr(0, want.seeds.size()), want.seeds);
  if (want.status == STATUS_OK) {
    EXPECT_EQ(want.seeds, got.seeds);
  }
  EXPECT_EQ(want.calls, got.calls);
  EXPECT_EQ(want.text, got.text);
  EXPECT_EQ(want.best, got.best);
  EXPECT_EQ(want.record, got.record);
  EXPECT_EQ(want.log, got.log);
}

class SideBySide : public ::testing::TestWithParam<Scenario> {};

TEST_P(SideBySide, SameAsSerialRunForAnyThreadCount) {
  const Scenario& s = GetParam();
  Inputs in = make_inputs(s);
  Left want = serial_run(in, -1);
  // 0: every idle thread helps whatever the size; the default helps only large ones. Threads 0:
  // as OpenMP decides, as the program runs.
  for (int64_t min_work : {(int64_t)0, (int64_t)32768})
    for (int threads : {0, 1, 2, 3, 4, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", min work " + std::to_string(min_work));
      expect_same(want, side_by_side_run(in, -1, threads, min_work));
    }
}

// A refused result ends the run there: no later result, no later report.
TEST_P(SideBySide, StopsWhereTheListenerRefuses) {
  const Scenario& s = GetParam();
  Inputs in = make_inputs(s);
  int refuse_at = s.searches / 2;
  Left want = serial_run(in, refuse_at);
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    expect_same(want, side_by_side_run(in, refuse_at, threads, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SideBySide, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return std::string(info.param.name); });

// The scenarios that should report do report, and those that should stop do stop: otherwise
// the comparisons above would prove less than they seem to.
TEST(SideBySideScenarios, ReportAndStopAsIntended) {
  for (const Scenario& s : SCENARIOS) {
    SCOPED_TRACE(s.name);
    Left l = serial_run(make_inputs(s), -1);
    bool reports = l.text.find("ERROR: x_norm=") != std::string::npos;
    bool stops = l.status != STATUS_OK;
    std::string name = s.name;
    EXPECT_EQ(reports, name.find("reports") != std::string::npos);
    EXPECT_EQ(stops, name.find("nan_first") != std::string::npos);
    if (!stops) {
      EXPECT_EQ(count_lines(l.calls), s.searches);
    }
    // A searched fraction moves: the searches end at fractions of their own.
    if (!std::isnan(s.min_fraction)) {
      std::vector<std::string> ends;
      for (const std::string& line : lines_of(l.calls)) {
        const std::string result = line.substr(0, line.find(" best "));
        ends.push_back(result.substr(result.rfind(' ') + 1));
      }
      std::sort(ends.begin(), ends.end());
      EXPECT_GT(std::unique(ends.begin(), ends.end()) - ends.begin(), 3) << l.calls;
    }
  }
}

// A set-up that cannot allocate its table ends the run before any search, with the message on
// the log as the serial run gives it.
TEST(SideBySideFailures, TableAllocationFailureAsSerialRun) {
  Inputs in = make_inputs(SCENARIOS[4]);  // the log-normal model: no loop over the steps
  in.er.col_steps = 1 << 30;  // 100 x 2^30 cells: no block that large
  in.er.part_steps = 100;
  Left want = serial_run(in, -1);
  ASSERT_NE(want.log.find("Cannot malloc memory for Integration Table"), std::string::npos);
  for (int threads : {1, 4}) expect_same(want, side_by_side_run(in, -1, threads, 0));
}

// The uniform model's per-step value carries over from set-up to set-up, so a thread's set-up
// starts from whatever its last search left there, not from the value the serial run has at
// that point. No number of a set-up depends on it: the table is the same bit for bit from any
// starting value, for columns with steps above the threshold, with none (the normalising sum is
// 0) and with no step at all (a column too short for its steps).
TEST(UniformCarriedValue, NoSetUpDependsOnTheValueItStartsFrom) {
  struct Column {
    const char* name;
    double plume_ratio, vent_elevation, plume_height;
  };
  const Column COLUMNS[] = {
      {"threshold_inside", 0.35, 750.0, 7500.0},
      {"threshold_above_the_top", 1.5, 750.0, 7500.0},
      {"threshold_at_the_bottom", 0.0, 750.0, 7500.0},
      {"no_step", 0.0005, 0.0, 4.9406564584124654e-324},  // the column over 8 steps is 0
  };
  for (const Column& c : COLUMNS) {
    SCOPED_TRACE(c.name);
    Inputs in = make_inputs(SCENARIOS[3]);
    in.er.plume_ratio = c.plume_ratio;
    in.er.vent_elevation = c.vent_elevation;
    in.er.plume_height = c.plume_height;
    std::string tables[3];
    const double STARTS[3] = {0.0, 0.123, NAN};
    for (int k = 0; k < 3; k++) {
      Capture text;
      ModelSetup setup;
      setup.plume.uniform_prob = STARTS[k];
      ASSERT_EQ(build_setup(setup, in.er, in.wind.data(), text), STATUS_OK);
      size_t cells = (size_t)setup.rows * (size_t)setup.row_stride;
      tables[k].assign((const char*)setup.table, cells * sizeof(TableCell));
    }
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[0], tables[2]);
  }
}

}  // namespace
