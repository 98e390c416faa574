// The draws of the hazard's runs against their definitions: the mass from a plume height and a
// duration worked by hand; each distribution's sample mean and its distribution function at a
// few values over many runs, within their sampling error; the normal's truncation by drawing
// again; lists; equal bounds; and the default draws bit for bit as the box has always drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/draw_settings.hpp"
#include "hazard/draws.hpp"
#include "hazard/run_stream.hpp"
#include "hazard/sampling.hpp"

namespace {

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

double normal_cdf(double x, double mean, double sd) {
  return 0.5 * erfc(-(x - mean) / (sd * M_SQRT2));
}

TEST(HazardDraws, MassFromThePlumeHeightAndTheDuration) {
  // H = 2.00 V^0.241 at 11 km above the vent: V = 5.5^(1 / 0.241) = 1180.441188640359 m3/s,
  // an hour of it at 2500 kg/m3.
  EXPECT_DOUBLE_EQ(mass_from_height(2500.0, 12000.0, 1000.0, 3600.0), 1.0623970697763231e10);
  // 2 km above the vent is 1 m3/s.
  EXPECT_DOUBLE_EQ(mass_from_height(1000.0, 2500.0, 500.0, 60.0), 60000.0);

  SamplingPlan plan;
  plan.box = {2.0, 5.0, 1e9, 1e10, 12000.0, 12000.0, -1.0, 1.0};  // the mass box binds nothing
  plan.seed = 3;
  plan.vent_elevation = 1000.0;
  plan.draws.mass_from_height = true;
  plan.draws.min_duration = 600.0;
  plan.draws.max_duration = 86400.0;
  int32_t step;
  double shortest = INFINITY, longest = 0.0, first_decade = 0.0;
  for (int64_t k = 0; k < 4000; k++) {
    RunSample s = draw_run(plan, k, &step);
    ASSERT_TRUE(s.duration >= 600.0 && s.duration <= 86400.0) << s.duration;
    EXPECT_TRUE(same_bits(s.eruption_mass, mass_from_height(2500.0, 12000.0, 1000.0, s.duration)));
    shortest = std::min(shortest, s.duration);
    longest = std::max(longest, s.duration);
    first_decade += s.duration < 6000.0 ? 1 : 0;
  }
  // Log-uniform by default: log10(10) / log10(144) = 46 % of the durations in the first decade.
  EXPECT_NEAR(first_decade / 4000.0, 1.0 / log10(144.0), 0.04);
  EXPECT_LT(shortest, 700.0);
  EXPECT_GT(longest, 80000.0);
}

// One distribution drawn over many runs: its draws' mean, and the fraction at or below each of
// three values, against the definition.
struct DrawCase {
  const char* name;
  Distribution kind;
  double mean, sd;  // of the normal
  bool on_log10;
  double low, high;
  double want_mean;            // of the values (of their log10 when on_log10)
  double mean_error;           // the mean's standard error over RUNS draws
  double at[3], want_cdf[3];   // the fraction of the draws at or below at[i]
};

constexpr int64_t RUNS = 20000;

// A normal of `mean` and `sd` truncated to low..high: its mean, mean + sd (phi(a) - phi(b)) /
// (Phi(b) - Phi(a)) with a and b the bounds in sds from the mean, and its distribution function.
double truncated_mean(double mean, double sd, double low, double high) {
  const double a = (low - mean) / sd, b = (high - mean) / sd;
  const double phi_a = exp(-a * a / 2) / sqrt(2 * M_PI), phi_b = exp(-b * b / 2) / sqrt(2 * M_PI);
  return mean + sd * (phi_a - phi_b) / (normal_cdf(b, 0, 1) - normal_cdf(a, 0, 1));
}
double truncated_cdf(double x, double mean, double sd, double low, double high) {
  return (normal_cdf(x, mean, sd) - normal_cdf(low, mean, sd)) /
         (normal_cdf(high, mean, sd) - normal_cdf(low, mean, sd));
}

TEST(HazardDraws, EachDistributionAgainstItsDefinition) {
  const double n = (double)RUNS;
  // 12000 +- 2000 m in 6000..15000 (93 % inside), and 16000 +- 2000 in the same box, its mean
  // outside it (31 % inside).
  auto near_cdf = [](double x) { return truncated_cdf(x, 12000, 2000, 6000, 15000); };
  auto far_cdf = [](double x) { return truncated_cdf(x, 16000, 2000, 6000, 15000); };
  const DrawCase cases[] = {
      {"uniform", Distribution::UNIFORM, 0, 0, false, 2.0, 5.0, 3.5, 3.0 / sqrt(12 * n),
       {2.3, 3.5, 4.7}, {0.1, 0.5, 0.9}},
      {"log_uniform", Distribution::LOG_UNIFORM, 0, 0, true, 1e9, 1e12, 10.5, 3.0 / sqrt(12 * n),
       {1e9 * pow(10, 0.3), 1e10, 1e11}, {0.1, 1.0 / 3.0, 2.0 / 3.0}},
      {"normal, wide box", Distribution::NORMAL, 0.5, 0.2, false, -10.0, 10.0, 0.5, 0.2 / sqrt(n),
       {0.5 - 0.2, 0.5, 0.5 + 0.4}, {normal_cdf(-1, 0, 1), 0.5, normal_cdf(2, 0, 1)}},
      {"normal, truncated", Distribution::NORMAL, 12000, 2000, false, 6000, 15000,
       truncated_mean(12000, 2000, 6000, 15000), 2000.0 / sqrt(n), {9000, 12000, 14000},
       {near_cdf(9000), near_cdf(12000), near_cdf(14000)}},
      {"normal, mostly outside", Distribution::NORMAL, 16000, 2000, false, 6000, 15000,
       truncated_mean(16000, 2000, 6000, 15000), 2000.0 / sqrt(n), {12000, 14000, 14900},
       {far_cdf(12000), far_cdf(14000), far_cdf(14900)}},
      {"normal of log10", Distribution::NORMAL, 10.3, 0.5, true, 1e8, 1e13, 10.3, 0.5 / sqrt(n),
       {pow(10, 9.8), pow(10, 10.3), pow(10, 11.3)},
       {normal_cdf(-1, 0, 1), 0.5, normal_cdf(2, 0, 1)}},
  };
  const std::vector<double> no_list;
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterDistribution d;
    d.kind.row = (int32_t)c.kind;
    d.mean = c.mean;
    d.sd = c.sd;
    std::vector<double> v((size_t)RUNS);
    double sum = 0.0;
    for (int64_t k = 0; k < RUNS; k++) {
      v[(size_t)k] = draw_value(c.kind, d, c.on_log10, c.low, c.high, no_list, 9, (uint64_t)k, 3);
      ASSERT_TRUE(v[(size_t)k] >= c.low && v[(size_t)k] <= c.high) << v[(size_t)k];
      sum += c.on_log10 ? log10(v[(size_t)k]) : v[(size_t)k];
    }
    EXPECT_NEAR(sum / n, c.want_mean, 5 * c.mean_error);
    for (int i = 0; i < 3; i++) {
      const double below = (double)std::count_if(v.begin(), v.end(),
                                                 [&](double x) { return x <= c.at[i]; }) / n;
      // The fraction's standard error is at most 0.5 / sqrt(n) = 0.0035.
      EXPECT_NEAR(below, c.want_cdf[i], 0.018) << c.at[i];
    }
  }
}

TEST(HazardDraws, ListsEqualBoundsAndTheirStreams) {
  const std::vector<double> heights = {8000, 9500, 12000, 15000};
  ParameterDistribution d;
  d.kind.row = (int32_t)Distribution::LIST;
  int seen[4] = {};
  for (int64_t k = 0; k < RUNS; k++) {
    double h = draw_value(Distribution::LIST, d, false, 6000, 15000, heights, 1, (uint64_t)k, 3);
    auto at = std::find(heights.begin(), heights.end(), h);
    ASSERT_NE(at, heights.end()) << h;
    seen[at - heights.begin()]++;
  }
  for (int i = 0; i < 4; i++) EXPECT_NEAR(seen[i] / (double)RUNS, 0.25, 0.02) << i;

  // Equal bounds are the bound, whatever the distribution (a normal draws nothing).
  d.mean = 20000;
  d.sd = 1;
  for (Distribution kind : {Distribution::UNIFORM, Distribution::LOG_UNIFORM, Distribution::NORMAL})
    EXPECT_EQ(draw_value(kind, d, false, 7000, 7000, {}, 1, 5, 3), 7000.0);

  // The same run and draw give the same value; another run or seed another one.
  d.mean = 12000;
  d.sd = 2000;
  const double x = draw_value(Distribution::NORMAL, d, false, 6000, 15000, {}, 4, 77, 3);
  EXPECT_TRUE(same_bits(x, draw_value(Distribution::NORMAL, d, false, 6000, 15000, {}, 4, 77, 3)));
  EXPECT_NE(x, draw_value(Distribution::NORMAL, d, false, 6000, 15000, {}, 4, 78, 3));
  EXPECT_NE(x, draw_value(Distribution::NORMAL, d, false, 6000, 15000, {}, 5, 77, 3));
}

// Without the new keys every run draws what it always drew: each parameter uniform from its own
// draw, the mass log-uniform under LOG_MASS 1, and no duration.
TEST(HazardDraws, DefaultDrawsAreTheBoxsUniformDrawsBitForBit) {
  for (bool log_mass : {false, true}) {
    SamplingPlan plan;
    plan.box = {2.0, 5.0, 1e9, 1e12, 6000.0, 15000.0, -1.0, 3.0};
    plan.log_mass = log_mass;
    plan.seed = 11;
    for (int64_t k = 0; k < 200; k++) {
      auto u = [&](uint32_t d) { return run_stream_uniform(11, (uint64_t)k, d); };
      int32_t step;
      RunSample s = draw_run(plan, k, &step);
      const double mass = log_mass ? pow(10.0, 9.0 + u(DRAW_MASS) * (12.0 - 9.0))
                                        : 1e9 + u(DRAW_MASS) * (1e12 - 1e9);
      EXPECT_TRUE(same_bits(s.eruption_mass, mass)) << k;
      EXPECT_TRUE(same_bits(s.alpha, 2.0 + u(DRAW_ALPHA) * (5.0 - 2.0))) << k;
      EXPECT_TRUE(same_bits(s.median_grainsize, -1.0 + u(DRAW_MEDIAN) * (3.0 - -1.0))) << k;
      EXPECT_TRUE(same_bits(s.plume_height, 6000.0 + u(DRAW_HEIGHT) * (15000.0 - 6000.0))) << k;
      EXPECT_TRUE(std::isnan(s.duration));
    }
  }
}

TEST(HazardDraws, TheShareOfANormalInsideItsBox) {
  EXPECT_NEAR(normal_probability_between(0, 1, -1, 1), 0.6826894921370859, 1e-15);
  EXPECT_NEAR(normal_probability_between(12000, 2000, 6000, 15000),
              normal_cdf(1.5, 0, 1) - normal_cdf(-3, 0, 1), 1e-15);
  // Far in either tail the share keeps its digits: P(9 < Z < 10) = Q(9) - Q(10) = 1.1285122e-19.
  EXPECT_NEAR(normal_probability_between(0, 1, 9, 10) / 1.1285122074236006e-19, 1.0, 1e-9);
  EXPECT_NEAR(normal_probability_between(0, 1, -10, -9) / 1.1285122074236006e-19, 1.0, 1e-9);
}

}  // namespace
