// The loads per class on a map grid against the straightforward computation at each node: a
// point there, its deposit and what a sieve finds, with and without aggregates.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/aggregation.hpp"
#include "model/class_grid.hpp"
#include "model/deposit.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

namespace {

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(SievedClassGrid, EachNodeAsAPointThereBitForBit) {
  for (double fraction : {0.0, 0.8}) {
    Eruption er = typical_eruption();
    er.aggregation = {fraction, 1.5, 2.4, 600.0};
    std::vector<WindLevel> wind = rising_wind(er);
    DiscardedText reports;
    ModelSetup s;
    ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
    const MapGrid grid = {-6000.0, -3000.0, 1500.0, 800.0, 9, 5};
    const size_t nodes = (size_t)grid.ncols * grid.nrows;
    std::vector<double> classes((size_t)s.classes * nodes, -1.0), aggregates(nodes, -1.0);
    DepositScratch scratch;
    sieved_class_grid(s, er, grid, wind.data(), scratch, classes.data(), aggregates.data());
    for (int32_t j = 0; j < grid.nrows; j++)
      for (int32_t i = 0; i < grid.ncols; i++) {
        Point p = point_at(grid.west + i * grid.spacing, grid.south + j * grid.spacing, grid.elevation);
        deposit_at_point(s, er, p, wind.data());
        double sieved[MAX_PART_STEPS];
        sieved_class_loads(s, p, sieved);
        const size_t node = (size_t)j * grid.ncols + i;
        for (int32_t k = 0; k < s.classes; k++)
          ASSERT_TRUE(same_bits(classes[(size_t)k * nodes + node], sieved[k]))
              << "fraction " << fraction << " node " << i << ", " << j << " class " << k;
        // The aggregates' own load where they form; untouched where they do not.
        const double want = fraction > 0.0 ? p.class_mass[s.classes] : -1.0;
        ASSERT_TRUE(same_bits(aggregates[node], want)) << "fraction " << fraction;
      }
    if (fraction > 0.0) {
      EXPECT_GT(aggregates[(size_t)2 * grid.ncols + 6], 0.0);
    }
  }
}

}  // namespace
