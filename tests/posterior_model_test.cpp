// The posterior density through the real model: which coordinates a box samples, the priors
// (the mass's with its Jacobian in kg), the likelihood's two rules, the same misfit as the
// searches', the grain sizes as a second group, and a tight prior on the plume height pulling the
// posterior to it.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/misfit.hpp"
#include "inversion/grain_size_misfit.hpp"
#include "inversion/posterior_summary.hpp"
#include "posterior_scenario.hpp"

namespace {

TEST(PosteriorSpace, SamplesEveryParameterWhoseBoundsDifferInTheirOrder) {
  const SearchBox box = {2, 2, 1e9, 1e11, 5000, 9000, -1, 1};  // alpha fixed
  PosteriorSpace s = posterior_space(box, true, 0.2, 0.6);
  ASSERT_EQ(s.dimensions, 4);
  const int32_t order[] = {POSTERIOR_MASS, POSTERIOR_MEDIAN, POSTERIOR_HEIGHT, POSTERIOR_AGGREGATE};
  for (int j = 0; j < 4; j++) EXPECT_EQ(s.parameter[j], order[j]);
  EXPECT_EQ(s.lower[0], 9.0);  // log10 of the mass's bounds
  EXPECT_EQ(s.upper[0], 11.0);
  EXPECT_EQ(s.lower[3], 0.2);
  EXPECT_EQ(s.fixed[POSTERIOR_ALPHA], 2.0);
  EXPECT_EQ(natural_value(s, 0, 10.5), pow(10.0, 10.5));

  s = posterior_space(box, false, 0.3, 0.3);  // the mass in kg; the fraction fixed
  ASSERT_EQ(s.dimensions, 3);
  EXPECT_EQ(s.lower[0], 1e9);
  EXPECT_EQ(natural_value(s, 0, 4e10), 4e10);
  EXPECT_EQ(s.fixed[POSTERIOR_AGGREGATE], 0.3);
  EXPECT_EQ(posterior_space({2, 2, 1e9, 1e9, 5000, 5000, 0, 0}, true, 0, 0).dimensions, 0);
}

TEST(PosteriorDensity, FixedParametersAtTheirValuesAndTheSampledAtTheirs) {
  PosteriorModel m;
  m.configured = typical_eruption();
  m.space = posterior_space({2.5, 2.5, 1e9, 1e11, 5000, 9000, 0.5, 0.5}, true, 0.1, 0.4);
  const double x[] = {10.0, 7000.0, 0.25};
  const Eruption er = eruption_at(m, x);
  EXPECT_EQ(er.eruption_mass, 1e10);
  EXPECT_EQ(er.plume_height, 7000.0);
  EXPECT_EQ(er.aggregation.fraction, 0.25);
  EXPECT_EQ(er.alpha, 2.5);
  EXPECT_EQ(er.median_grainsize, 0.5);
  EXPECT_EQ(er.col_steps, m.configured.col_steps);
  const double outside[] = {11.5, 7000.0, 0.25};
  EXPECT_TRUE(inside_space(m.space, x));
  EXPECT_FALSE(inside_space(m.space, outside));
}

TEST(PosteriorDensity, NormalPriorsAndTheMassJacobianInKilograms) {
  PosteriorModel m;
  m.space =
      posterior_space({2, 5, 1e9, 1e11, 5000, 9000, 0, 0}, true, 0, 0);  // mass, alpha, height
  const double at[] = {10.3, 3.0, 7600.0};
  EXPECT_EQ(log_prior_at(m, at), 0.0);  // uniform in the box
  m.prior[POSTERIOR_HEIGHT] = {true, 7000.0, 200.0};
  m.prior[POSTERIOR_MEDIAN] = {true, 5.0, 0.1};  // on a fixed parameter: a constant, left out
  EXPECT_DOUBLE_EQ(log_prior_at(m, at), -0.5 * 9.0);
  m.prior[POSTERIOR_MASS] = {true, 10.0, 0.5};
  EXPECT_DOUBLE_EQ(log_prior_at(m, at), -0.5 * 9.0 - 0.5 * 0.36);
  // The same mass prior in kg: the density of log10 M times 1 / (M ln 10).
  m.space = posterior_space({2, 5, 1e9, 1e11, 5000, 9000, 0, 0}, false, 0, 0);
  const double in_kg[] = {pow(10.0, 10.3), 3.0, 7600.0};
  EXPECT_NEAR(log_prior_at(m, in_kg), -0.5 * 9.0 - 0.5 * 0.36 - log(in_kg[0] * log(10.0)), 1e-12);
}

TEST(PosteriorDensity, KnownErrorAndUnknownErrorIntegratedOut) {
  EXPECT_DOUBLE_EQ(group_log_likelihood(0.8, 20, 0.2), -0.8 / (2 * 0.04));
  EXPECT_DOUBLE_EQ(group_log_likelihood(0.8, 20, 0.0), -10 * log(0.8));
  // Unknown error: halving every residual raises the likelihood by N ln 2, whatever the scale.
  EXPECT_NEAR(group_log_likelihood(0.2, 20, 0.0) - group_log_likelihood(0.8, 20, 0.0),
              20 * log(2.0), 1e-12);
}

struct DensityOfTheModel : ::testing::Test {
  PosteriorScenario s;
  void SetUp() override {
    s.settings.box.min_eruption_mass = 1e9;
    s.settings.box.max_eruption_mass = 1e12;
    s.settings.box.min_plume_height = 5000;
    s.settings.box.max_plume_height = 12000;
    s.sample_box();
    ASSERT_EQ(s.model.space.dimensions, 2);
  }
};

TEST_F(DensityOfTheModel, MisfitAsTheSearchesComputeItAndTheTermsOfTheLoads) {
  InTurn in_turn(s);
  WalkerState w;
  w.x[0] = 10.2;
  w.x[1] = 9100.0;
  ASSERT_EQ(in_turn.walkers.evaluate(1, &w, nullptr), STATUS_OK);
  // The search's own evaluation of the same eruption, on records of its own.
  ModelSetup setup;
  DepositScratch scratch;
  DiscardedText quiet;
  Evaluator ev{setup, scratch, quiet, s.wind.data()};
  ev.misfit_kind = 3;
  ev.load_floor = 1e-12;
  std::vector<Point> pts = s.points;
  double misfit;
  ASSERT_EQ(evaluate(ev, eruption_at(s.model, w.x), pts.data(), (int32_t)pts.size(), &misfit),
            STATUS_OK);
  EXPECT_EQ(w.misfit, misfit);
  const double n = (double)pts.size();
  const double sum = misfit_term_sum(*find_misfit_kind(3), 1e-12, pts.data(), (int32_t)pts.size());
  EXPECT_EQ(sqrt(sum / n), misfit);  // the misfit is the root mean of the terms, bit for bit
  EXPECT_EQ(w.log_likelihood, -(n / 2.0) * log(sum));
  EXPECT_EQ(w.log_prior, 0.0);
}

TEST_F(DensityOfTheModel, GrainSizesAreASecondGroupWithTheirOwnError) {
  TwoBinSieve sieve;
  GrainSizeData& g = sieve.g;
  g.class_weight = 7.0;  // not used by the likelihood
  InTurn in_turn(s);
  in_turn.ev.grain_sizes = &g;
  s.model.load_error = 0.2;
  WalkerState w;
  w.x[0] = 10.6;
  w.x[1] = 7200.0;
  ASSERT_EQ(in_turn.walkers.evaluate(1, &w, nullptr), STATUS_OK);
  const MisfitKind& log_kind = *find_misfit_kind(3);
  const double loads =
      misfit_term_sum(log_kind, 1e-12, in_turn.points.data(), (int32_t)in_turn.points.size());
  const double pairs =
      grain_size_term_sum(log_kind, 1e-12, in_turn.setup, in_turn.points.data(), g);
  EXPECT_GT(pairs, 0.0);
  EXPECT_EQ(w.log_likelihood, -loads / (2.0 * (0.2 * 0.2)) + -(4.0 / 2.0) * log(pairs));
  // The misfit stays the searches': the loads' plus CLASS_WEIGHT times the grain sizes'.
  EXPECT_EQ(w.misfit, in_turn.ev.load_misfit + 7.0 * in_turn.ev.class_misfit);
}

TEST_F(DensityOfTheModel, ATightHeightPriorPullsThePlumeHeightToIt) {
  double mean_height[2];
  for (int with_prior = 0; with_prior < 2; with_prior++) {
    if (with_prior) s.model.prior[POSTERIOR_HEIGHT] = {true, 6500.0, 50.0};
    InTurn in_turn(s);
    SampledRun r;
    const double start[] = {log10(KNOWN_MASS), KNOWN_HEIGHT};
    sample(s.model.space, SamplerSettings{16, 600, 21}, 200, start, in_turn.walkers, r);
    ASSERT_EQ(r.status, STATUS_OK) << r.messages.text_;
    const CoordinateSummary h = summarise_posterior(r.chain, r.run, 600).coordinate[1];
    mean_height[with_prior] = h.mean;
    if (with_prior) {
      EXPECT_NEAR(h.mean, 6500.0, 3 * 50.0);
      EXPECT_LT(h.sd, 60.0);  // the data add to the prior, never widen it much
    }
  }
  EXPECT_GT(fabs(mean_height[0] - 6500.0), 600.0);  // without it, the data put it elsewhere
}

}  // namespace
