// The inversion with aggregates of fine ash: on a deposit laid down from known parameters with
// aggregation on, the best of a run with the same aggregation lies close to them.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "inversion/evaluate.hpp"
#include "inversion/searches.hpp"
#include "model/deposit.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

namespace {

// Search k takes seed 11 + k, as the driver does from VULMAR_SEED 11; every result is taken.
struct Seeds final : SearchListener {
  unsigned int seed_of(int search) override { return 11u + (unsigned int)search; }
  Status on_result(int, const SearchResult&, const SearchResult&) override { return STATUS_OK; }
};

// Sites from 2 to 40 km around a vent at (0, 0), 1000 m, most of them downwind (east-north-east),
// some below the vent; far enough for the fine ash and its aggregates to matter.
struct Site {
  double easting, northing, elevation;
};
const Site SITES[] = {
    {2200, 1300, 1050}, {4800, 2600, 980},   {7900, 2100, 860},  {11500, 5200, 700},
    {15200, 3900, 540}, {19800, 7300, 420},  {24500, 6100, 300}, {31000, 9800, 210},
    {39000, 12500, 120}, {6100, -1800, 900}, {9300, 8700, 760},  {-3000, -1200, 1100},
    {13800, -2500, 650}, {27500, 1500, 260}, {3500, 4200, 1010}, {17600, 11800, 480},
};

const double KNOWN_MASS = 6e10, KNOWN_MEDIAN = 2.0, KNOWN_HEIGHT = 9000.0;

struct AggregatedRecovery : ::testing::Test {
  void SetUp() override {
    omp_set_num_threads(1);  // the same numbers on any thread count; one keeps a busy machine calm
    er = typical_eruption();
    er.max_grainsize = -2.0;
    er.min_grainsize = 7.0;
    er.part_steps = 9;
    er.col_steps = 8;
    er.std_grainsize = 1.8;
    er.alpha = 3.0;
    er.aggregation = {0.7, 3.0, 2.4, 600.0};
    er.eruption_mass = KNOWN_MASS;
    er.median_grainsize = KNOWN_MEDIAN;
    er.plume_height = KNOWN_HEIGHT;
    double step = (er.plume_height - er.vent_elevation) / er.col_steps;
    for (int k = 0; k <= er.col_steps; k++) {
      double h = er.vent_elevation + k * step;
      wind.push_back({h, 5.0 + 0.0015 * h, (70.0 + 0.002 * h) * RADIANS_PER_DEGREE});
    }
    // The deposit of the known parameters, with up to 10 % of deterministic noise.
    unsigned long long state = 7;
    DiscardedText quiet;
    for (const Site& s : SITES) {
      Point p = point_at(s.easting, s.northing, s.elevation);
      ASSERT_EQ(build_setup(setup, er, wind.data(), quiet), STATUS_OK);
      deposit_at_point(setup, er, p, wind.data());
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      double u = (double)(state >> 11) / 9007199254740992.0;
      p.observed_mass = p.calculated_mass * (1.0 + 0.1 * (2.0 * u - 1.0));
      pts.push_back(p);
    }
  }

  SearchResult best_of_run(Eruption start) {
    SearchSettings settings;
    settings.box = {2.0, 5.0, 1e10, 2e11, 5000.0, 15000.0, 0.0, 4.0};
    settings.searches = 12;
    settings.misfit = 3;  // log: every site by its ratio, the distal ones as much as the proximal
    settings.initial_temperature = 1.0;
    settings.cooling_factor = 0.95;
    settings.log_mass = 1;
    settings.random_start = 1;
    DepositScratch scratch;
    KeptText reports;
    Evaluator ev{setup, scratch, reports, wind.data()};
    ev.misfit_kind = settings.misfit;
    ev.load_floor = settings.load_floor;
    Seeds seeds;
    SearchResult best = {};
    EXPECT_EQ(run_searches(ev, start, PointSet{pts.data(), (int32_t)pts.size()}, settings, seeds,
                           reports, &best),
              STATUS_OK);
    return best;
  }

  Eruption er;
  std::vector<WindLevel> wind;
  std::vector<Point> pts;
  ModelSetup setup;
};

TEST_F(AggregatedRecovery, BestOfRunWithTheAggregatesLiesCloseToTheKnownParameters) {
  SearchResult best = best_of_run(er);
  SCOPED_TRACE(::testing::Message() << "best: mass " << best.eruption_mass << " alpha "
                                    << best.alpha << " median " << best.median_grainsize
                                    << " height " << best.plume_height << " misfit " << best.misfit);
  // A search stops a step or two from the minimum, in the valley along which mass, median and
  // height trade against each other; the bounds below hold two such steps (a step is at most
  // a twentieth of the range: 0.065 in log10 of the mass, 0.2 phi, 500 m), and the misfit must
  // come near that of the noise (10 % at most, about 0.025 in log10).
  EXPECT_NEAR(std::log10(best.eruption_mass / KNOWN_MASS), 0.0, 0.13);
  EXPECT_NEAR(best.median_grainsize, KNOWN_MEDIAN, 0.4);
  EXPECT_NEAR(best.plume_height / KNOWN_HEIGHT, 1.0, 0.11);
  EXPECT_LT(best.misfit, 0.06);
}

}  // namespace
