// The ensemble sampler on densities known in closed form, without the model: a correlated
// Gaussian in three dimensions (which the stretch move's z^(D-1) factor must get right), a
// uniform density on a box whose walls turn many proposals away (rejected unevaluated, without
// bending the uniform), and the walkers' start.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/ensemble_sampler.hpp"
#include "inversion/kept_chain.hpp"
#include "inversion/posterior_summary.hpp"
#include "scenario.hpp"
#include "support.hpp"

namespace {

// A density of the coordinates alone, as a fake of the model's evaluations; every position it is
// asked for is kept.
struct Density final : WalkerEvaluations {
  explicit Density(double (*f)(const double*)) : log_density(f) {}
  Status evaluate(int32_t count, WalkerState* states, double*) override {
    for (int32_t k = 0; k < count; k++) {
      states[k].log_prior = 0.0;
      states[k].log_likelihood = log_density(states[k].x);
      states[k].misfit = 0.0;
      asked.push_back(states[k]);
    }
    return STATUS_OK;
  }
  int32_t point_count() const override { return 0; }
  double (*log_density)(const double*);
  std::vector<WalkerState> asked;
};

PosteriorSpace cube(int32_t dimensions, double lower, double upper) {
  PosteriorSpace s;
  s.dimensions = dimensions;
  for (int32_t j = 0; j < dimensions; j++) {
    s.parameter[j] = j;
    s.lower[j] = lower;
    s.upper[j] = upper;
  }
  return s;
}

// sd 1, 2 and 0.5; the first two correlated by 0.8, the third independent.
const double SD[3] = {1.0, 2.0, 0.5};
const double RHO = 0.8;
double gaussian(const double* x) {
  const double a = x[0] / SD[0], b = x[1] / SD[1], c = x[2] / SD[2];
  return -0.5 * ((a * a - 2 * RHO * a * b + b * b) / (1 - RHO * RHO) + c * c);
}
double flat(const double*) { return 0.0; }

struct Sampled {
  KeptChain chain;
  SamplerRun run;
  KeptText messages;
  PosteriorSummary summary;
};

void run(const PosteriorSpace& space, Density& d, const double* best, SamplerSettings settings,
         int64_t burn, Sampled& r) {
  ASSERT_EQ(r.chain.make_room(settings.walkers, space.dimensions, settings.steps, burn, r.messages),
            STATUS_OK);
  ASSERT_EQ(run_ensemble(space, settings, best, d, r.chain, r.messages, &r.run), STATUS_OK)
      << r.messages.text_;
  r.summary = summarise_posterior(r.chain, r.run, settings.steps);
}

TEST(EnsembleSampler, CorrelatedGaussianInThreeDimensions) {
  Density d(gaussian);
  const PosteriorSpace space = cube(3, -20.0, 20.0);
  const double best[3] = {1.0, -1.0, 0.5};
  Sampled r;
  run(space, d, best, SamplerSettings{24, 3000, 3}, 600, r);
  for (int j = 0; j < 3; j++) {
    const CoordinateSummary& c = r.summary.coordinate[j];
    const double error = SD[j] / sqrt(c.effective_samples);
    EXPECT_NEAR(c.mean, 0.0, 4 * error) << j;
    EXPECT_NEAR(c.sd, SD[j], 4 * SD[j] / sqrt(2 * c.effective_samples)) << j;
    EXPECT_NEAR(c.percentile[2], 0.0, 4 * error * sqrt(3.141592653589793 / 2)) << j;
  }
  const double ess = std::min(r.summary.coordinate[0].effective_samples,
                              r.summary.coordinate[1].effective_samples);
  EXPECT_NEAR(r.summary.correlation[1], RHO, 4 * (1 - RHO * RHO) / sqrt(ess));
  EXPECT_NEAR(r.summary.correlation[2], 0.0, 4 / sqrt(ess));
  EXPECT_EQ(r.summary.correlation[1], r.summary.correlation[3]);  // symmetric
  EXPECT_EQ(r.summary.correlation[0], 1.0);
  // The acceptance of the stretch move on a Gaussian in three dimensions: well away from 0 and 1.
  EXPECT_GT(r.summary.acceptance_mean, 0.3);
  EXPECT_LT(r.summary.acceptance_mean, 0.9);
  EXPECT_FALSE(r.summary.too_short);
}

TEST(EnsembleSampler, WallsRejectProposalsUnevaluatedAndKeepTheUniform) {
  for (int32_t dimensions : {1, 2}) {
    Density d(flat);
    const PosteriorSpace space = cube(dimensions, 0.0, 1.0);
    const double best[2] = {0.0, 1.0};  // a bound, a corner: the start is reflected in
    Sampled r;
    run(space, d, best, SamplerSettings{16, 1500, 5}, 100, r);
    ASSERT_EQ((int64_t)d.asked.size(), r.run.evaluations);
    for (const WalkerState& s : d.asked)
      for (int32_t j = 0; j < dimensions; j++) EXPECT_TRUE(s.x[j] >= 0.0 && s.x[j] <= 1.0);
    EXPECT_LT(r.run.evaluations, 16 + 16 * 1500);
    if (dimensions == 1) {
      // In one dimension a flat density accepts every proposal inside: each evaluation after
      // the start's is a move.
      int64_t accepted = 0;
      for (int64_t a : r.run.accepted) accepted += a;
      EXPECT_EQ(r.run.evaluations, 16 + accepted);
    }
    for (int32_t j = 0; j < dimensions; j++) {
      const CoordinateSummary& c = r.summary.coordinate[j];
      const double sd = 1 / sqrt(12.0);
      EXPECT_NEAR(c.mean, 0.5, 4 * sd / sqrt(c.effective_samples)) << j;
      EXPECT_NEAR(c.percentile[0], 0.05, 4 * sqrt(0.05 * 0.95 / c.effective_samples)) << j;
      EXPECT_NEAR(c.percentile[4], 0.95, 4 * sqrt(0.05 * 0.95 / c.effective_samples)) << j;
    }
  }
}

TEST(EnsembleSampler, WalkersStartInASmallBallAroundTheBestReflectedIntoTheBox) {
  const PosteriorSpace space = cube(2, -1.0, 3.0);  // ranges of 4: a ball of 4e-4
  struct Case {
    double best[2];
  } cases[] = {{{1.0, 2.0}}, {{-1.0, 3.0}}, {{3.0, -1.0}}};
  for (const Case& c : cases) {
    std::vector<double> offsets[2];
    for (int32_t w = 0; w < 64; w++) {
      double x[2];
      walker_start(space, c.best, 11, w, x);
      for (int j = 0; j < 2; j++) {
        EXPECT_GE(x[j], space.lower[j]);
        EXPECT_LE(x[j], space.upper[j]);
        offsets[j].push_back(x[j] - c.best[j]);
      }
    }
    for (int j = 0; j < 2; j++) {
      double sum = 0.0, squares = 0.0;
      for (double o : offsets[j]) {
        EXPECT_LT(fabs(o), 10 * START_BALL * 4.0);
        sum += fabs(o);
        squares += o * o;
      }
      // A normal offset of sd 4e-4: its mean absolute value is 0.8 of that.
      EXPECT_NEAR(sqrt(squares / 64), START_BALL * 4.0, 0.4 * START_BALL * 4.0);
      EXPECT_GT(sum, 0.0);
    }
  }
  // The same walker, seed and best give the same start; another seed another.
  double a[2], b[2], other[2];
  walker_start(space, cases[0].best, 11, 5, a);
  walker_start(space, cases[0].best, 11, 5, b);
  walker_start(space, cases[0].best, 12, 5, other);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_NE(a[0], other[0]);
}

TEST(EnsembleSampler, AStartWhereTheDensityIsNotFiniteIsRefused) {
  Density d([](const double* x) { return x[0] < 0.5 ? -INFINITY : 0.0; });
  const PosteriorSpace space = cube(1, 0.0, 1.0);
  const double best = 0.5;  // half the walkers start below it
  SamplerRun out;
  KeptText messages;
  KeptChain chain;
  ASSERT_EQ(chain.make_room(8, 1, 10, 0, messages), STATUS_OK);
  EXPECT_EQ(run_ensemble(space, SamplerSettings{8, 10, 1}, &best, d, chain, messages, &out),
            STATUS_FAILED);
  EXPECT_NE(messages.text_.find("The posterior density is not finite where walker "),
            std::string::npos);
  EXPECT_EQ(count_lines(messages.text_), 1);
}

}  // namespace
