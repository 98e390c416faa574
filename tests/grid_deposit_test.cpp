// The deposit on a flat grid against deposit_at_point at every node: on the vent's plane, below
// it, above it with a wind below the vent that is not finite (every node on its own), on one
// thread and on many, and with the parallel path forced on a small grid.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/deposit.hpp"
#include "model/fast_deposit.hpp"
#include "model/plume.hpp"

namespace {

struct GridCase {
  const char* name;
  double elevation;
  double level0_speed;  // the wind below the vent scales from it
  int threads;          // 0: as many as OpenMP gives
  int64_t parallel_min_work;
};

class GridDeposit : public ::testing::TestWithParam<GridCase> {};

Eruption eruption() {
  Eruption er;
  er.plume_model = 2;
  er.vent_easting = 532000.0;
  er.vent_northing = 1378000.0;
  er.vent_elevation = 1500.0;
  er.plume_height = 9000.0;
  er.eruption_mass = 2e10;
  er.max_grainsize = -4.0;
  er.min_grainsize = 6.0;
  er.median_grainsize = 0.5;
  er.std_grainsize = 1.6;
  er.pumice_density = 1050.0;
  er.lithic_density = 2650.0;
  er.alpha = 3.0;
  er.beta = 2.0;
  er.diffusion_coefficient = 250.0;
  er.fall_time_threshold = 350.0;
  er.eddy_const = 0.04;
  er.part_steps = 7;
  er.col_steps = 9;
  return er;
}

TEST_P(GridDeposit, EveryNodeIsDepositAtPointBitForBit) {
  const GridCase& c = GetParam();
  Eruption er = eruption();
  std::vector<WindLevel> wind((size_t)er.col_steps + 1);
  for (int j = 0; j <= er.col_steps; j++) {
    wind[j].wind_height = er.vent_elevation + j * (er.plume_height - er.vent_elevation) / er.col_steps;
    wind[j].wind_speed = j == 0 ? c.level0_speed : 4.0 + 2.0 * j;
    wind[j].wind_direction = (230.0 + 3.0 * j) * 0.017453292519943295;
  }
  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);

  // 23 x 17 nodes over the deposit, the vent on none of them.
  MapGrid grid = {516000.5, 1366000.25, 1700.0, c.elevation, 23, 17};
  std::vector<double> loads((size_t)grid.ncols * grid.nrows, -1.0);
  DepositScratch scratch;
  scratch.parallel_min_work = c.parallel_min_work;
  int saved = omp_get_max_threads();
  if (c.threads > 0) omp_set_num_threads(c.threads);
  deposit_on_grid(s, er, grid, wind.data(), loads.data(), scratch);
  // Twice with the same scratch: nothing left from the first call changes the second.
  std::vector<double> again(loads.size(), -1.0);
  deposit_on_grid(s, er, grid, wind.data(), again.data(), scratch);
  omp_set_num_threads(saved);

  int positive = 0, not_finite = 0;
  for (int j = 0; j < grid.nrows; j++)
    for (int i = 0; i < grid.ncols; i++) {
      Point p{};
      p.easting = grid.west + (double)i * grid.spacing;
      p.northing = grid.south + (double)j * grid.spacing;
      p.elevation = grid.elevation;
      deposit_at_point(s, er, p, wind.data());
      double node = loads[(size_t)j * grid.ncols + i];
      ASSERT_EQ(memcmp(&node, &p.calculated_mass, sizeof node), 0)
          << "node " << i << "," << j << ": " << node << " against " << p.calculated_mass;
      ASSERT_EQ(memcmp(&node, &again[(size_t)j * grid.ncols + i], sizeof node), 0);
      positive += node > 0.0;
      not_finite += !std::isfinite(node);
    }
  // A grid of zeros or NaNs would pass the comparison: most nodes hold a deposit, except where
  // the wind below the vent is not finite, which leaves no node a number.
  if (std::isfinite(c.level0_speed))
    EXPECT_GT(positive, grid.ncols * grid.nrows / 2);
  else
    EXPECT_EQ(not_finite, grid.ncols * grid.nrows);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GridDeposit,
    ::testing::Values(GridCase{"vent_plane", 1500.0, 3.0, 0, 32768},
                      GridCase{"vent_plane_one_thread", 1500.0, 3.0, 1, 32768},
                      GridCase{"vent_plane_forced_parallel", 1500.0, 3.0, 0, 0},
                      GridCase{"below_vent", 400.0, 3.0, 0, 0},
                      GridCase{"below_vent_one_thread", 400.0, 3.0, 1, 0},
                      GridCase{"above_vent", 2100.0, 3.0, 0, 0},
                      // The wind below the vent scales to infinity above it: each node on
                      // its own.
                      GridCase{"above_vent_wind_not_finite", 2100.0, INFINITY, 0, 0},
                      GridCase{"below_vent_wind_not_finite", 400.0, INFINITY, 0, 0}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST(GridDeposit, OneNodeAtTheVent) {
  Eruption er = eruption();
  std::vector<WindLevel> wind((size_t)er.col_steps + 1, WindLevel{0.0, 5.0, 4.0});
  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  MapGrid grid = {er.vent_easting, er.vent_northing, 10.0, er.vent_elevation, 1, 1};
  double load = -1.0;
  DepositScratch scratch;
  deposit_on_grid(s, er, grid, wind.data(), &load, scratch);
  Point p{};
  p.easting = er.vent_easting;
  p.northing = er.vent_northing;
  p.elevation = er.vent_elevation;
  deposit_at_point(s, er, p, wind.data());
  EXPECT_EQ(memcmp(&load, &p.calculated_mass, sizeof load), 0);
  EXPECT_GT(load, 0.0);
}

}  // namespace
