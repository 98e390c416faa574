// Plume models: how each shares the column's mass among the steps, and their normalisers.
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/records.hpp"
#include "model/plume.hpp"
#include "output/stderr_sink.hpp"
#include "scenario.hpp"

namespace {

// The constants a model reads, as a fresh set-up record holds them: no uniform per-step value
// yet, four steps, and the reports kept.
class Plume : public ::testing::Test {
 protected:
  void SetUp() override {
    c = PlumeConstants{};
    c.col_steps = 4;
    c.reports = &reports;
  }

  // What the set-up assigns from the eruption record before calling a model.
  void set_ratio(double plume_ratio) { c.threshold = plume_ratio; }
  void set_column_beta(double column_beta) {
    c.two_beta_sqrd = (2.0 * column_beta) * column_beta;
    c.beta_x_sqrt_two_pi = 2.5066282747946493 * column_beta;
  }

  PlumeConstants c;
  KeptText reports;
};

// Four steps of 0.25 and a threshold at half the column: the steps at 0.5, 0.75 and 1.0 share
// the mass, a third each; the top step is asked for at 0.999.
TEST_F(Plume, UniformSharesEquallyAboveThreshold) {
  set_ratio(0.5);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 2.0, 3.0, 0.0), 1.0);
  EXPECT_EQ(c.uniform_prob, 1.0 / 3.0);
  struct Case { double x, p; };
  for (Case t : {Case{0.25, 0.0}, Case{0.5, 1.0 / 3.0}, Case{0.75, 1.0 / 3.0}, Case{0.999, 1.0 / 3.0}}) {
    SCOPED_TRACE(t.x);
    EXPECT_EQ(plume_pdf0(c, t.x, 0.25, 2.0, 3.0, 1.0), t.p);
  }
  EXPECT_EQ(plume_pdf0(c, std::nan(""), 0.25, 2.0, 3.0, 1.0), 0.0);
}

TEST_F(Plume, UniformNormaliserIsItsStepsAddedUp) {
  c.col_steps = 10;
  set_ratio(0.0);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.1, 0.0, 0.0, 0.0), 0.9999999999999999);
  EXPECT_EQ(c.uniform_prob, 0.1);
}

// A normaliser of 0 comes from a threshold that no step reaches; the per-step value of the
// last normalising call that found steps stays.
TEST_F(Plume, UniformThresholdAboveColumnKeepsEarlierValue) {
  set_ratio(1.5);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(c.uniform_prob, 0.0);

  set_ratio(0.5);
  ASSERT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, 0.0), 1.0);
  set_ratio(1.5);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(c.uniform_prob, 1.0 / 3.0);
  EXPECT_EQ(plume_pdf0(c, 1.5, 0.25, 0.0, 0.0, 1.0), 1.0 / 3.0);

  c.col_steps = 0;
  set_ratio(0.0);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(c.uniform_prob, 1.0 / 3.0);
}

// The normaliser counts a top step at 1.0 that the per-cell call, asked at 0.999, leaves empty.
TEST_F(Plume, UniformTopStepBelowThresholdOnceNudged) {
  set_ratio(0.9995);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, 0.0), 1.0);
  EXPECT_EQ(c.uniform_prob, 1.0);
  EXPECT_EQ(plume_pdf0(c, 0.999, 0.25, 0.0, 0.0, 1.0), 0.0);
}

// Only a sum of exactly zero, of either sign, marks the normalising call; a NaN is a per-cell
// call like any other value.
TEST_F(Plume, SumOfZeroMarksNormalisingCall) {
  set_ratio(0.5);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, -0.0), 1.0);
  EXPECT_EQ(plume_pdf0(c, 0.75, 0.25, 0.0, 0.0, std::nan("")), 1.0 / 3.0);
  EXPECT_EQ(plume_pdf0(c, 0.0, 0.25, 0.0, 0.0, std::nan("")), 0.0);

  c.col_steps = 3;
  // alpha = 3, beta = 1: x^2 per cell; normalising sum 0.25^2 + 0.5^2 + 0.75^2.
  EXPECT_EQ(plume_pdf2(c, 0.0, 0.25, 3.0, 1.0, -0.0), 0.875);
  EXPECT_EQ(plume_pdf2(c, 0.5, 0.25, 3.0, 1.0, std::nan("")), 0.25);
}

// alpha = 2, beta = 0.5: z = 2 - 4x, which is 0 at x = 0.5 and -1 at 0.75; both are taken as
// 1e-9. Values worked out in 40-digit arithmetic with column_beta = 10.
TEST_F(Plume, LogNormalClampsNonPositiveArgument) {
  set_column_beta(10.0);
  EXPECT_NEAR(plume_pdf1(c, 0.5, 0.25, 2.0, 0.5, 1.0), 4659755.215868942, 4659755.2 * 1e-13);
  EXPECT_NEAR(plume_pdf1(c, 0.75, 0.25, 2.0, 0.5, 1.0), 4659755.215868942, 4659755.2 * 1e-13);
  // The normaliser is the density at the vent, z = alpha, whatever the step and the sum say.
  double at_vent = plume_pdf1(c, 0.0, 0.25, 2.0, 0.5, 0.0);
  EXPECT_NEAR(at_vent, 0.019899253273637574, 1e-17);
  EXPECT_EQ(plume_pdf1(c, 0.0, 0.1, 2.0, 0.5, 7.0), at_vent);
}

TEST_F(Plume, LogNormalWithoutSpreadIsNotANumber) {
  set_column_beta(0.0);
  EXPECT_TRUE(std::isnan(plume_pdf1(c, 0.0, 0.25, 2.0, 0.5, 0.0)));   // z = 2: 0 / 0 at the end
  EXPECT_TRUE(std::isnan(plume_pdf1(c, 0.25, 0.25, 2.0, 0.5, 0.0)));  // z = 1: 0 / 0 in the exponent
}

TEST_F(Plume, BetaWithUnitParametersIsFlat) {
  for (int steps : {1, 4, 10}) {
    SCOPED_TRACE(steps);
    c.col_steps = steps;
    EXPECT_EQ(plume_pdf2(c, 0.0, 1.0 / steps, 1.0, 1.0, 0.0), (double)steps);
    EXPECT_EQ(plume_pdf2(c, 0.999, 1.0 / steps, 1.0, 1.0, (double)steps), 1.0);
    EXPECT_EQ(plume_pdf2(c, 0.3, 1.0 / steps, 1.0, 1.0, (double)steps), 1.0);
  }
}

// The normaliser is the sum of the per-cell values at the heights the set-up passes, the top one
// moved down to 0.999, and a height at or below the vent moved up by 0.001.
TEST_F(Plume, BetaNormaliserIsSumOfCellValues) {
  // alpha = 2, beta = 3: x (1 - x)^2 at 0.25, 0.5, 0.75 and 0.999.
  double cells = 0.0;
  for (double x : {0.25, 0.5, 0.75, 0.999}) cells += plume_pdf2(c, x, 0.25, 2.0, 3.0, 1.0);
  EXPECT_NEAR(cells, 0.140625 + 0.125 + 0.046875 + 0.000000999, 1e-15);
  EXPECT_EQ(plume_pdf2(c, 0.0, 0.25, 2.0, 3.0, 0.0), cells);

  c.col_steps = 2;  // a step of 0 leaves both running heights at the vent: 2 * 0.001
  EXPECT_NEAR(plume_pdf2(c, 0.0, 0.0, 2.0, 1.0, 0.0), 0.002, 1e-18);
}

// A configuration's PLUME_MODEL number selects its density; other numbers select none.
TEST(PlumeModels, NumberSelectsDensity) {
  struct Case { int32_t id; PlumeDensity density; };
  for (Case t : {Case{0, plume_pdf0}, Case{1, plume_pdf1}, Case{2, plume_pdf2}}) {
    SCOPED_TRACE(t.id);
    const PlumeModel* model = find_plume_model(PLUME_MODELS, t.id);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->id, t.id);
    EXPECT_EQ(model->density, t.density);
  }
  for (int32_t id : {NO_PLUME_MODEL, 3})
    EXPECT_EQ(find_plume_model(PLUME_MODELS, id), nullptr) << id;
}

// The run hands the model the sink of standard error: each report is one line there.
TEST_F(Plume, BetaReportsNotANumberOnStandardError) {
  StderrSink standard_error;
  c.reports = &standard_error;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(c, 0.0, std::nan(""), 2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: x_norm=0 step=nan sum_prob=0 prob=nan\n");

  // A per-cell call reports its own height and the normaliser it was given.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(c, std::nan(""), 0.25, 2.0, 2.0, 1.5), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: x_norm=nan step=0.25 sum_prob=1.5 prob=nan\n");

  // No steps: 0 at once, without the check.
  c.col_steps = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(c, 0.0, std::nan(""), 2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Given a sink that holds its text back, as the fast evaluation's is, the model writes only
// there, report after report, and nothing reaches standard error.
TEST_F(Plume, BetaReportsHeldBackBySink) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(c, 0.0, std::nan(""), 2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(plume_pdf2(c, 0.125, 0.25, 2.0, std::nan(""), 3.0), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reports.text_, "ERROR: x_norm=0 step=nan sum_prob=0 prob=nan\n"
                           "ERROR: x_norm=0.125 step=0.25 sum_prob=3 prob=nan\n");
  EXPECT_EQ(reports.flushes, 0);
}

}  // namespace
