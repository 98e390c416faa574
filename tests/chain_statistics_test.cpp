// The statistics of the chains: the percentile's definition, the integrated autocorrelation time
// on chains whose time is known, correlations, the rule of a chain too short to trust, the rule
// of the other modes, and which samples the predictive takes.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/counter_stream.hpp"
#include "inversion/chain_statistics.hpp"
#include "inversion/posterior_summary.hpp"

namespace {

TEST(Percentile, LinearBetweenOrderStatisticsAtNMinusOneTimesP) {
  struct Case {
    std::vector<double> sorted;
    double percent, expected;
  } cases[] = {
      {{1, 2, 3, 4}, 50, 2.5},
      {{1, 2, 3, 4}, 0, 1},
      {{1, 2, 3, 4}, 100, 4},
      {{10, 20}, 5, 10.5},
      {{10, 20}, 95, 19.5},
      {{7}, 16, 7},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 84, 8.4},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(percentile_of_sorted(c.sorted.data(), (int64_t)c.sorted.size(), c.percent),
                     c.expected)
        << c.percent;
  EXPECT_TRUE(std::isnan(percentile_of_sorted(nullptr, 0, 50)));
}

// `walkers` autoregressive chains x_{i+1} = phi x_i + e_i of `steps` steps, whose integrated
// autocorrelation time is (1 + phi) / (1 - phi).
std::vector<double> autoregressive(double phi, int32_t walkers, int64_t steps) {
  std::vector<double> x((size_t)walkers * (size_t)steps);
  for (int32_t w = 0; w < walkers; w++) {
    double v = 0.0;
    for (int64_t i = 0; i < steps; i++) {
      const double u1 = counter_uniform(splitmix64_mix((uint64_t)w << 40 ^ (uint64_t)(2 * i)));
      const double u2 = counter_uniform(splitmix64_mix((uint64_t)w << 40 ^ (uint64_t)(2 * i + 1)));
      const double e = sqrt(-2 * log(1 - u1)) * cos(6.283185307179586 * u2);
      v = phi * v + e;
      x[(size_t)w * (size_t)steps + (size_t)i] = v;
    }
  }
  return x;
}

TEST(AutocorrelationTime, KnownForAutoregressiveChains) {
  for (double phi : {0.0, 0.5, 0.8}) {
    const std::vector<double> x = autoregressive(phi, 32, 4000);
    const AutocorrelationTime t = autocorrelation_time(x.data(), 32, 4000, AUTOCORRELATION_WINDOW);
    const double tau = (1 + phi) / (1 - phi);
    EXPECT_NEAR(t.tau, tau, 0.1 * tau) << phi;
    // The window is the first at least 5 tau of the sum so far.
    EXPECT_GE((double)t.window, AUTOCORRELATION_WINDOW * t.tau) << phi;
    EXPECT_LT((double)t.window, 3 * AUTOCORRELATION_WINDOW * tau + 2) << phi;
  }
}

TEST(AutocorrelationTime, AWalkerThatNeverMovesCountsAsCorrelatedAtEveryLag) {
  std::vector<double> x = autoregressive(0.0, 2, 300);
  for (int64_t i = 0; i < 300; i++) x[300 + (size_t)i] = 4.0;  // walker 1 never moves
  const AutocorrelationTime t = autocorrelation_time(x.data(), 2, 300, AUTOCORRELATION_WINDOW);
  // Half the ensemble correlated at every lag: no window is found, the sum runs to the end.
  EXPECT_EQ(t.window, 299);
  EXPECT_GT(t.tau, 100.0);
  const double one = 2.5;
  EXPECT_EQ(autocorrelation_time(&one, 1, 1, AUTOCORRELATION_WINDOW).tau, 1.0);
}

TEST(Correlation, OfLinearSeriesAndOfAConstant) {
  const double a[] = {1, 2, 3, 4, 5}, b[] = {3, 5, 7, 9, 11}, c[] = {5, 4, 3, 2, 1},
               k[] = {2, 2, 2, 2, 2};
  EXPECT_DOUBLE_EQ(correlation_of(a, 3, b, 7, 5), 1.0);
  EXPECT_DOUBLE_EQ(correlation_of(a, 3, c, 3, 5), -1.0);
  EXPECT_TRUE(std::isnan(correlation_of(a, 3, k, 2, 5)));
  EXPECT_DOUBLE_EQ(sd_of(a, 5, mean_of(a, 5)), sqrt(2.5));
  EXPECT_TRUE(std::isnan(sd_of(a, 1, 1.0)));
}

PosteriorSummary summary(int64_t kept_steps, double tau, double acceptance) {
  PosteriorSummary s;
  s.dimensions = 2;
  s.kept_steps = kept_steps;
  s.coordinate[0].tau = 3.0;
  s.coordinate[1].tau = tau;
  s.acceptance_mean = acceptance;
  return s;
}

TEST(TooShort, FewerThanFiftyTausOfKeptStepsOrAcceptanceBelowATenth) {
  struct Case {
    int64_t kept;
    double tau, acceptance;
    bool too_short;
  } cases[] = {
      {1000, 19.9, 0.3, false}, {1000, 20.0, 0.3, false}, {1000, 20.1, 0.3, true},
      {1000, 5.0, 0.1, false},  {1000, 5.0, 0.099, true}, {1000, NAN, 0.3, true},
      {1000, 5.0, NAN, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chain_too_short(summary(c.kept, c.tau, c.acceptance)), c.too_short)
        << c.kept << " " << c.tau << " " << c.acceptance;
}

TEST(OtherModes, NearTheBestMisfitAndOutsideTheNinetyNinePercentInterval) {
  PosteriorSpace space;
  space.dimensions = 2;
  space.parameter[0] = POSTERIOR_MASS;
  space.parameter[1] = POSTERIOR_HEIGHT;
  space.log_mass = true;
  PosteriorSummary s;
  s.dimensions = 2;
  s.coordinate[0].percentile[5] = 10.0;  // log10 of the mass from 10 to 10.5
  s.coordinate[0].percentile[6] = 10.5;
  s.coordinate[1].percentile[5] = 7000;
  s.coordinate[1].percentile[6] = 9000;
  auto end = [](double mass, double height, double misfit) {
    SearchEnd e;
    e.value[POSTERIOR_MASS] = mass;
    e.value[POSTERIOR_HEIGHT] = height;
    e.value[POSTERIOR_ALPHA] = 100.0;  // not sampled: never looked at
    e.misfit = misfit;
    return e;
  };
  const std::vector<SearchEnd> ends = {
      end(2e10, 8000, 0.50),   // the best, inside
      end(2e10, 12000, 0.54),  // within 10 %, outside in height: named
      end(5e11, 8000, 0.55),   // within 10 %, outside in mass (log10 11.7): named
      end(2e10, 12000, 0.56),  // outside, but 12 % worse
      end(2e10, 8500, 0.51),   // near, inside
      end(2e10, 12000, NAN),   // no misfit
  };
  EXPECT_EQ(other_modes(space, s, ends, 0), (std::vector<int32_t>{1, 2}));
  // The best is the sampler's start, never another mode, even when it stopped short outside.
  std::vector<SearchEnd> short_best = ends;
  short_best[0] = end(2e10, 12000, 0.50);
  EXPECT_EQ(other_modes(space, s, short_best, 0), (std::vector<int32_t>{1, 2}));
}

TEST(PredictivePicks, EverySampleUpToTheMostElseSpreadEvenly) {
  EXPECT_EQ(predictive_picks(4, 1000), (std::vector<int64_t>{0, 1, 2, 3}));
  const std::vector<int64_t> p = predictive_picks(2500, 1000);
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 5);
  EXPECT_EQ(p[999], 2497);
  EXPECT_EQ(predictive_picks(1000, 1000).back(), 999);
}

}  // namespace
