// Deposit at a point: the Gaussians of every table cell, the drift direction, the two spread laws
// and the stretch of fall below the vent.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "model/deposit.hpp"
#include "model/grain.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

namespace {

TEST(DriftDirection, TableOfZeroTests) {
  const double nan = std::nan("");
  struct Case { const char* name; double north, east, theta, speed; };
  const Case cases[] = {
      {"due north", 5.0, 0.0, 0.000199999997333333397, 5.000000099999999},
      {"due south", -5.0, 0.0, 3.14139265400266667, 5.000000099999999},
      {"due south, negative zero east", -5.0, -0.0, 3.14139265400266667, 5.000000099999999},
      {"due east", 0.0, 5.0, 1.57059632679756329, 5.000000099999999},
      {"due west", 0.0, -5.0, -1.57059632679756329, 5.000000099999999},
      {"north-east", 3.0, 4.0, 0.927295218001612232, 5.0},
      {"south-east", -3.0, 4.0, 2.21429743599838777, 5.0},
      {"south-west", -3.0, -4.0, 4.06888787200161223, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double theta = nan, speed = nan;
    drift_direction(c.north, c.east, &theta, &speed);
    EXPECT_NEAR(theta, c.theta, 2e-15);
    EXPECT_NEAR(speed, c.speed, 1e-15);
  }
  // No drift at all, with zeros of either sign: the two constants.
  for (double north : {0.0, -0.0})
    for (double east : {0.0, -0.0}) {
      double theta = nan, speed = nan;
      drift_direction(north, east, &theta, &speed);
      EXPECT_EQ(theta, 0.7853981633974483);
      EXPECT_EQ(speed, 0.001414213562373095);
    }
  // A component that is not a number counts as non-zero.
  double theta = 0, speed = 0;
  drift_direction(nan, 0.0, &theta, &speed);
  EXPECT_TRUE(std::isnan(theta));
  drift_direction(0.0, nan, &theta, &speed);
  EXPECT_TRUE(std::isnan(theta));
}

TEST(WindBelowVent, ScaledByElevationCalmAtSeaLevel) {
  EXPECT_EQ(wind_below_vent(500.0, 10.0, 1000.0), 5.0);
  EXPECT_EQ(wind_below_vent(-200.0, 10.0, 1000.0), -2.0);
  EXPECT_EQ(wind_below_vent(0.0, 10.0, 1000.0), 0.0);
  EXPECT_EQ(wind_below_vent(500.0, 10.0, 0.0), 0.0);
  EXPECT_EQ(wind_below_vent(0.0, 10.0, -0.0), 0.0);
  EXPECT_EQ(wind_below_vent(-50.0, 10.0, 0.0), 0.0);
}

// The beta model of a 5000 m column from a vent at 1000 m, four classes from -1 to 3 phi and
// five steps, under a steady wind.
class Deposit : public ::testing::Test {
 protected:
  void SetUp() override {
    er = typical_eruption();
    er.vent_northing = 4000.0;
    er.vent_easting = 2000.0;
    er.max_grainsize = -1.0;
    er.min_grainsize = 3.0;
    er.median_grainsize = 1.0;
    er.std_grainsize = 1.0;
    er.alpha = 2.0;
    er.beta = 3.0;
    er.diffusion_coefficient = 1000.0;
    er.part_steps = 4;
    er.col_steps = 5;
    wind.assign(er.col_steps + 1, WindLevel{0.0, 3.0, 1.0});
  }
  void build() { ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK); }
  // A point `north` and `east` metres from the vent at the given elevation.
  Point at(double north, double east, double elevation) const {
    Point p{};
    p.northing = er.vent_northing + north;
    p.easting = er.vent_easting + east;
    p.elevation = elevation;
    return p;
  }
  void deposit_at(Point& p) { deposit_at_point(s, er, p, wind.data()); }
  double deposit(Point p) {
    deposit_at(p);
    return p.calculated_mass;
  }

  ~Deposit() override { fclose(log); }

  Eruption er;
  std::vector<WindLevel> wind;
  FILE* log = tmpfile();
  ModelSetup s{log};
  KeptText reports;
};

// Without wind every cell drifts 0.0014 m/s north-east: the deposit is symmetric about that
// line and a little heavier on its north-east side.
TEST_F(Deposit, NoWindDriftsSlowlyNorthEast) {
  for (WindLevel& level : wind) level = WindLevel{0.0, 0.0, 0.0};
  build();
  const double r = 800.0, q = r / std::sqrt(2.0);
  double north = deposit(at(r, 0.0, 1000.0)), east = deposit(at(0.0, r, 1000.0));
  ASSERT_GT(north, 0.0);
  EXPECT_NEAR(north, east, north * 1e-12);
  double north_west = deposit(at(q, -q, 1000.0)), south_east = deposit(at(-q, q, 1000.0));
  EXPECT_NEAR(north_west, south_east, north_west * 1e-12);
  EXPECT_GT(deposit(at(q, q, 1000.0)), deposit(at(-q, -q, 1000.0)) * 1.0001);
}

// A wind blowing due east at every level puts the deposit east of the vent, symmetric about the
// east-west line.
TEST_F(Deposit, WindCarriesDepositDownwind) {
  for (WindLevel& level : wind) level = WindLevel{0.0, 10.0, 1.5707963267948966};
  build();
  EXPECT_GT(deposit(at(0.0, 5000.0, 1000.0)), 10.0 * deposit(at(0.0, -5000.0, 1000.0)));
  double left = deposit(at(1000.0, 5000.0, 1000.0)), right = deposit(at(-1000.0, 5000.0, 1000.0));
  EXPECT_NEAR(left, right, left * 1e-9);
}

// A fall time equal to the threshold takes the power law: the same deposit as with a threshold
// of 0 (power law everywhere); just above it, the same as with no threshold in reach.
TEST_F(Deposit, ThresholdEqualTakesPowerLaw) {
  er.part_steps = 1;
  er.col_steps = 1;
  build();
  Point p = at(300.0, 200.0, 1000.0);
  double tt = s.row(0)[0].total_fall_time;
  er.fall_time_threshold = 0.0;
  double power = deposit(p);
  er.fall_time_threshold = 1e30;
  double linear = deposit(p);
  ASSERT_GT(std::fabs(power - linear), 1e-3 * std::fabs(power));

  er.fall_time_threshold = tt;
  EXPECT_EQ(deposit(p), power);
  er.fall_time_threshold = std::nextafter(tt, 1e30);
  EXPECT_EQ(deposit(p), linear);
}

// At or above the vent nothing is added below it: the same masses at every such elevation, even
// with a wind at the vent.
TEST_F(Deposit, PointsAtOrAboveVentShareTheirMasses) {
  wind[0] = WindLevel{1000.0, 7.0, 2.0};
  build();
  Point at_vent = at(-1500.0, 2500.0, 1000.0);
  deposit_at(at_vent);
  ASSERT_GT(at_vent.calculated_mass, 0.0);
  for (double elevation : {1000.0, 1500.0, 5000.0, 9000.0}) {
    SCOPED_TRACE(elevation);
    Point p = at(-1500.0, 2500.0, elevation);
    deposit_at(p);
    EXPECT_EQ(p.calculated_mass, at_vent.calculated_mass);
    for (int i = 0; i < er.part_steps; i++) EXPECT_EQ(p.class_mass[i], at_vent.class_mass[i]);
  }
}

// Below the vent each class falls t0 more seconds, taken through the whole drop with the air at
// the vent elevation, and drifts k t0 more metres with the vent's wind scaled to the point's
// elevation: the same as a point at the vent elevation under a table whose cells fell t0 longer
// and drifted that much further.
class BelowVent : public Deposit {
 protected:
  void expect_as_longer_fall(double elevation, double k) {
    build();
    Point below = at(2000.0, 3000.0, elevation);
    deposit_at(below);

    double cos_dir = std::cos(wind[0].wind_direction), sin_dir = std::sin(wind[0].wind_direction);
    double drop = er.vent_elevation - elevation;
    for (int i = 0; i < er.part_steps; i++) {
      TableCell* row = s.row(i);
      double t0 = part_fall_time(er.vent_elevation, drop, row[0].diameter, row[0].density);
      for (int j = 0; j < er.col_steps; j++) {
        row[j].total_fall_time += t0;
        row[j].drift_north += cos_dir * k * t0;
        row[j].drift_east += k * sin_dir * t0;
      }
    }
    Point shifted = at(2000.0, 3000.0, er.vent_elevation);
    deposit_at(shifted);
    ASSERT_GT(shifted.calculated_mass, 0.0);
    EXPECT_NEAR(below.calculated_mass, shifted.calculated_mass, shifted.calculated_mass * 1e-12);
    for (int i = 0; i < er.part_steps; i++)
      EXPECT_NEAR(below.class_mass[i], shifted.class_mass[i], shifted.calculated_mass * 1e-12);
  }
};

TEST_F(BelowVent, FallsAndDriftsFurther) {
  wind[0] = WindLevel{1000.0, 6.0, 2.0};
  expect_as_longer_fall(400.0, 2.4);  // 400 m * 6 m/s / 1000 m
}

// A vent at sea level has no wind below it: a point below sea level only falls longer.
TEST_F(BelowVent, VentAtSeaLevelIsCalmBelow) {
  er.vent_elevation = 0.0;
  er.plume_height = 5000.0;
  wind[0] = WindLevel{0.0, 6.0, 2.0};
  expect_as_longer_fall(-50.0, 0.0);
}

// A vent at sea level: finite masses at the vent's elevation and above it.
TEST_F(Deposit, VentAtSeaLevelGivesFiniteMasses) {
  er.vent_elevation = 0.0;
  er.plume_height = 5000.0;
  wind[0] = WindLevel{0.0, 6.0, 2.0};
  build();
  for (double elevation : {0.0, 200.0, 3000.0, -50.0}) {
    SCOPED_TRACE(elevation);
    Point p = at(1000.0, 1500.0, elevation);
    deposit_at(p);
    EXPECT_TRUE(std::isfinite(p.calculated_mass));
    EXPECT_GT(p.calculated_mass, 0.0);
    for (int i = 0; i < er.part_steps; i++) EXPECT_TRUE(std::isfinite(p.class_mass[i])) << i;
  }
}

TEST_F(Deposit, EveryCallStartsAfresh) {
  build();
  Point p = at(1200.0, 800.0, 700.0);
  deposit_at(p);
  Point again = p;
  again.calculated_mass = 123.0;
  for (double& m : again.class_mass) m = 9.0;
  deposit_at(again);
  EXPECT_EQ(again.calculated_mass, p.calculated_mass);
  EXPECT_EQ(memcmp(again.class_mass, p.class_mass, sizeof(double) * er.part_steps), 0);
  EXPECT_EQ(again.class_mass[er.part_steps], 9.0);  // beyond the classes nothing is written

  double classes = 0.0;
  for (int i = 0; i < er.part_steps; i++) classes += p.class_mass[i];
  EXPECT_NEAR(classes, p.calculated_mass, p.calculated_mass * 1e-14);
}

TEST_F(Deposit, NoStepsOrNoClasses) {
  er.col_steps = 0;
  build();
  Point p = at(100.0, 100.0, 500.0);
  p.calculated_mass = 5.0;
  for (double& m : p.class_mass) m = 9.0;
  deposit_at(p);
  EXPECT_EQ(p.calculated_mass, 0.0);
  for (int i = 0; i < er.part_steps; i++) EXPECT_EQ(p.class_mass[i], 0.0) << i;
  EXPECT_EQ(p.class_mass[er.part_steps], 9.0);

  er.col_steps = 5;
  er.part_steps = 0;
  build();
  p.calculated_mass = 5.0;
  p.class_mass[0] = 9.0;
  deposit_at(p);
  EXPECT_EQ(p.calculated_mass, 0.0);
  EXPECT_EQ(p.class_mass[0], 9.0);
}

// Every cell lays down a Gaussian that integrates to the cell's mass, and the beta model's
// table holds the whole erupted mass, so the deposit summed over the ground comes back to it.
TEST_F(Deposit, DepositOverTheGroundHoldsTheEruptedMass) {
  for (int j = 0; j <= er.col_steps; j++) wind[j] = WindLevel{0.0, 2.0 + 0.5 * j, 0.4 + 0.3 * j};
  build();

  // Size the grid from the spreads w (twice the variance along each axis) and the drifts of
  // the cells, worked out as the deposit computation does for points at the vent elevation.
  double w_min = std::numeric_limits<double>::infinity(), w_max = 0.0, drift = 0.0;
  int linear_cells = 0, power_cells = 0;
  for (int i = 0; i < er.part_steps; i++)
    for (int j = 0; j < er.col_steps; j++) {
      const TableCell& c = s.row(i)[j];
      double tt = c.total_fall_time, w;
      if (tt >= er.fall_time_threshold) {
        w = std::pow(tt + c.eddy_time_offset, 2.5) * s.scaled_eddy_const;
        power_cells++;
      } else {
        w = 4.0 * er.diffusion_coefficient * (c.linear_time_offset + tt);
        linear_cells++;
      }
      w_min = std::fmin(w_min, w);
      w_max = std::fmax(w_max, w);
      drift = std::fmax(drift, std::hypot(c.drift_north, c.drift_east));
    }
  double reach = drift + 6.0 * std::sqrt(w_max);
  ASSERT_GT(linear_cells, 0);  // both spread laws take part
  ASSERT_GT(power_cells, 0);

  // Tolerance. A grid spacing of sqrt(w_min)/2 samples a Gaussian exp(-x^2/w) with an aliasing
  // error below 2 exp(-pi^2 w / spacing^2) = 2 exp(-4 pi^2), about 1e-17, on each axis; cutting
  // the plane 6 sqrt(w) beyond the farthest centre leaves out erfc(6), about 2e-17. The table
  // holds the erupted mass to about 1e-15, and summing some 10^5 positive values rounds at
  // worst by 10^5 units in the last place, about 1.5e-11 (typically far less). So 1e-10 leaves
  // room only for those effects, and any lost or doubled cell, wrong spread or misplaced centre
  // shows. The Gaussian's factor 1 / (3.141592654 w) stands for 1 / (pi w) and makes the whole
  // deposit 1.3e-10 lighter than the table: that much is put back before comparing.
  const double tolerance = 1e-10;
  const double literal_pi = 3.141592654 / std::numbers::pi;
  double spacing = std::sqrt(w_min) / 2.0;
  int n = (int)std::ceil(reach / spacing);
  ASSERT_LT(n, 1500) << "grid too large";

  double total = 0.0;
  std::vector<double> classes(er.part_steps, 0.0);
  for (int a = -n; a <= n; a++)
    for (int b = -n; b <= n; b++) {
      Point p = at(a * spacing, b * spacing, er.vent_elevation);
      deposit_at(p);
      total += p.calculated_mass;
      for (int i = 0; i < er.part_steps; i++) classes[i] += p.class_mass[i];
    }
  double area = spacing * spacing * literal_pi;
  EXPECT_NEAR(total * area, er.eruption_mass, er.eruption_mass * tolerance);

  for (int i = 0; i < er.part_steps; i++) {
    double released = 0.0;
    for (int j = 0; j < er.col_steps; j++) released += s.row(i)[j].mass;
    EXPECT_NEAR(classes[i] * area, released, released * tolerance) << i;
  }
}

}  // namespace
