// Plume models: how each shares the column's mass among the steps, and their normalisers.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "model/plume.hpp"
#include "vulmar.hpp"

namespace {

class Plume : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_plume_pdf0_prob();
    plume_report_capture = nullptr;
    PLUME_THRESHOLD = 0.0;
    TWO_BETA_SQRD = 0.0;
    BETA_x_SQRT_TWO_PI = 0.0;
    COL_STEPS = 4;
  }
  void TearDown() override { plume_report_capture = nullptr; }

  // What the set-up assigns from the eruption record before calling a model.
  static void set_ratio(double plume_ratio) { PLUME_THRESHOLD = plume_ratio; }
  static void set_column_beta(double column_beta) {
    TWO_BETA_SQRD = (2.0 * column_beta) * column_beta;
    BETA_x_SQRT_TWO_PI = 2.5066282747946493 * column_beta;
  }
};

// Four steps of 0.25 and a threshold at half the column: the steps at 0.5, 0.75 and 1.0 share
// the mass, a third each; the top step is asked for at 0.999.
TEST_F(Plume, UniformSharesEquallyAboveThreshold) {
  set_ratio(0.5);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 2.0, 3.0, 0.0), 1.0);
  EXPECT_EQ(plume_pdf0_prob(), 1.0 / 3.0);
  struct Case { double x, p; };
  for (Case c : {Case{0.25, 0.0}, Case{0.5, 1.0 / 3.0}, Case{0.75, 1.0 / 3.0}, Case{0.999, 1.0 / 3.0}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(plume_pdf0(c.x, 0.25, 2.0, 3.0, 1.0), c.p);
  }
  EXPECT_EQ(plume_pdf0(std::nan(""), 0.25, 2.0, 3.0, 1.0), 0.0);
}

TEST_F(Plume, UniformNormaliserIsItsStepsAddedUp) {
  COL_STEPS = 10;
  set_ratio(0.0);
  EXPECT_EQ(plume_pdf0(0.0, 0.1, 0.0, 0.0, 0.0), 0.9999999999999999);
  EXPECT_EQ(plume_pdf0_prob(), 0.1);
}

// A normaliser of 0 comes from a threshold that no step reaches; the per-step value of the
// last normalising call that found steps stays.
TEST_F(Plume, UniformThresholdAboveColumnKeepsEarlierValue) {
  set_ratio(1.5);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(plume_pdf0_prob(), 0.0);

  set_ratio(0.5);
  ASSERT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, 0.0), 1.0);
  set_ratio(1.5);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(plume_pdf0_prob(), 1.0 / 3.0);
  EXPECT_EQ(plume_pdf0(1.5, 0.25, 0.0, 0.0, 1.0), 1.0 / 3.0);

  COL_STEPS = 0;
  set_ratio(0.0);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(plume_pdf0_prob(), 1.0 / 3.0);
}

// The normaliser counts a top step at 1.0 that the per-cell call, asked at 0.999, leaves empty.
TEST_F(Plume, UniformTopStepBelowThresholdOnceNudged) {
  set_ratio(0.9995);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, 0.0), 1.0);
  EXPECT_EQ(plume_pdf0_prob(), 1.0);
  EXPECT_EQ(plume_pdf0(0.999, 0.25, 0.0, 0.0, 1.0), 0.0);
}

// Only a sum of exactly zero, of either sign, marks the normalising call; a NaN is a per-cell
// call like any other value.
TEST_F(Plume, SumOfZeroMarksNormalisingCall) {
  set_ratio(0.5);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, -0.0), 1.0);
  EXPECT_EQ(plume_pdf0(0.75, 0.25, 0.0, 0.0, std::nan("")), 1.0 / 3.0);
  EXPECT_EQ(plume_pdf0(0.0, 0.25, 0.0, 0.0, std::nan("")), 0.0);

  COL_STEPS = 3;
  // alpha = 3, beta = 1: x^2 per cell; normalising sum 0.25^2 + 0.5^2 + 0.75^2.
  EXPECT_EQ(plume_pdf2(0.0, 0.25, 3.0, 1.0, -0.0), 0.875);
  EXPECT_EQ(plume_pdf2(0.5, 0.25, 3.0, 1.0, std::nan("")), 0.25);
}

// alpha = 2, beta = 0.5: z = 2 - 4x, which is 0 at x = 0.5 and -1 at 0.75; both are taken as
// 1e-9. Values worked out in 40-digit arithmetic with column_beta = 10.
TEST_F(Plume, LogNormalClampsNonPositiveArgument) {
  set_column_beta(10.0);
  EXPECT_NEAR(plume_pdf1(0.5, 0.25, 2.0, 0.5, 1.0), 4659755.215868942, 4659755.2 * 1e-13);
  EXPECT_NEAR(plume_pdf1(0.75, 0.25, 2.0, 0.5, 1.0), 4659755.215868942, 4659755.2 * 1e-13);
  // The normaliser is the density at the vent, z = alpha, whatever the step and the sum say.
  double at_vent = plume_pdf1(0.0, 0.25, 2.0, 0.5, 0.0);
  EXPECT_NEAR(at_vent, 0.019899253273637574, 1e-17);
  EXPECT_EQ(plume_pdf1(0.0, 0.1, 2.0, 0.5, 7.0), at_vent);
}

TEST_F(Plume, LogNormalWithoutSpreadIsNotANumber) {
  set_column_beta(0.0);
  EXPECT_TRUE(std::isnan(plume_pdf1(0.0, 0.25, 2.0, 0.5, 0.0)));   // z = 2: 0 / 0 at the end
  EXPECT_TRUE(std::isnan(plume_pdf1(0.25, 0.25, 2.0, 0.5, 0.0)));  // z = 1: 0 / 0 in the exponent
}

TEST_F(Plume, BetaWithUnitParametersIsFlat) {
  for (int steps : {1, 4, 10}) {
    SCOPED_TRACE(steps);
    COL_STEPS = steps;
    EXPECT_EQ(plume_pdf2(0.0, 1.0 / steps, 1.0, 1.0, 0.0), (double)steps);
    EXPECT_EQ(plume_pdf2(0.999, 1.0 / steps, 1.0, 1.0, (double)steps), 1.0);
    EXPECT_EQ(plume_pdf2(0.3, 1.0 / steps, 1.0, 1.0, (double)steps), 1.0);
  }
}

// The normaliser is the sum of the per-cell values at the heights the set-up passes, the top one
// moved down to 0.999, and a height at or below the vent moved up by 0.001.
TEST_F(Plume, BetaNormaliserIsSumOfCellValues) {
  // alpha = 2, beta = 3: x (1 - x)^2 at 0.25, 0.5, 0.75 and 0.999.
  double cells = 0.0;
  for (double x : {0.25, 0.5, 0.75, 0.999}) cells += plume_pdf2(x, 0.25, 2.0, 3.0, 1.0);
  EXPECT_NEAR(cells, 0.140625 + 0.125 + 0.046875 + 0.000000999, 1e-15);
  EXPECT_EQ(plume_pdf2(0.0, 0.25, 2.0, 3.0, 0.0), cells);

  COL_STEPS = 2;  // a step of 0 leaves both running heights at the vent: 2 * 0.001
  EXPECT_NEAR(plume_pdf2(0.0, 0.0, 2.0, 1.0, 0.0), 0.002, 1e-18);
}

TEST_F(Plume, BetaReportsNotANumberOnStandardError) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(0.0, std::nan(""), 2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: x_norm=0 step=nan sum_prob=0 prob=nan\n");

  // A per-cell call reports its own height and the normaliser it was given.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(std::nan(""), 0.25, 2.0, 2.0, 1.5), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: x_norm=nan step=0.25 sum_prob=1.5 prob=nan\n");

  // No steps: 0 at once, without the check.
  COL_STEPS = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(0.0, std::nan(""), 2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Plume, BetaReportsHeldBackWhileCaptured) {
  std::string held;
  plume_report_capture = &held;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plume_pdf2(0.0, std::nan(""), 2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(plume_pdf2(0.125, 0.25, 2.0, std::nan(""), 3.0), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(held, "ERROR: x_norm=0 step=nan sum_prob=0 prob=nan\n"
                  "ERROR: x_norm=0.125 step=0.25 sum_prob=3 prob=nan\n");
}

}  // namespace
