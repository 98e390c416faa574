// Aggregates of fine ash in the model: the load at a point against a computation from the rules
// written out cell by cell, the fast path against the straightforward one, the erupted mass on a
// wide grid, and the loads a sieve would measure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/aggregation.hpp"
#include "model/deposit.hpp"
#include "model/fast_deposit.hpp"
#include "model/grid_deposit.hpp"
#include "model/grain.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

namespace {

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// The load of every row at `p`, from the rules as a volcanologist would write them down: the
// beta model's share of each step, each class's weight (less what it gives to the aggregates),
// the aggregates as one more class of their own size and density, and each cell's Gaussian.
// Rows in table order, the aggregates last when they form.
std::vector<double> rows_by_hand(const Eruption& er, const std::vector<WindLevel>& wind,
                                 const Point& p) {
  const int n = er.part_steps, steps = er.col_steps;
  const Aggregation& agg = er.aggregation;
  const double width = (er.min_grainsize - er.max_grainsize) / n;
  const double column = er.plume_height - er.vent_elevation, layer = column / steps;
  GrainSizeConstants g = grain_size_constants(er.std_grainsize);

  // The beta model's share of each step, and the classes' weights.
  // Heights step up the column one layer at a time (the top step reaches 1 as the model's
  // sums reach it, and is then taken 0.001 below).
  std::vector<double> share(steps), release(steps);
  double share_sum = 0.0, x = 0.0, z = er.vent_elevation;
  for (int j = 0; j < steps; j++) {
    x = x + layer / column;
    z = z + layer;
    release[j] = z;
    double xs = x >= 1.0 ? x - 0.001 : x;
    share[j] = pow(xs, er.alpha - 1.0) * pow(1.0 - xs, er.beta - 1.0);
    share_sum += share[j];
  }
  struct Row { double diameter, density, weight; };
  std::vector<Row> rows;
  double weight_sum = 0.0, given = 0.0, phi = er.max_grainsize;
  for (int i = 0; i < n; i++, phi += width) {
    double w = pdf_grainsize(g, er.median_grainsize, phi, width);
    weight_sum += w;
    bool gives = agg.fraction > 0.0 && phi >= agg.from_phi;
    given += gives ? agg.fraction * w : 0.0;
    rows.push_back({phi2m(phi), particle_density(phi, er.lithic_density, er.pumice_density),
                    gives ? w * (1.0 - agg.fraction) : w});
  }
  if (agg.fraction > 0.0) rows.push_back({phi2m(agg.phi), agg.density, given});

  const double drop = er.vent_elevation - p.elevation;
  const double below_speed = p.elevation * wind[0].wind_speed / er.vent_elevation;
  std::vector<double> loads;
  for (const Row& r : rows) {
    double t0 = drop > 0.0 ? part_fall_time(er.vent_elevation, drop, r.diameter, r.density) : 0.0;
    double fall = t0;
    double north = below_speed * cos(wind[0].wind_direction) * t0;
    double east = below_speed * sin(wind[0].wind_direction) * t0;
    double load = 0.0;
    for (int j = 0; j < steps; j++) {
      double z = release[j], h = z - er.vent_elevation;
      double t = part_fall_time(z, layer, r.diameter, r.density);
      fall += t;
      north += t * wind[j + 1].wind_speed * cos(wind[j + 1].wind_direction);
      east += t * wind[j + 1].wind_speed * sin(wind[j + 1].wind_direction);
      double theta, v;
      drift_direction(north / fall, east / fall, &theta, &v);
      double spread = fall >= er.fall_time_threshold
                          ? pow(fall + pow(0.2 * h * h, 0.4), 2.5) * (1.6 * er.eddy_const)
                          : 4.0 * er.diffusion_coefficient *
                                (h * h * 0.0032 / er.diffusion_coefficient + fall);
      double mass = share[j] / share_sum * er.eruption_mass * r.weight / weight_sum;
      double dn = p.northing - er.vent_northing, de = p.easting - er.vent_easting;
      double along = dn * cos(theta) + de * sin(theta) - fall * v;
      double across = de * cos(theta) - dn * sin(theta);
      load += mass / (MODEL_PI * spread) * exp(-(along * along + across * across) / spread);
    }
    loads.push_back(load);
  }
  return loads;
}

struct HandCase {
  const char* name;
  int part_steps, col_steps;
  double fraction, from_phi;
  double elevation;  // of the point; the vent is at 1000 m
  double easting;    // of the point, downwind; its northing is 0.4 of it
};

// Classes from -3 to 4 phi (one class: -3 phi, which falls near the vent).
const HandCase HAND_CASES[] = {
    {"one_class_one_step_off", 1, 1, 0.0, 4.0, 1000.0, 1200.0},
    {"one_class_one_step_on", 1, 1, 0.6, -3.0, 1000.0, 1200.0},
    {"every_grain_in_aggregates", 6, 4, 1.0, -10.0, 1000.0, 8000.0},
    {"no_class_fine_enough", 6, 4, 0.8, 20.0, 1000.0, 8000.0},
    {"every_class_aggregating", 6, 4, 0.5, -10.0, 1000.0, 8000.0},
    {"fine_classes_point_above_vent", 6, 4, 0.7, 1.5, 1600.0, 8000.0},
    {"fine_classes_point_below_vent", 6, 4, 0.7, 1.5, 300.0, 8000.0},
    {"hundred_classes", 100, 3, 0.9, 2.0, 700.0, 8000.0},
};

class HandComputed : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandComputed, EveryRowAndTheTotalAsTheRulesGiveThem) {
  const HandCase& c = GetParam();
  Eruption er = typical_eruption();
  er.part_steps = c.part_steps;
  er.col_steps = c.col_steps;
  er.aggregation.fraction = c.fraction;
  er.aggregation.from_phi = c.from_phi;
  std::vector<WindLevel> wind = rising_wind(er);
  Point p = point_at(c.easting, 0.4 * c.easting, c.elevation);

  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  const bool rows_extra = c.fraction > 0.0;
  ASSERT_EQ(s.rows, c.part_steps + (rows_extra ? 1 : 0));
  deposit_at_point(s, er, p, wind.data());

  std::vector<double> hand = rows_by_hand(er, wind, p);
  ASSERT_EQ(hand.size(), (size_t)s.rows);
  double total = 0.0;
  for (size_t r = 0; r < hand.size(); r++) {
    EXPECT_NEAR(p.class_mass[r], hand[r], 1e-12 * hand[r] + 1e-300) << "row " << r;
    total += hand[r];
  }
  EXPECT_NEAR(p.calculated_mass, total, 1e-12 * total);
  ASSERT_GT(p.calculated_mass, 1e-6);  // the point lies in the deposit

  // Every row's cells are added in row order, the aggregates last.
  double by_rows = 0.0;
  for (int32_t r = 0; r < s.rows; r++) by_rows = by_rows + p.class_mass[r];
  if (s.col_steps == 1) {
    EXPECT_TRUE(same_bits(by_rows, p.calculated_mass));
  }

  if (std::string(c.name) == "no_class_fine_enough") {  // A is 0
    // The row is there and adds nothing: the loads are those of a run without aggregates.
    EXPECT_EQ(p.class_mass[c.part_steps], 0.0);
    Eruption plain = er;
    plain.aggregation.fraction = 0.0;
    Point q = point_at(c.easting, 0.4 * c.easting, c.elevation);
    ModelSetup t;
    ASSERT_EQ(build_setup(t, plain, wind.data(), reports), STATUS_OK);
    deposit_at_point(t, plain, q, wind.data());
    EXPECT_TRUE(same_bits(q.calculated_mass, p.calculated_mass));
  } else if (rows_extra) {
    EXPECT_GT(p.class_mass[c.part_steps], 0.0);  // the aggregates fall here
  }
  if (c.fraction == 1.0) {
    for (int32_t r = 0; r < c.part_steps; r++) EXPECT_EQ(p.class_mass[r], 0.0) << "row " << r;
  }
}

TEST_P(HandComputed, FastPathIsTheStraightforwardOneBitForBit) {
  const HandCase& c = GetParam();
  Eruption er = typical_eruption();
  er.part_steps = c.part_steps;
  er.col_steps = c.col_steps;
  er.aggregation.fraction = c.fraction;
  er.aggregation.from_phi = c.from_phi;
  std::vector<WindLevel> wind = rising_wind(er);
  // Points above, at and below the vent, two of them sharing an elevation below it.
  std::vector<Point> fast = {point_at(c.easting, 0.4 * c.easting, c.elevation), point_at(2500.0, 900.0, 1000.0),
                             point_at(12000.0, 4000.0, 400.0), point_at(6000.0, 1000.0, 400.0),
                             point_at(-500.0, 200.0, 1900.0)};
  std::vector<Point> plain = fast;
  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  DepositScratch scratch;
  scratch.parallel_min_work = 0;  // the parallel path, even at this size
  deposit_at_points(s, er, fast.data(), (int32_t)fast.size(), wind.data(), scratch);
  for (size_t k = 0; k < fast.size(); k++) {
    deposit_at_point(s, er, plain[k], wind.data());
    EXPECT_TRUE(same_bits(fast[k].calculated_mass, plain[k].calculated_mass)) << "point " << k;
    for (int32_t r = 0; r < s.rows; r++)
      ASSERT_TRUE(same_bits(fast[k].class_mass[r], plain[k].class_mass[r]))
          << "point " << k << " row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandComputed, ::testing::ValuesIn(HAND_CASES),
                         [](const ::testing::TestParamInfo<HandCase>& info) {
                           return std::string(info.param.name);
                         });

// A compact deposit whose every grain lands on a 40 km grid: coarse classes, their finer half
// aggregating into 0 phi aggregates of 1000 kg/m3, from a low column in a light wind.
Eruption compact_aggregating(int32_t plume_model) {
  Eruption er = typical_eruption();
  er.plume_model = plume_model;
  er.plume_ratio = 0.0;
  er.vent_elevation = 750.0;
  er.plume_height = 4750.0;
  er.eruption_mass = 2e10;
  er.max_grainsize = -4.0;
  er.min_grainsize = 0.0;
  er.median_grainsize = -2.0;
  er.std_grainsize = 1.6;
  er.diffusion_coefficient = 1000.0;
  er.fall_time_threshold = 350.0;
  er.part_steps = 4;
  er.col_steps = 5;
  er.aggregation = {0.7, -2.5, 0.0, 1000.0};
  return er;
}

TEST(AggregatedDeposit, LoadTimesCellAreaReturnsTheEruptedMass) {
  // The beta model and the uniform model with a threshold of 0 put the whole erupted mass in
  // the column; the aggregates take mass from their classes and hold it, so that the grid's
  // sum is the mass (to the model's 3.141592654 for pi and the lattice sum, far below 1e-9).
  for (int32_t model : {2, 0}) {
    Eruption er = compact_aggregating(model);
    std::vector<WindLevel> wind((size_t)er.col_steps + 1);
    for (int j = 0; j <= er.col_steps; j++)
      wind[j] = {er.vent_elevation + 800.0 * j, 2.0 + 0.5 * j, (230.0 + 3.0 * j) * RADIANS_PER_DEGREE};
    DiscardedText reports;
    ModelSetup s;
    ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
    ASSERT_EQ(s.rows, 5);
    ASSERT_GT(aggregated_mass_fraction(s), 0.2);  // a real share of the mass in the aggregates
    MapGrid grid = {-20000.0, -20000.0, 100.0, er.vent_elevation, 401, 401};
    std::vector<double> loads((size_t)grid.ncols * grid.nrows);
    DepositScratch scratch;
    deposit_on_grid(s, er, grid, wind.data(), loads.data(), scratch);
    double sum = 0.0;
    for (double v : loads) sum += v;
    EXPECT_NEAR(sum * 100.0 * 100.0 / er.eruption_mass, 1.0, 1e-9) << "model " << model;
  }
}

// No class fine enough to aggregate: the aggregates' row has weight 0 and adds nothing, even when
// its size or density makes its cells hold no finite number (0 times those would be NaN). The
// loads are then those without aggregates, bit for bit, at points and on a grid, in the
// straightforward and the fast computation.
TEST(AggregatedDeposit, ARowOfWeightZeroAddsNothingWhateverItsCellsHold) {
  Eruption plain = typical_eruption();
  std::vector<WindLevel> wind = rising_wind(plain);
  const std::vector<Point> points = {point_at(8000.0, 3200.0, 1000.0), point_at(9000.0, 3000.0, 300.0),
                                     point_at(-500.0, 200.0, 1900.0)};
  DiscardedText reports;
  ModelSetup without;
  ASSERT_EQ(build_setup(without, plain, wind.data(), reports), STATUS_OK);
  const MapGrid grid = {-2000.0, -2000.0, 1000.0, 1000.0, 12, 7};
  std::vector<double> expected_grid((size_t)grid.ncols * grid.nrows);
  DepositScratch scratch;
  deposit_on_grid(without, plain, grid, wind.data(), expected_grid.data(), scratch);
  const struct {
    double phi, density;
  } rows[] = {{1.0, 600.0}, {400.0, 600.0}, {1.0, 1e-200}, {-1100.0, 600.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.phi) + " phi, " + std::to_string(row.density) + " kg/m3");
    Eruption er = plain;
    er.aggregation = {0.8, 20.0, row.phi, row.density};  // from 20 phi: no class
    ModelSetup s;
    ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
    ASSERT_EQ(s.aggregate_weight, 0.0);
    std::vector<Point> fast = points, straight = points, reference = points;
    deposit_at_points(s, er, fast.data(), (int32_t)fast.size(), wind.data(), scratch);
    for (size_t k = 0; k < points.size(); k++) {
      deposit_at_point(s, er, straight[k], wind.data());
      deposit_at_point(without, plain, reference[k], wind.data());
      ASSERT_GT(reference[k].calculated_mass, 0.0) << "point " << k;
      EXPECT_TRUE(same_bits(straight[k].calculated_mass, reference[k].calculated_mass)) << "point " << k;
      EXPECT_TRUE(same_bits(fast[k].calculated_mass, reference[k].calculated_mass)) << "point " << k;
      EXPECT_TRUE(same_bits(straight[k].class_mass[s.aggregate_row], 0.0));
      EXPECT_TRUE(same_bits(fast[k].class_mass[s.aggregate_row], 0.0));
    }
    std::vector<double> loads(expected_grid.size());
    deposit_on_grid(s, er, grid, wind.data(), loads.data(), scratch);
    EXPECT_EQ(memcmp(loads.data(), expected_grid.data(), loads.size() * sizeof(double)), 0);
  }
}

TEST(AggregatedDeposit, SievedLoadsCreditEachClassItsShareOfTheAggregates) {
  Eruption er = typical_eruption();  // classes -3 to 4 phi, 7/6 phi apart
  er.aggregation = {0.8, 1.5, 2.4, 600.0};
  std::vector<WindLevel> wind = rising_wind(er);
  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  Point p = point_at(9000.0, 3000.0, 1000.0);
  deposit_at_point(s, er, p, wind.data());
  double sieved[MAX_PART_STEPS];
  sieved_class_loads(s, p, sieved);

  // The classes of 1.5 phi and finer (the last two, 1.67 and 2.83 phi) each give 0.8 of their
  // weight.
  GrainSizeConstants g = grain_size_constants(er.std_grainsize);
  const double width = 7.0 / 6.0;
  double w[6], given = 0.0;
  for (int i = 0; i < 6; i++) {
    w[i] = pdf_grainsize(g, er.median_grainsize, -3.0 + i * width, width);
    if (i >= 4) given += 0.8 * w[i];
  }
  const double aggregates = p.class_mass[6];
  ASSERT_GT(aggregates, 0.0);
  double sum = 0.0;
  for (int i = 0; i < 6; i++) {
    double expected = p.class_mass[i] + (i >= 4 ? aggregates * (0.8 * w[i] / given) : 0.0);
    EXPECT_NEAR(sieved[i], expected, 1e-14 * expected) << "class " << i + 1;
    if (i < 4) {
      EXPECT_TRUE(same_bits(sieved[i], p.class_mass[i])) << "class " << i + 1;
    }
    sum += sieved[i];
  }
  // What the sieve finds adds up to the deposit.
  EXPECT_NEAR(sum, p.calculated_mass, 1e-13 * p.calculated_mass);
  EXPECT_NEAR(aggregated_mass_fraction(s), given / (w[0] + w[1] + w[2] + w[3] + w[4] + w[5]),
              1e-15);
}

}  // namespace
