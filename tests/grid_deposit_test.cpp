// The deposit on a flat grid. The direct sum against deposit_at_point at every node, bit for bit;
// the factored product against the direct sum at every node, within 1e-11 relative (1e-290 kg/m2
// where the direct sum is smaller), on grids on the vent's plane, below and above it, with every
// plume model, with aggregates, with one cell, one row or one column, and far from the deposit;
// the factored product's bits on 1, 3 and 8 threads; the factors' windows; the product's
// variants against each other.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "model/deposit.hpp"
#include "model/fast_deposit.hpp"
#include "model/grid_deposit.hpp"
#include "model/grid_factors.hpp"
#include "model/grid_product.hpp"
#include "model/plume.hpp"

namespace {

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
  er.plume_ratio = 0.3;
  er.column_beta = 0.6;
  er.diffusion_coefficient = 250.0;
  er.fall_time_threshold = 350.0;
  er.eddy_const = 0.04;
  er.part_steps = 7;
  er.col_steps = 9;
  return er;
}

// 23 x 17 nodes over the deposit, the vent on none of them, at `elevation`.
MapGrid over_the_deposit(double elevation) {
  return {516000.5, 1366000.25, 1700.0, elevation, 23, 17};
}

struct GridCase {
  const char* name;
  MapGrid grid;
  double level0_speed = 3.0;  // the wind below the vent scales from it
  int32_t plume_model = 2;
  int32_t part_steps = 7, col_steps = 9;
  bool aggregates = false;
  bool coarse = false;  // grains of -4 to 0 phi only: a compact deposit
};

GridCase with_model(const char* name, int32_t model) {
  GridCase c{name, over_the_deposit(1500.0)};
  c.plume_model = model;
  return c;
}

GridCase with_cells(const char* name, int32_t classes, int32_t steps, MapGrid grid) {
  GridCase c{name, grid};
  c.part_steps = classes;
  c.col_steps = steps;
  return c;
}

struct Scenario {
  Eruption er;
  std::vector<WindLevel> wind;
  ModelSetup s;
  explicit Scenario(const GridCase& c) {
    er = eruption();
    er.plume_model = c.plume_model;
    er.part_steps = c.part_steps;
    er.col_steps = c.col_steps;
    if (c.coarse) {
      er.min_grainsize = 0.0;
      er.median_grainsize = -2.0;
    }
    if (c.aggregates) er.aggregation = {0.6, 2.0, 0.0, 900.0};
    wind.resize((size_t)er.col_steps + 1);
    for (int j = 0; j <= er.col_steps; j++) {
      wind[j].wind_height =
          er.vent_elevation + j * (er.plume_height - er.vent_elevation) / er.col_steps;
      wind[j].wind_speed = j == 0 ? c.level0_speed : 4.0 + 18.0 * j / er.col_steps;
      wind[j].wind_direction = (230.0 + 27.0 * j / er.col_steps) * 0.017453292519943295;
    }
    DiscardedText reports;
    EXPECT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  }
};

std::vector<double> factored(const Scenario& sc, const MapGrid& grid, int threads,
                             int64_t parallel_min_work) {
  std::vector<double> loads((size_t)grid.ncols * grid.nrows, -1.0);
  DepositScratch scratch;
  scratch.parallel_min_work = parallel_min_work;
  int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  deposit_on_grid(sc.s, sc.er, grid, sc.wind.data(), loads.data(), scratch);
  omp_set_num_threads(saved);
  return loads;
}

// The factored form's tolerance against the direct sum.
bool within_tolerance(double got, double want) {
  if (std::isnan(want)) return memcmp(&got, &want, sizeof got) == 0;
  const double diff = fabs(got - want);
  return diff <= 1e-11 * fabs(want) || (fabs(want) < 1e-290 && diff <= 1e-290);
}

class GridDeposit : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridDeposit, FactoredIsTheDirectSumWithinTolerance) {
  const GridCase& c = GetParam();
  Scenario sc(c);
  const MapGrid& grid = c.grid;
  const size_t nodes = (size_t)grid.ncols * grid.nrows;
  // The direct sum on one thread, and forced over every thread.
  std::vector<double> direct(nodes, -1.0), direct_parallel(nodes, -1.0);
  DepositScratch scratch, parallel;
  parallel.parallel_min_work = 0;
  int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  deposit_on_grid_direct(sc.s, sc.er, grid, sc.wind.data(), direct.data(), scratch);
  omp_set_num_threads(saved);
  deposit_on_grid_direct(sc.s, sc.er, grid, sc.wind.data(), direct_parallel.data(), parallel);
  ASSERT_EQ(memcmp(direct.data(), direct_parallel.data(), nodes * sizeof(double)), 0);
  std::vector<double> loads = factored(sc, grid, 1, 32768);
  // Twice with the same scratch: nothing left from the first call changes the second.
  std::vector<double> again(nodes, -1.0);
  deposit_on_grid(sc.s, sc.er, grid, sc.wind.data(), again.data(), scratch);

  int positive = 0, not_finite = 0;
  for (int j = 0; j < grid.nrows; j++)
    for (int i = 0; i < grid.ncols; i++) {
      const size_t n = (size_t)j * grid.ncols + i;
      Point p{};
      p.easting = grid.west + (double)i * grid.spacing;
      p.northing = grid.south + (double)j * grid.spacing;
      p.elevation = grid.elevation;
      deposit_at_point(sc.s, sc.er, p, sc.wind.data());
      ASSERT_EQ(memcmp(&direct[n], &p.calculated_mass, sizeof(double)), 0)
          << "node " << i << "," << j << ": " << direct[n] << " against " << p.calculated_mass;
      ASSERT_TRUE(within_tolerance(loads[n], direct[n]))
          << "node " << i << "," << j << ": " << loads[n] << " against " << direct[n];
      ASSERT_EQ(memcmp(&loads[n], &again[n], sizeof(double)), 0);
      positive += direct[n] > 0.0;
      not_finite += !std::isfinite(direct[n]);
    }
  // A grid of zeros or NaNs would pass the comparisons: most nodes hold a deposit (for the grid
  // far from the vent, a far tail), except where the wind below the vent is not finite, which
  // leaves no node a number.
  if (std::isfinite(c.level0_speed))
    EXPECT_GT(positive, (int)nodes / 2);
  else
    EXPECT_EQ(not_finite, (int)nodes);
}

TEST_P(GridDeposit, SameBitsOnOneThreeAndEightThreads) {
  const GridCase& c = GetParam();
  Scenario sc(c);
  const size_t bytes = (size_t)c.grid.ncols * c.grid.nrows * sizeof(double);
  std::vector<double> one = factored(sc, c.grid, 1, 0);
  for (int threads : {3, 8}) {
    std::vector<double> many = factored(sc, c.grid, threads, 0);
    EXPECT_EQ(memcmp(one.data(), many.data(), bytes), 0) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GridDeposit,
    ::testing::Values(GridCase{"vent_plane", over_the_deposit(1500.0)},
                      // Below the vent: the shapes of the grid's elevation.
                      GridCase{"below_vent", over_the_deposit(400.0)},
                      GridCase{"above_vent", over_the_deposit(2100.0)},
                      with_model("uniform_model", 0), with_model("log_normal_model", 1),
                      GridCase{"aggregates", over_the_deposit(1500.0), 3.0, 2, 7, 9, true},
                      with_cells("one_cell", 1, 1, over_the_deposit(1500.0)),
                      GridCase{"one_row", {516000.5, 1378100.0, 700.0, 1500.0, 61, 1}},
                      GridCase{"one_column", {532300.0, 1366000.25, 600.0, 1500.0, 1, 47}},
                      // Cells of three chunks on tiles cut by the grid's edges.
                      with_cells("three_chunks", 30, 20,
                                 {512000.0, 1362000.0, 1900.0, 1500.0, 21, 13}),
                      // Coarse grains only, and the grid 30 km upwind: only the far tails of the
                      // cells reach the nodes, from 1e-161 kg/m2 down to the smallest subnormal.
                      GridCase{"far_from_the_deposit",
                               {560000.0, 1400000.0, 1000.0, 1500.0, 9, 25},
                               3.0,
                               2,
                               7,
                               9,
                               false,
                               true},
                      // The wind below the vent scales to infinity above it: each node on its own.
                      GridCase{"above_vent_wind_not_finite", over_the_deposit(2100.0), INFINITY},
                      GridCase{"below_vent_wind_not_finite", over_the_deposit(400.0), INFINITY}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// The factored product as plainly as it can be written: at every node, every cell's north factor
// times its east factor, added in cell order. The factors' windows, the chunks, the tiles and
// the threads must leave every node's bits as this gives them.
std::vector<double> plain_product(const Scenario& sc, const MapGrid& grid) {
  CellShapes shapes;
  EXPECT_NE(grid_shapes(sc.s, sc.er, grid, sc.wind.data(), shapes), ON_ITS_OWN);
  const size_t cells = shapes.spread.size();
  GridScratch g;
  EXPECT_TRUE(cell_centres(shapes.cos_dir.data(), shapes.sin_dir.data(), shapes.centre.data(),
                           shapes.spread.data(), shapes.factor.data(), cells, g));
  std::vector<double> loads((size_t)grid.ncols * grid.nrows);
  for (int j = 0; j < grid.nrows; j++)
    for (int i = 0; i < grid.ncols; i++) {
      const double dn = (grid.south + (double)j * grid.spacing) - sc.er.vent_northing;
      const double de = (grid.west + (double)i * grid.spacing) - sc.er.vent_easting;
      double sum = 0.0;
      for (size_t c = 0; c < cells; c++)
        sum =
            sum + gaussian_factor(dn, g.centre_north[c], shapes.spread[c]) *
                      (shapes.factor[c] * gaussian_factor(de, g.centre_east[c], shapes.spread[c]));
      loads[(size_t)j * grid.ncols + i] = sum;
    }
  return loads;
}

TEST(GridDeposit, WindowsTilesChunksAndPiecesLeaveThePlainProductsBits) {
  struct Case {
    const char* name;
    GridCase grid;
    double zero_share;  // at least this share of the nodes is 0: the deposit misses them
  };
  const Case cases[] = {
      {"every_node_reached", with_cells("", 30, 20, {512000.0, 1362000.0, 1100.0, 1500.0, 37, 29}),
       0.0},
      // Coarse grains, the grid 25 km south-west of the vent: the deposit reaches a fifth of
      // its nodes, about its north-east corner; most cells reach none.
      {"corner",
       {"", {412000.0, 1268000.0, 3000.0, 1500.0, 31, 30}, 3.0, 2, 7, 9, false, true},
       0.5},
      // Three rows of 2300 nodes, 23 km: the grid goes in pieces along its rows.
      {"pieces", {"", {520000.0, 1377000.0, 10.0, 1500.0, 2300, 3}}, 0.0},
      // 4500 cells: on a team, two batches of chunks.
      {"two_batches", with_cells("", 30, 150, {524000.0, 1370000.0, 2000.0, 1500.0, 9, 7}), 0.0},
  };
  for (const Case& c : cases) {
    Scenario sc(c.grid);
    const MapGrid& grid = c.grid.grid;
    const size_t nodes = (size_t)grid.ncols * grid.nrows;
    const std::vector<double> plain = plain_product(sc, grid);
    for (int threads : {1, 3}) {
      const std::vector<double> loads = factored(sc, grid, threads, 0);
      EXPECT_EQ(memcmp(loads.data(), plain.data(), nodes * sizeof(double)), 0)
          << c.name << ", " << threads << " threads";
    }
    size_t zero = 0, positive = 0;
    for (double v : plain) {
      zero += v == 0.0;
      positive += v > 0.0;
    }
    EXPECT_GE((double)zero, c.zero_share * (double)nodes) << c.name;
    EXPECT_GT(positive, nodes / 20) << c.name;
  }
}

// One cell's factors along an axis of 40 nodes (5 blocks of 8), against every node's factor
// computed on its own: the window holds every node whose factor is not 0, the blocks that it
// reaches hold every factor, and the masks mark those blocks alone.
TEST(GridFactors, WindowsHoldEveryFactorThatIsNotZero) {
  struct Case {
    const char* name;
    double centre, spread, scale;
    int32_t first, end;  // the window expected
  };
  // 37 nodes at 100 m from -2000 m (node n at -2000 + 100 n from the vent at 0): 5 blocks of
  // 8, the last with 3 past the grid.
  const Case cases[] = {
      {"every_node", 150.0, 2e5, 3.0, 0, 37},
      {"first_nodes", -2300.0, 1000.0, 3.0, 0, 6},         // the grid's first corner alone
      {"last_nodes", 2000.0, 400.0, 1.0, 35, 37},          // the padded last block alone
      {"between_two_nodes", -1150.0, 20.0, 1.0, 8, 10},    // narrow
      {"far_away", 9e5, 1e6, 2.0, 0, 0},                   // every factor 0
      {"no_peak", 150.0, 2e5, 0.0, 0, 0},                  // a cell that lays nothing
      {"spread_beyond_the_grid", 1e7, 1e300, 1.0, 0, 37},  // a reach that is no integer's
  };
  const GridAxis axis{-2000.0, 100.0, 0.0, 0, 37, GRID_TILE_COLUMNS};
  for (const Case& c : cases) {
    AxisFactors f;
    f.resize(axis, GRID_CHUNK_CELLS, 2);
    std::fill(f.values.begin(), f.values.end(), NAN);  // what an earlier grid left
    // Slot 70 of the second chunk: a slot of its second mask word.
    const int32_t h = 1, k = 70;
    fill_axis_factors(axis, c.centre, c.spread, c.scale, h, k, f);
    for (int32_t b = 0; b < axis.blocks(); b++) mark_block(h, b, k + 1, f);
    const FactorWindow win = f.windows[(size_t)h * GRID_CHUNK_CELLS + k];
    int32_t first = -1, last = -1;
    for (int32_t n = 0; n < axis.count; n++) {
      const double d = (axis.origin + (double)n * axis.spacing) - axis.vent;
      if (c.scale * gaussian_factor(d, c.centre, c.spread) != 0.0) {
        if (first < 0) first = n;
        last = n;
      }
    }
    if (first < 0) {
      EXPECT_EQ(win.first, win.end) << c.name;
    } else {
      EXPECT_EQ(win.first, first) << c.name;
      EXPECT_EQ(win.end, last + 1) << c.name;
    }
    // Each case is what it is named for.
    EXPECT_EQ(win.end - win.first, c.end - c.first) << c.name;
    if (c.end > c.first) {
      EXPECT_EQ(win.first, c.first) << c.name;
    }
    for (int32_t b = 0; b < axis.blocks(); b++) {
      const bool reached =
          win.first < win.end && win.first < (b + 1) * axis.block && win.end > b * axis.block;
      const uint64_t bit = f.block_mask(h, b)[1] >> (k - 64) & 1;
      EXPECT_EQ(bit, reached ? 1u : 0u) << c.name << ", block " << b;
      if (!reached) continue;
      for (int32_t n = b * axis.block; n < (b + 1) * axis.block; n++) {
        const double d = (axis.origin + (double)n * axis.spacing) - axis.vent;
        const double want = n < axis.count ? c.scale * gaussian_factor(d, c.centre, c.spread) : 0.0;
        const double got = f.block_values(h, b)[(size_t)k * axis.block + n % axis.block];
        EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << c.name << ", node " << n << ": " << got;
      }
    }
  }
}

// The product's variants on one tile: random factors, masks with runs of every length, and
// sums already under way; every variant this build has gives the plain variant's bits.
TEST(GridProduct, EveryVariantGivesThePlainBits) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::vector<double> north((size_t)GRID_CHUNK_CELLS * GRID_TILE_ROWS);
  std::vector<double> east((size_t)GRID_CHUNK_CELLS * GRID_TILE_COLUMNS);
  for (double& v : north) v = value(random) * 1e-3;
  for (double& v : east) v = value(random) * 1e4;
  const uint64_t masks[][GRID_MASK_WORDS] = {
      {~0ull, ~0ull, ~0ull, ~0ull},
      {0x00ff00000000f00full, 0x8000000000000001ull, 0, 0x7ffffffffffffffeull},
      {0, 0, 0, 0}};
  std::vector<TileProducts> variants = {tile_products_here()};
  if (TILE_PRODUCTS_AVX2 != nullptr && __builtin_cpu_supports("avx2"))
    variants.push_back(TILE_PRODUCTS_AVX2);
  for (const auto& mask : masks) {
    double start[GRID_TILE_ROWS * 10];
    for (double& v : start) v = value(random);
    double want[GRID_TILE_ROWS * 10];
    memcpy(want, start, sizeof want);
    tile_products_plain(mask, north.data(), east.data(), want, 10);
    for (TileProducts variant : variants) {
      double got[GRID_TILE_ROWS * 10];
      memcpy(got, start, sizeof got);
      variant(mask, north.data(), east.data(), got, 10);
      EXPECT_EQ(memcmp(got, want, sizeof got), 0);
    }
    // The plain variant is the sum as written: node by node, slot by slot.
    for (int r = 0; r < GRID_TILE_ROWS; r++)
      for (int i = 0; i < GRID_TILE_COLUMNS; i++) {
        double sum = start[r * 10 + i];
        for (int k = 0; k < GRID_CHUNK_CELLS; k++)
          if (mask[k / 64] >> (k % 64) & 1)
            sum = sum +
                  north[(size_t)k * GRID_TILE_ROWS + r] * east[(size_t)k * GRID_TILE_COLUMNS + i];
        EXPECT_EQ(memcmp(&sum, &want[r * 10 + i], sizeof sum), 0) << r << "," << i;
      }
    // The stride's gap between rows is left alone.
    for (int r = 0; r < GRID_TILE_ROWS; r++)
      EXPECT_EQ(memcmp(&want[r * 10 + 8], &start[r * 10 + 8], 2 * sizeof(double)), 0);
  }
}

TEST(GridDeposit, OneNodeAtTheVent) {
  Eruption er = eruption();
  std::vector<WindLevel> wind((size_t)er.col_steps + 1, WindLevel{0.0, 5.0, 4.0});
  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  MapGrid grid = {er.vent_easting, er.vent_northing, 10.0, er.vent_elevation, 1, 1};
  double load = -1.0, direct = -1.0;
  DepositScratch scratch;
  deposit_on_grid(s, er, grid, wind.data(), &load, scratch);
  deposit_on_grid_direct(s, er, grid, wind.data(), &direct, scratch);
  Point p{};
  p.easting = er.vent_easting;
  p.northing = er.vent_northing;
  p.elevation = er.vent_elevation;
  deposit_at_point(s, er, p, wind.data());
  EXPECT_EQ(memcmp(&direct, &p.calculated_mass, sizeof direct), 0);
  EXPECT_TRUE(within_tolerance(load, direct)) << load << " against " << direct;
  EXPECT_GT(load, 0.0);
}

}  // namespace
