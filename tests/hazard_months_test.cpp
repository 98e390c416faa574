// The hazard's runs month by month: the steps a season's runs draw among, and each month's
// accumulators from the runs side by side against a plain loop over that month's runs (its
// loads added in run order within each block of 64 runs, the blocks in order), the year's
// against a plain loop over every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/wind_time.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/one_run.hpp"
#include "hazard/run_list.hpp"
#include "parallel/hazard_threads.hpp"
#include "scenario.hpp"

namespace {

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// A wind in time with a step every ten days from 2024-05-01: May 1, 11, 21 and 31, June 10, 20
// and 30, July 10; each step its own wind, stronger and turning step after step.
struct TenDaySteps final : RunWinds {
  explicit TenDaySteps(const Eruption& er) {
    const std::vector<WindLevel> rising = rising_wind(er);
    for (int i = 0; i < STEPS; i++) {
      for (const WindLevel& l : rising)
        lines[i].push_back({l.wind_height, l.wind_speed * (1.0 + 0.2 * i), 60.0 + 20.0 * i});
      records[i] = {lines[i].data(), (int32_t)lines[i].size()};
    }
  }
  int32_t step_count() const override { return STEPS; }
  WindSeconds step_time(int32_t i) const override { return MAY_1 + 864000 * (WindSeconds)i; }
  Status lines_at(const RunWindTime& t, const WindLines** out) override {
    for (int i = 0; i < STEPS; i++)
      if (t.given && t.seconds == step_time(i)) {
        *out = &records[i];
        return STATUS_OK;
      }
    return STATUS_FAILED;
  }
  static constexpr int STEPS = 8;
  static constexpr WindSeconds MAY_1 = 1714521600;  // 2024-05-01T00:00Z
  std::vector<WindLine> lines[STEPS];
  WindLines records[STEPS];
};

constexpr MonthSet month_bit(int m) { return (MonthSet)(1u << (m - 1)); }

TEST(HazardMonths, TheStepsOfTheMonthsGiven) {
  const Eruption er = typical_eruption();
  TenDaySteps winds(er);
  const struct {
    MonthSet months;
    RunWindTime start;
    std::vector<int> steps;  // drawn among, in order
    Status status;
  } cases[] = {
      {0, {}, {0, 1, 2, 3, 4, 5, 6, 7}, STATUS_OK},
      {month_bit(6), {}, {4, 5, 6}, STATUS_OK},
      {month_bit(5) | month_bit(7), {}, {0, 1, 2, 3, 7}, STATUS_OK},
      {month_bit(5) | month_bit(7), {true, TenDaySteps::MAY_1 + 864000 * 2}, {2, 3, 7}, STATUS_OK},
      // August has no step of the file; May none after WIND_START.
      {month_bit(6) | month_bit(8), {}, {}, STATUS_FAILED},
      {month_bit(5), {true, TenDaySteps::MAY_1 + 864000 * 4}, {}, STATUS_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(month_list_text(c.months) + (c.start.given ? " from a start" : ""));
    RunList list;
    list.runs = 300;
    list.plan.box = SearchSettings{}.box;
    ASSERT_EQ(settle_run_winds(winds, c.start, {}, list, c.months), c.status);
    if (c.status != STATUS_OK) continue;
    ASSERT_EQ(list.plan.wind_steps, (int32_t)c.steps.size());
    std::vector<int> seen(TenDaySteps::STEPS, 0);
    int64_t per_month[MONTHS];
    month_run_counts(list, per_month);
    int64_t counted[MONTHS] = {};
    for (int64_t k = 0; k < list.runs; k++) {
      const WindLines* l;
      RunSample s = run_of(list, k, &l);
      const int step = (int)((s.wind_time.seconds - TenDaySteps::MAY_1) / 864000);
      ASSERT_NE(std::find(c.steps.begin(), c.steps.end(), step), c.steps.end()) << step;
      EXPECT_EQ(l, &winds.records[step]);
      EXPECT_EQ(run_month(list, k), wind_month(s.wind_time.seconds));
      counted[run_month(list, k) - 1]++;
      seen[(size_t)step]++;
    }
    for (int step : c.steps) EXPECT_GT(seen[(size_t)step], 0) << step;
    for (int m = 0; m < MONTHS; m++) EXPECT_EQ(per_month[m], counted[m]) << m + 1;
  }
  EXPECT_EQ(month_list_text(month_bit(1) | month_bit(6) | month_bit(12)), "1,6,12");
}

// WIND_MONTHS as written: months from 1 to 12 separated by commas, each at most once.
TEST(HazardMonths, MonthListsAsWritten) {
  const struct {
    const char* text;
    MonthSet months;  // 0: not such a list
  } cases[] = {{"6,7,8", month_bit(6) | month_bit(7) | month_bit(8)},
               {"12,1,2", month_bit(12) | month_bit(1) | month_bit(2)},
               {"06", month_bit(6)},
               {"1,2,3,4,5,6,7,8,9,10,11,12", 0x0fff},
               {"", 0}, {"0", 0}, {"13", 0}, {"6,6", 0}, {"6,,7", 0}, {"6,7,", 0},
               {",6", 0}, {"6;7", 0}, {"6-8", 0}, {"six", 0}, {"0006", 0}};
  for (const auto& c : cases) EXPECT_EQ(parse_months(c.text), c.months) << c.text;
}

TEST(HazardMonths, EachMonthsAccumulatorsAsAPlainLoopOverItsRuns) {
  Eruption er = typical_eruption();
  TenDaySteps winds(er);
  MapGrid grid{-6000.0, -6000.0, 600.0, 1000.0, 20, 20};
  const size_t nodes = 400;
  std::vector<Point> pts = {point_at(2000, 3000, 1000), point_at(-1000, 500, 600)};
  HazardModel model;
  model.configured = er;
  model.grid = &grid;
  model.points = pts.data();
  model.point_count = 2;
  RunList list;
  list.runs = 200;  // three whole blocks and a part
  list.plan.box = {2.0, 5.0, 1e9, 1e11, 3000.0, 9000.0, -1.0, 2.0};
  list.plan.seed = 8;
  ASSERT_EQ(settle_run_winds(winds, {}, {}, list), STATUS_OK);
  const std::vector<double> thresholds = {1e-2, 1.0, 100.0};

  // The plain loop: every run in turn, its loads into its month's block sum, each month's block
  // sums added at the end of every block in which it has a run.
  int64_t per_month[MONTHS];
  month_run_counts(list, per_month);
  EXPECT_GT(per_month[4], 0);
  EXPECT_GT(per_month[5], 0);
  EXPECT_GT(per_month[6], 0);
  MonthAccumulators plain;
  for (int m = 0; m < MONTHS; m++) {
    if (per_month[m] == 0) continue;
    ASSERT_EQ(make_accumulators(plain.month[m], (int64_t)nodes, thresholds), STATUS_OK);
  }
  // And the year's as a run without months makes them: every run counted, every block summed.
  GridAccumulators plain_year;
  ASSERT_EQ(make_accumulators(plain_year, (int64_t)nodes, thresholds), STATUS_OK);
  std::vector<double> year_block(nodes, 0.0);
  std::vector<std::vector<double>> block(MONTHS, std::vector<double>(nodes, 0.0));
  std::vector<bool> in_block(MONTHS, false);
  std::vector<double> loads(nodes);
  std::vector<std::vector<double>> month_points(MONTHS);  // site after site, in run order
  RunWorkspace w(stderr);
  const WindLines* first;
  (void)run_of(list, 0, &first);
  ASSERT_EQ(prepare_workspace(w, model, *first), STATUS_OK);
  for (int64_t k = 0; k < list.runs; k++) {
    const WindLines* l;
    RunSample s = run_of(list, k, &l);
    double at[2];
    ASSERT_EQ(compute_run(model, s, *l, w, loads.data(), at), STATUS_OK);
    const int m = run_month(list, k) - 1;
    std::vector<double>& mp = month_points[(size_t)m];
    mp.insert(mp.begin() + (long)(mp.size() / 2), at[0]);
    mp.push_back(at[1]);
    count_run(plain.month[m], loads.data());
    count_run(plain_year, loads.data());
    for (size_t n = 0; n < nodes; n++) block[(size_t)m][n] += loads[n];
    for (size_t n = 0; n < nodes; n++) year_block[n] += loads[n];
    in_block[(size_t)m] = true;
    if (k % 64 == 63 || k == list.runs - 1) {
      add_block_sum(plain_year, year_block.data());
      std::fill(year_block.begin(), year_block.end(), 0.0);
    }
    if (k % 64 == 63 || k == list.runs - 1)
      for (int b = 0; b < MONTHS; b++) {
        if (!in_block[(size_t)b]) continue;
        add_block_sum(plain.month[b], block[(size_t)b].data());
        std::fill(block[(size_t)b].begin(), block[(size_t)b].end(), 0.0);
        in_block[(size_t)b] = false;
      }
  }

  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    GridAccumulators year;
    MonthAccumulators months;
    ASSERT_EQ(make_accumulators(year, (int64_t)nodes, thresholds), STATUS_OK);
    for (int m = 0; m < MONTHS; m++) {
      if (per_month[m] == 0) continue;
      ASSERT_EQ(make_accumulators(months.month[m], (int64_t)nodes, thresholds), STATUS_OK);
    }
    AllBlocksInOrder feed(list.runs, &year);
    std::vector<double> point_loads(2 * (size_t)list.runs);
    HazardTargets targets{&year, point_loads.data(), list.runs, &months};
    ASSERT_EQ(run_hazard_threads(model, list, targets, feed, threads, stderr, nullptr), STATUS_OK);
    for (int m = 1; m <= MONTHS; m++) {
      std::vector<double> gathered;
      month_point_loads(list, m, point_loads.data(), 2, gathered);
      EXPECT_EQ(gathered, month_points[(size_t)m - 1]) << m;
    }
    for (int m = 0; m < MONTHS; m++) {
      const GridAccumulators& a = months.month[m];
      const GridAccumulators& p = plain.month[m];
      EXPECT_EQ(a.nodes, p.nodes) << m + 1;
      EXPECT_EQ(a.counts, p.counts) << m + 1;
      EXPECT_EQ(a.histogram, p.histogram) << m + 1;
      EXPECT_EQ(a.blocks_added, p.blocks_added) << m + 1;
      for (size_t n = 0; n < a.sum.size(); n++)
        ASSERT_TRUE(same_bits(a.sum[n], p.sum[n])) << m + 1 << " " << n;
    }
    // The year's are those of a run without months (its counts the months' together), and its
    // loads reached the thresholds at some node.
    EXPECT_EQ(year.counts, plain_year.counts);
    EXPECT_EQ(year.histogram, plain_year.histogram);
    EXPECT_EQ(year.nan_loads, plain_year.nan_loads);
    for (size_t n = 0; n < nodes; n++) ASSERT_TRUE(same_bits(year.sum[n], plain_year.sum[n])) << n;
    EXPECT_GT(*std::max_element(year.counts.begin() + (long)nodes, year.counts.end()), 0u);
  }
}

}  // namespace
