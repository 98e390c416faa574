// Integration table set-up: the grid, the plume model's calls, the class values and the masses.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "model/grain.hpp"
#include "model/plume.hpp"
#include "model/table.hpp"
#include "vulmar.hpp"

namespace {

// A plume model that records how the set-up calls it: 4 for the normaliser, 1 per cell.
struct PlumeCall { double x_norm, step, alpha, beta, sum_prob; };
std::vector<PlumeCall> calls;
double recording_model(double x_norm, double step, double alpha, double beta, double sum_prob) {
  calls.push_back({x_norm, step, alpha, beta, sum_prob});
  return sum_prob == 0.0 ? 4.0 : 1.0;
}

class Table : public ::testing::Test {
 protected:
  void SetUp() override {
    set_global_values(tmpfile());
    reset_plume_pdf0_prob();
    calls.clear();
    er = Eruption{};
    er.vent_elevation = 1000.0;
    er.plume_height = 6000.0;  // a 5000 m column
    er.eruption_mass = 1e10;
    er.max_grainsize = -2.0;
    er.min_grainsize = 4.0;
    er.median_grainsize = 1.0;
    er.std_grainsize = 1.5;
    er.lithic_density = 2500.0;
    er.pumice_density = 1000.0;
    er.alpha = 2.0;
    er.beta = 3.0;
    er.plume_ratio = 0.5;
    er.diffusion_coefficient = 1.0;
    er.fall_time_threshold = 300.0;
    er.eddy_const = 0.04;
    er.pdf = plume_pdf2;
    PART_STEPS = 2;
    COL_STEPS = 4;
    wind.assign(64, WindLevel{0.0, 5.0, 0.5});
  }
  void build() { set_eruption_values(er, wind.data()); }
  double table_mass() const {
    double sum = 0.0;
    for (int i = 0; i < PART_STEPS; i++)
      for (int j = 0; j < COL_STEPS; j++) sum += T[i][j].mass;
    return sum;
  }

  Eruption er;
  std::vector<WindLevel> wind;
};

// The normalised step is the section height over the column height, and each class walks the
// column again from 0 by repeated addition; the top is moved down by 0.001.
TEST_F(Table, PlumeModelSeesNormalisedSteps) {
  struct Case { int steps; double step; std::vector<double> heights; };
  const Case cases[] = {
      {4, 0.25, {0.25, 0.5, 0.75, 0.999}},
      {10, 0.1, {0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999,
                 0.8999999999999999, 0.9999999999999999}},
      {3, 0.33333333333333337, {0.33333333333333337, 0.6666666666666667, 0.999}}};
  er.pdf = recording_model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    COL_STEPS = c.steps;
    calls.clear();
    build();
    ASSERT_EQ(calls.size(), 1u + 2u * c.steps);
    EXPECT_EQ(calls[0].x_norm, 0.0);
    EXPECT_EQ(calls[0].step, c.step);
    EXPECT_EQ(calls[0].sum_prob, 0.0);
    for (size_t k = 1; k < calls.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(calls[k].x_norm, c.heights[(k - 1) % c.steps]);
      EXPECT_EQ(calls[k].step, c.step);
      EXPECT_EQ(calls[k].alpha, 2.0);
      EXPECT_EQ(calls[k].beta, 3.0);
      EXPECT_EQ(calls[k].sum_prob, 4.0);
    }
  }
}

// Release heights come from adding the section height again and again: the last of three steps
// over 1000..6000 m lies one unit in the last place above 6000.
TEST_F(Table, ReleaseHeightsByRepeatedAddition) {
  COL_STEPS = 3;
  build();
  for (int i = 0; i < PART_STEPS; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(T[i][0].release_height, 2666.666666666667);
    EXPECT_EQ(T[i][1].release_height, 4333.333333333334);
    EXPECT_EQ(T[i][2].release_height, 6000.000000000001);
  }
}

// Classes from -3 to 7 phi in steps of 2: the coarse end at the pumice density, the fine end at
// the lithic density, both held in the row's first cell only.
TEST_F(Table, ClassValuesInFirstCellOnly) {
  er.max_grainsize = -3.0;
  er.min_grainsize = 9.0;
  PART_STEPS = 6;
  build();
  const double diameter[] = {0.008, 0.002, 0.0005, 0.000125, 0.00003125, 0.0000078125};
  const double density[] = {1000.0, 1000.0, 1375.0, 1750.0, 2125.0, 2500.0};
  for (int i = 0; i < PART_STEPS; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(T[i][0].diameter, diameter[i]);
    EXPECT_EQ(T[i][0].density, density[i]);
    for (int j = 1; j < COL_STEPS; j++) {
      EXPECT_EQ(T[i][j].diameter, 0.0);
      EXPECT_EQ(T[i][j].density, 0.0);
    }
  }
}

// A vent at 0 and four 1000 m steps: the first cell of each class falls through the layer of the
// reference fall times (top at 1000 m, 1000 m thick); every cell takes the class from the first.
TEST_F(Table, FirstStepFallTimesMatchReferenceValues) {
  er.vent_elevation = 0.0;
  er.plume_height = 4000.0;
  er.max_grainsize = -2.0;
  er.min_grainsize = 7.0;
  er.diffusion_coefficient = 4.0;
  PART_STEPS = 3;  // -2, 1 and 4 phi
  build();
  EXPECT_NEAR(T[0][0].fall_time, 97.00018, 0.000005);
  EXPECT_NEAR(T[1][0].fall_time, 372.9492, 0.00005);
  EXPECT_NEAR(T[2][0].fall_time, 4442.687, 0.0005);
  for (int i = 0; i < PART_STEPS; i++) {
    SCOPED_TRACE(i);
    double sum = 0.0;
    for (int j = 0; j < COL_STEPS; j++) {
      EXPECT_GT(T[i][j].fall_time, 0.0);
      EXPECT_TRUE(std::isfinite(T[i][j].fall_time));
      sum += T[i][j].fall_time;
      EXPECT_NEAR(T[i][j].total_fall_time, sum, sum * 1e-15);
      if (j == 0) continue;
      // The coarse classes fall faster in the thinner air higher up; the laminar phi-4 class
      // does not see the air, and takes the same time through every layer.
      if (i < 2) {
        EXPECT_LT(T[i][j].fall_time, T[i][j - 1].fall_time);
      } else {
        EXPECT_EQ(T[i][j].fall_time, T[i][0].fall_time);
      }
    }
    // 1000 m above the vent: (0.2 h^2)^0.4 and 0.0032 h^2 / D, with D = 4.
    EXPECT_NEAR(T[i][0].eddy_time_offset, 131.95079107728947, 1e-12);
    EXPECT_NEAR(T[i][0].linear_time_offset, 800.0, 1e-12);
  }
}

// Cell j takes the wind of level j + 1; level 0 is not read at all, here it is not a number.
TEST_F(Table, CellsTakeTheWindOfTheLevelAbove) {
  wind[0] = WindLevel{1000.0, std::nan(""), std::nan("")};
  for (int j = 0; j < COL_STEPS; j++) wind[j + 1] = WindLevel{0.0, j + 1.0, 0.0};  // due north
  build();
  for (int i = 0; i < PART_STEPS; i++) {
    double drift = 0.0;
    for (int j = 0; j < COL_STEPS; j++) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      drift += T[i][j].fall_time * (j + 1.0);
      EXPECT_NEAR(T[i][j].drift_north, drift, drift * 1e-15);
      EXPECT_EQ(T[i][j].drift_east, 0.0);
      EXPECT_TRUE(std::isfinite(T[i][j].mass));
    }
  }

  // Due east: a direction of pi/2 carries the particles east.
  for (int j = 0; j < COL_STEPS; j++) wind[j + 1] = WindLevel{0.0, 10.0, 1.5707963267948966};
  build();
  for (int i = 0; i < PART_STEPS; i++) {
    int last = COL_STEPS - 1;
    EXPECT_NEAR(T[i][last].drift_east, 10.0 * T[i][last].total_fall_time,
                T[i][last].total_fall_time * 1e-14);
    EXPECT_NEAR(T[i][last].drift_north, 0.0, T[i][last].total_fall_time * 1e-14);
  }
}

TEST_F(Table, ScaledEddyConstantFromConfiguredValue) {
  er.eddy_const = 0.1;  // 8 * 0.1 / 5 is 0.16; 1.6 * 0.1 would be 0.16000000000000003
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    build();
    EXPECT_EQ(SCALED_EDDY_CONST, 0.16);
    EXPECT_EQ(er.eddy_const, 0.1);
  }
}

TEST_F(Table, RepeatedSetUpsAreIdentical) {
  PART_STEPS = 5;
  COL_STEPS = 7;
  for (int j = 0; j <= COL_STEPS; j++) wind[j] = WindLevel{0.0, 3.0 + j, 0.3 * j};
  Eruption before;
  memcpy(&before, &er, sizeof er);
  build();
  std::vector<TableCell> first;
  for (int i = 0; i < PART_STEPS; i++) first.insert(first.end(), T[i], T[i] + COL_STEPS);
  double constants[] = {SCALED_EDDY_CONST, PDF_GRAINSIZE_DEMON1, TWO_x_PART_SIGMA_SIZE,
                        LITHIC_DENSITY_minus_PUMICE_DENSITY, PLUME_THRESHOLD};
  build();
  build();
  for (int i = 0; i < PART_STEPS; i++)
    EXPECT_EQ(memcmp(T[i], &first[(size_t)i * COL_STEPS], sizeof(TableCell) * COL_STEPS), 0) << i;
  double again[] = {SCALED_EDDY_CONST, PDF_GRAINSIZE_DEMON1, TWO_x_PART_SIGMA_SIZE,
                    LITHIC_DENSITY_minus_PUMICE_DENSITY, PLUME_THRESHOLD};
  EXPECT_EQ(memcmp(constants, again, sizeof constants), 0);
  EXPECT_EQ(memcmp(&before, &er, sizeof er), 0);
}

TEST_F(Table, NoClassesOrNoSteps) {
  er.pdf = recording_model;
  PART_STEPS = 0;
  build();
  EXPECT_EQ(calls.size(), 1u);  // the normaliser only
  EXPECT_NE(T, nullptr);

  calls.clear();
  PART_STEPS = 3;
  COL_STEPS = 0;
  build();
  EXPECT_EQ(calls.size(), 1u);
  ASSERT_NE(T, nullptr);
  for (int i = 0; i < PART_STEPS; i++) EXPECT_NE(T[i], nullptr) << i;
}

// The beta model's normaliser is the sum of its own cell values, so the table holds the whole
// erupted mass, each class its share of the grain-size distribution.
TEST_F(Table, BetaTableHoldsTheEruptedMass) {
  PART_STEPS = 6;
  COL_STEPS = 10;
  er.eruption_mass = 3.7e10;
  build();
  EXPECT_NEAR(table_mass(), 3.7e10, 3.7e10 * 1e-14);

  double width = (er.min_grainsize - er.max_grainsize) / PART_STEPS;
  std::vector<double> weight;
  double grain_sum = 0.0, phi = er.max_grainsize;
  for (int i = 0; i < PART_STEPS; i++, phi += width) {
    weight.push_back(pdf_grainsize(er.median_grainsize, phi, width));
    grain_sum += weight.back();
  }
  for (int i = 0; i < PART_STEPS; i++) {
    SCOPED_TRACE(i);
    double row = 0.0;
    for (int j = 0; j < COL_STEPS; j++) row += T[i][j].mass;
    double share = 3.7e10 * weight[i] / grain_sum;
    EXPECT_NEAR(row, share, share * 1e-14);
  }
  // alpha = 2, beta = 3 puts the peak of x (1 - x)^2 at a third of the column.
  EXPECT_GT(T[0][2].mass, T[0][1].mass);
  EXPECT_GT(T[0][2].mass, T[0][4].mass);
}

// Uniform above half the column: the steps at 0.5, 0.75 and the top take a third each.
TEST_F(Table, UniformSharesClassMassAmongUpperSteps) {
  er.pdf = plume_pdf0;
  build();
  for (int i = 0; i < PART_STEPS; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(T[i][0].mass, 0.0);
    EXPECT_GT(T[i][1].mass, 0.0);
    EXPECT_EQ(T[i][2].mass, T[i][1].mass);
    EXPECT_EQ(T[i][3].mass, T[i][1].mass);
  }
  EXPECT_NEAR(table_mass(), 1e10, 1e10 * 1e-14);

  // A threshold between 0.999 and 1: the normaliser counts the top step, the cell asked at 0.999
  // releases nothing, and no mass is left in the table at all.
  er.plume_ratio = 0.9995;
  build();
  EXPECT_EQ(table_mass(), 0.0);
}

}  // namespace
