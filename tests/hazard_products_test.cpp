// The hazard's numbers: probabilities and quantiles from a hand-made table of loads, Wilson
// intervals worked by hand, the histogram's bins at their edges, the runs' draws, wind times,
// and the runs side by side against a plain loop over the same runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/wind_time.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/one_run.hpp"
#include "hazard/products.hpp"
#include "hazard/run_list.hpp"
#include "hazard/run_stream.hpp"
#include "hazard/sampling.hpp"
#include "parallel/hazard_threads.hpp"
#include "scenario.hpp"

namespace {

const std::vector<double> TEN_LOADS = {115, 80, 151, 65, 112, 156, 102, 104, 85, 123};

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(HazardTable, TenRunsAtAPointAndAtANode) {
  PointCurve c = point_curve(TEN_LOADS, {100, 120, 200}, {10, 50, 90});
  EXPECT_EQ(c.hits, (std::vector<int64_t>{7, 3, 0}));
  // Nearest rank from the largest: ranks 1, 5 and 9 of 156 151 123 115 112 104 102 85 80 65.
  EXPECT_EQ(c.loads, (std::vector<double>{156, 112, 80}));
  EXPECT_DOUBLE_EQ(wilson_interval(c.hits[0], 10).p, 0.7);

  GridAccumulators acc;
  ASSERT_EQ(make_accumulators(acc, 1, {100, 120, 200}), STATUS_OK);
  for (double load : TEN_LOADS) count_run(acc, &load);
  double p[3];
  for (size_t t = 0; t < 3; t++) exceedance_grid(acc, t, 10, &p[t]);
  EXPECT_EQ(p[0], 0.7);
  EXPECT_EQ(p[1], 0.3);
  EXPECT_EQ(p[2], 0.0);
  // The fifth largest, 112, lies in bin floor(20 log10(112 / 1e-4)) = 120, whose lower edge is
  // 100; the largest, 156, in bin 123.
  double q;
  quantile_grid(acc, 50, 10, &q);
  EXPECT_DOUBLE_EQ(q, 100.0);
  quantile_grid(acc, 10, 10, &q);
  EXPECT_DOUBLE_EQ(q, 1e-4 * pow(10.0, 123.0 / 20.0));
}

TEST(HazardTable, NanLoadsReachNothing) {
  PointCurve c = point_curve({NAN, 5, NAN, 1}, {1, 2}, {50, 90});
  EXPECT_EQ(c.hits, (std::vector<int64_t>{2, 1}));
  EXPECT_EQ(c.nan_loads, 2);
  EXPECT_EQ(c.loads[0], 1.0);       // rank 2: the smaller of the two numbers
  EXPECT_TRUE(std::isnan(c.loads[1]));  // rank 4: beyond every number
  GridAccumulators acc;
  ASSERT_EQ(make_accumulators(acc, 1, {1}), STATUS_OK);
  double nan = NAN;
  count_run(acc, &nan);
  EXPECT_EQ(acc.counts[0], 0u);
  EXPECT_EQ(acc.nan_loads, 1u);
  for (uint32_t b : acc.histogram) EXPECT_EQ(b, 0u);
}

TEST(HazardWilson, WorkedByHand) {
  // (p + z^2 / 2n  -+  z sqrt(p (1 - p) / n + z^2 / 4n^2)) / (1 + z^2 / n), at 50 decimals.
  const struct {
    int64_t hits, runs;
    double low, high;
  } cases[] = {{0, 1000, 0.0, 0.0038267584855551232},
               {50, 1000, 0.038130262392748809, 0.065313820244250802},
               {1000, 1000, 1.0 - 0.0038267584855551232, 1.0}};
  for (const auto& c : cases) {
    Proportion w = wilson_interval(c.hits, c.runs);
    EXPECT_NEAR(w.low, c.low, 1e-15) << c.hits;
    EXPECT_NEAR(w.high, c.high, 1e-15) << c.hits;
  }
  EXPECT_EQ(wilson_interval(0, 1000).low, 0.0);
  EXPECT_EQ(wilson_interval(1000, 1000).high, 1.0);
}

TEST(HazardHistogram, BinsAtTheirEdges) {
  const struct {
    double load;
    int32_t bin;
  } cases[] = {{0.0, -1},     {-1.0, -1},  {NAN, -1},   {9.99e-5, -1}, {1e-4, 0},
               {1.0, 80},     {10.0, 100}, {112.0, 120}, {99999.0, 179}, {1e5, 180},
               {1e300, 180}, {INFINITY, 180}};
  for (const auto& c : cases) EXPECT_EQ(load_bin(c.load), c.bin) << c.load;
  EXPECT_EQ(bin_lower_edge(0), 1e-4);
  EXPECT_DOUBLE_EQ(bin_lower_edge(180), 1e5);
  uint32_t bins[HISTOGRAM_BINS] = {};
  bins[10] = 3;
  bins[50] = 2;
  EXPECT_EQ(histogram_quantile(bins, 2), bin_lower_edge(50));
  EXPECT_EQ(histogram_quantile(bins, 3), bin_lower_edge(10));
  EXPECT_EQ(histogram_quantile(bins, 6), 0.0);  // fewer runs than asked in every bin
  EXPECT_EQ(runs_for_percent(7, 100), 7);       // not 8: 7 x 100 / 100 is exact
  EXPECT_EQ(runs_for_percent(10, 1001), 101);
}

TEST(HazardSampling, EachRunFromItsOwnStreamInsideTheBox) {
  SamplingPlan plan;
  plan.box = {2.0, 5.0, 1e9, 1e12, 6000.0, 6000.0, -1.0, 1.0};
  plan.seed = 42;
  int32_t step;
  RunSample a = draw_run(plan, 17, &step);
  RunSample again = draw_run(plan, 17, &step);
  RunSample other = draw_run(plan, 18, &step);
  EXPECT_EQ(step, -1);
  EXPECT_TRUE(same_bits(a.eruption_mass, again.eruption_mass) && same_bits(a.alpha, again.alpha));
  EXPECT_NE(a.eruption_mass, other.eruption_mass);
  plan.seed = 43;
  EXPECT_NE(draw_run(plan, 17, &step).alpha, a.alpha);
  plan.log_mass = 1;
  plan.wind_steps = 3;  // steps 2 to 4 of a wind, drawn as 0 to 2
  double low_decade = 0;
  int32_t steps_seen[5] = {};
  for (int64_t k = 0; k < 2000; k++) {
    RunSample s = draw_run(plan, k, &step);
    EXPECT_EQ(s.plume_height, 6000.0);  // bounds equal: the bound itself
    EXPECT_TRUE(s.eruption_mass >= 1e9 && s.eruption_mass < 1e12);
    EXPECT_TRUE(s.alpha >= 2.0 && s.alpha < 5.0);
    EXPECT_TRUE(s.median_grainsize >= -1.0 && s.median_grainsize < 1.0);
    ASSERT_TRUE(step >= 0 && step <= 2);
    steps_seen[2 + step]++;
    low_decade += s.eruption_mass < 1e10 ? 1 : 0;
  }
  // Log-uniform: a third of the runs in each decade (uniform would put 0.9 % in the first).
  EXPECT_NEAR(low_decade / 2000.0, 1.0 / 3.0, 0.05);
  for (int32_t s = 2; s <= 4; s++) EXPECT_GT(steps_seen[s], 550);
}

// A searched aggregated fraction is drawn for every run, uniformly between its bounds from a draw
// of its own, and the four parameters are drawn as without it; equal bounds draw none (NaN), and
// the run keeps the configured fraction. The run's eruption takes its fraction.
TEST(HazardSampling, AggregatedFractionDrawnWhenSearched) {
  SamplingPlan plan;
  plan.box = {2.0, 5.0, 1e9, 1e12, 6000.0, 9000.0, -1.0, 1.0};
  plan.seed = 42;
  Eruption configured;
  configured.aggregation.fraction = 0.3;
  int32_t step;
  for (double bound : {(double)NAN, 0.3}) {
    plan.box.min_aggregate_fraction = plan.box.max_aggregate_fraction = bound;
    const RunSample s = draw_run(plan, 5, &step);
    EXPECT_TRUE(std::isnan(s.aggregate_fraction)) << bound;
    EXPECT_EQ(eruption_of_run(configured, s).aggregation.fraction, 0.3);
  }
  SamplingPlan searched = plan;
  searched.box.min_aggregate_fraction = 0.1;
  searched.box.max_aggregate_fraction = 0.7;
  double sum = 0;
  const int64_t runs = 4000;
  for (int64_t k = 0; k < runs; k++) {
    const RunSample without = draw_run(plan, k, &step), s = draw_run(searched, k, &step);
    ASSERT_TRUE(same_bits(s.eruption_mass, without.eruption_mass) &&
                same_bits(s.alpha, without.alpha) && same_bits(s.plume_height, without.plume_height) &&
                same_bits(s.median_grainsize, without.median_grainsize));
    ASSERT_EQ(s.aggregate_fraction,
              0.1 + run_stream_uniform(42, (uint64_t)k, DRAW_AGGREGATE_FRACTION) * (0.7 - 0.1));
    ASSERT_TRUE(s.aggregate_fraction >= 0.1 && s.aggregate_fraction < 0.7);
    ASSERT_EQ(eruption_of_run(configured, s).aggregation.fraction, s.aggregate_fraction);
    sum += s.aggregate_fraction;
  }
  // Uniform: the mean within 4 standard errors (0.6 / sqrt(12 x 4000)) of the middle.
  EXPECT_NEAR(sum / runs, 0.4, 4 * 0.6 / std::sqrt(12.0 * runs));
}

// The one reader of the times a user writes: WIND_TIME, WIND_START, WIND_END, a samples wind_time.
TEST(HazardWindTime, TheFormOfWindTime) {
  const struct {
    const char* text;
    bool ok;
    WindSeconds seconds;
  } cases[] = {{"1970-01-01T00:00", true, 0},
               {"1970-01-01T00:00:01Z", true, 1},
               {"2024-02-29T12:30Z", true, 1709209800},
               {"2024-05-01T06:00:30Z", true, 1714543230},
               {"2024-02-29T00:00", true, 1709164800},
               {"1969-12-31T23:59:59", true, -1},
               {"2023-02-29T00:00", false, 0},
               {"2024-13-01T00:00", false, 0},
               {"2024-01-01T24:00", false, 0},
               {"2024-01-01T00:60", false, 0},
               {"2024-01-01 00:00", false, 0},
               {"2024-01-01T00:00+01", false, 0},
               {"2024-1-01T00:00", false, 0},
               {"2024-5-1T06:00", false, 0},
               {"2024-05-01", false, 0},
               {"", false, 0}};
  for (const auto& c : cases) {
    WindSeconds t = 0;
    EXPECT_EQ(parse_wind_time(c.text, &t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t, c.seconds) << c.text;
    }
  }
  char text[32];
  EXPECT_STREQ(wind_time_text(1709209800, text, sizeof text), "2024-02-29T12:30:00Z");
  EXPECT_STREQ(wind_time_text(-1, text, sizeof text), "1969-12-31T23:59:59Z");
}

// The runs side by side, on any number of threads, against a plain loop: every run in turn, its
// loads added in run order within blocks of 64, the blocks in order. Two runs on 3 or 8 threads
// go one at a time, with their rows and points over an OpenMP team (the grid is large enough).
TEST(HazardThreads, SameBitsAsAPlainLoop) {
  for (int64_t runs : {150, 2}) {
    SCOPED_TRACE(runs);
    Eruption er = typical_eruption();
    std::vector<WindLevel> rising = rising_wind(er);
    std::vector<WindLine> file;
    for (const WindLevel& l : rising)
      file.push_back({l.wind_height, l.wind_speed, 200.0 + l.wind_height / 100.0});
    WindLines lines{file.data(), (int32_t)file.size()};
    MapGrid grid{-6000.0, -6000.0, 400.0, 1000.0, 30, 30};
    std::vector<Point> pts = {point_at(2000, 3000, 1000), point_at(-1000, 500, 600),
                              point_at(4000, -2000, 1400)};
    HazardModel model;
    model.configured = er;
    model.grid = &grid;
    model.points = pts.data();
    model.point_count = (int32_t)pts.size();
    RunList list;
    list.runs = runs;  // 150: two whole blocks and a part
    list.plan.box = {2.0, 5.0, 1e9, 1e11, 3000.0, 9000.0, -1.0, 2.0};
    list.plan.seed = 5;
    TextFileWinds winds(lines);
    ASSERT_EQ(settle_run_winds(winds, {}, {}, list), STATUS_OK);
    const std::vector<double> thresholds = {1e-3, 1.0, 100.0};
    const size_t nodes = 900;

    GridAccumulators plain;
    ASSERT_EQ(make_accumulators(plain, (int64_t)nodes, thresholds), STATUS_OK);
    std::vector<double> plain_points(3 * (size_t)list.runs), loads(nodes), block(nodes, 0.0);
    RunWorkspace w(stderr);
    ASSERT_EQ(prepare_workspace(w, model, lines), STATUS_OK);
    for (int64_t k = 0; k < list.runs; k++) {
      const WindLines* l;
      RunSample s = run_of(list, k, &l);
      double at[3];
      ASSERT_EQ(compute_run(model, s, *l, w, loads.data(), at), STATUS_OK);
      count_run(plain, loads.data());
      for (size_t i = 0; i < 3; i++) plain_points[i * (size_t)list.runs + (size_t)k] = at[i];
      for (size_t n = 0; n < nodes; n++) block[n] += loads[n];
      if (k % 64 == 63 || k == list.runs - 1) {
        add_block_sum(plain, block.data());
        std::fill(block.begin(), block.end(), 0.0);
      }
    }
    EXPECT_EQ(plain.blocks_added, runs == 150 ? 3 : 1);

    for (int threads : {1, 3, 8}) {
      GridAccumulators acc;
      ASSERT_EQ(make_accumulators(acc, (int64_t)nodes, thresholds), STATUS_OK);
      std::vector<double> at_points(plain_points.size());
      AllBlocksInOrder feed(list.runs, &acc);
      HazardTargets targets{&acc, at_points.data(), list.runs};
      int64_t last = 0;
      ASSERT_EQ(run_hazard_threads(model, list, targets, feed, threads, stderr,
                                   [&](int64_t done) { EXPECT_EQ(done, ++last); }),
                STATUS_OK);
      EXPECT_EQ(last, list.runs);
      EXPECT_EQ(acc.counts, plain.counts) << threads;
      EXPECT_EQ(acc.histogram, plain.histogram) << threads;
      for (size_t n = 0; n < nodes; n++) EXPECT_TRUE(same_bits(acc.sum[n], plain.sum[n])) << n;
      for (size_t i = 0; i < at_points.size(); i++)
        EXPECT_TRUE(same_bits(at_points[i], plain_points[i])) << i;
    }
    // Some node reached each threshold in some run, and missed it in another: the table tests
    // something.
    for (size_t t = 0; t < thresholds.size(); t++) {
      uint32_t most = 0, least = UINT32_MAX;
      for (size_t n = 0; n < nodes; n++) {
        most = std::max(most, plain.counts[t * nodes + n]);
        least = std::min(least, plain.counts[t * nodes + n]);
      }
      EXPECT_GT(most, 0u) << t;
      EXPECT_LT(least, (uint32_t)list.runs) << t;
    }
  }
}

// A wind in time as a reanalysis reader gives it: four steps six hours apart, each its own lines.
struct StepWinds final : RunWinds {
  StepWinds() {
    for (int i = 0; i < 4; i++) {
      lines[i] = {1000.0, 5.0 + i, 90.0};
      records[i] = {&lines[i], 1};
    }
  }
  int32_t step_count() const override { return 4; }
  WindSeconds step_time(int32_t i) const override { return T0 + 21600 * (WindSeconds)i; }
  Status lines_at(const RunWindTime& t, const WindLines** out) override {
    asked.push_back(t);
    for (int i = 0; i < 4; i++)
      if (t.given && t.seconds == step_time(i)) {
        *out = &records[i];
        return STATUS_OK;
      }
    *out = &records[0];
    return t.given ? STATUS_OK : STATUS_FAILED;
  }
  static constexpr WindSeconds T0 = 1714521600;  // 2024-05-01T00:00Z
  WindLine lines[4];
  WindLines records[4];
  std::vector<RunWindTime> asked;
};

TEST(HazardRunWinds, StepsFromStartToEndAndTheTimesOfReadRuns) {
  StepWinds winds;
  RunList drawn;
  drawn.runs = 400;
  drawn.plan.box = SearchSettings{}.box;
  // From 03:00 to 12:00: the steps at 06:00 and 12:00.
  const RunWindTime start{true, StepWinds::T0 + 10800}, end{true, StepWinds::T0 + 43200};
  ASSERT_EQ(settle_run_winds(winds, start, end, drawn), STATUS_OK);
  EXPECT_EQ(drawn.plan.wind_steps, 2);
  EXPECT_EQ(drawn.wind_times.front(), winds.step_time(1));
  EXPECT_EQ(drawn.wind_times.back(), winds.step_time(2));
  int seen[4] = {};
  for (int64_t k = 0; k < drawn.runs; k++) {
    const WindLines* l;
    RunSample s = run_of(drawn, k, &l);
    ASSERT_TRUE(s.wind_time.given);
    int step = (int)((s.wind_time.seconds - StepWinds::T0) / 21600);
    ASSERT_TRUE(step == 1 || step == 2) << step;
    EXPECT_EQ(l, &winds.records[step]);  // the lines of the run's own step
    seen[step]++;
  }
  EXPECT_GT(seen[1], 150);
  EXPECT_GT(seen[2], 150);

  RunList none;
  none.runs = 1;
  EXPECT_EQ(settle_run_winds(winds, {true, StepWinds::T0 + 1}, {true, StepWinds::T0 + 21599}, none),
            STATUS_FAILED);

  // Read runs: each distinct time asked for once, in the order the runs first give it.
  std::vector<RunSample> rows(5, RunSample{1e10, 3, 0, 7000, {}});
  rows[0].wind_time = {true, StepWinds::T0 + 21600 * 3};
  rows[1].wind_time = {true, StepWinds::T0};
  rows[2].wind_time = {true, StepWinds::T0 + 21600 * 3};
  rows[4].wind_time = {true, StepWinds::T0};
  rows[3].wind_time = {true, StepWinds::T0 + 21600};
  RunList read;
  read.runs = 5;
  read.read = rows.data();
  winds.asked.clear();
  ASSERT_EQ(settle_run_winds(winds, {}, {}, read), STATUS_OK);
  ASSERT_EQ(winds.asked.size(), 3u);
  EXPECT_EQ(winds.asked[0].seconds, StepWinds::T0 + 21600 * 3);
  EXPECT_EQ(winds.asked[1].seconds, StepWinds::T0);
  const int want[5] = {3, 0, 3, 1, 0};
  for (int64_t k = 0; k < 5; k++) {
    const WindLines* l;
    RunSample s = run_of(read, k, &l);
    EXPECT_EQ(l, &winds.records[want[k]]) << k;
    EXPECT_EQ(s.wind_time.seconds, rows[(size_t)k].wind_time.seconds);
  }
}

}  // namespace
