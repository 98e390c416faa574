// The one posterior known in closed form, through the real model and misfit: only the mass free,
// on log10 of it, the log misfit with a floor far below every load. The load is proportional to
// the mass, so every term is (log10 M - b_i)^2 with b_i = log10(observed_i / computed_i at 1 kg),
// and log10 M is normal about the mean of the b_i with variance s^2 / N for a known error s, and
// a Student t with N - 1 degrees of freedom, the same centre and scale^2 = sum (b_i - mean)^2 /
// (N (N - 1)) when the error is integrated out. The sampled mean, sd and 5 and 95 % percentiles
// must lie within 4 Monte Carlo standard errors of these.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/posterior_summary.hpp"
#include "posterior_scenario.hpp"

namespace {

const double PI = 3.141592653589793;

// A distribution of log10 M: a centre, a scale and the degrees of freedom (0: normal).
struct Exact {
  double centre, scale, dof;
  double density(double x) const {
    const double t = (x - centre) / scale;
    if (dof == 0) return exp(-0.5 * t * t) / (scale * sqrt(2.0 * PI));
    return exp(lgamma((dof + 1) / 2) - lgamma(dof / 2)) / sqrt(dof * PI) *
           pow(1.0 + t * t / dof, -(dof + 1) / 2) / scale;
  }
  double sd() const { return dof == 0 ? scale : scale * sqrt(dof / (dof - 2)); }
  // Kurtosis, for the standard error of the sd.
  double kurtosis() const { return dof == 0 ? 3.0 : 3.0 + 6.0 / (dof - 4); }
  // The q quantile: the density integrated from the centre by Simpson's rule, then bisection;
  // below the centre by symmetry.
  double quantile(double q) const {
    if (q < 0.5) return 2 * centre - quantile(1 - q);
    auto above_centre = [&](double x) {
      const int n = 2000;
      const double h = (x - centre) / n;
      double sum = density(centre) + density(x);
      for (int k = 1; k < n; k++) sum += (k % 2 ? 4.0 : 2.0) * density(centre + k * h);
      return sum * h / 3.0;
    };
    double low = centre, high = centre + 50 * scale;
    for (int k = 0; k < 60; k++) {
      const double mid = 0.5 * (low + high);
      (0.5 + above_centre(mid) < q ? low : high) = mid;
    }
    return 0.5 * (low + high);
  }
};

struct ExactPosterior : ::testing::Test {
  PosteriorScenario s;
  std::vector<double> b;  // log10(observed / computed at 1 kg), per point
  double mean_b = 0, squares = 0;

  void SetUp() override {
    s.settings.box.min_eruption_mass = 1e6;  // log10 from 6 to 14: far wider than the posterior
    s.settings.box.max_eruption_mass = 1e14;
    s.sample_box();
    ASSERT_EQ(s.model.space.dimensions, 1);
    Eruption one_kg = s.er;
    one_kg.eruption_mass = 1.0;
    const std::vector<double> c = s.computed_at(one_kg);
    for (size_t i = 0; i < c.size(); i++) {
      ASSERT_GT(c[i], 0.0);
      b.push_back(log10(s.points[i].observed_mass / c[i]));
      mean_b += b.back();
    }
    mean_b /= (double)b.size();
    for (double v : b) squares += (v - mean_b) * (v - mean_b);
  }

  // Samples the posterior and holds its figures against `exact`.
  void expect_sampled_as(const Exact& exact) {
    InTurn evals(s);
    SampledRun r;
    const double start = mean_b + 0.3;  // off the centre: the burn-in takes the walkers there
    sample(s.model.space, SamplerSettings{16, 2000, 7}, 400, &start, evals.walkers, r);
    ASSERT_EQ(r.status, STATUS_OK) << r.messages.text_;
    const PosteriorSummary sum = summarise_posterior(r.chain, r.run, 2000);
    const CoordinateSummary& c = sum.coordinate[0];
    ASSERT_TRUE(std::isfinite(c.effective_samples));
    EXPECT_GT(c.effective_samples, 500.0);
    const double ess = c.effective_samples;
    const double sd = exact.sd();
    EXPECT_NEAR(c.mean, exact.centre, 4 * sd / sqrt(ess));
    EXPECT_NEAR(c.sd, sd, 4 * sd * sqrt((exact.kurtosis() - 1) / (4 * ess)));
    for (int q = 0; q < 2; q++) {
      const double p = q == 0 ? 0.05 : 0.95;
      const double at = exact.quantile(p);
      const double error = sqrt(p * (1 - p) / ess) / exact.density(at);
      EXPECT_NEAR(c.percentile[q == 0 ? 0 : 4], at, 4 * error) << "percentile " << 100 * p;
    }
  }
};

TEST_F(ExactPosterior, KnownErrorGivesTheNormalAboutTheMeanOfTheLogRatios) {
  s.model.load_error = 0.1;
  expect_sampled_as({mean_b, 0.1 / sqrt((double)b.size()), 0});
}

TEST_F(ExactPosterior, UnknownErrorGivesStudentsTWithNMinusOneDegreesOfFreedom) {
  s.model.load_error = 0;
  const double n = (double)b.size();
  expect_sampled_as({mean_b, sqrt(squares / (n * (n - 1))), n - 1});
}

}  // namespace
