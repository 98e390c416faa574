// The inversion recovers what it is meant to: on a deposit that the forward model laid down
// from known parameters, the best of the driver's 100 searches lies close to them.
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "inversion/evaluate.hpp"
#include "inversion/searches.hpp"
#include "model/deposit.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

namespace {

// The driver's settings of every search.
const SearchBox BOX = {2.0, 5.0, 1e10, 1e11, 5000.0, 10000.0, -1.0, 1.0};
const int SEARCHES = 100;
const double INITIAL_TEMPERATURE = 100.0;
const double MINIMUM_TEMPERATURE = 0.0001;
const double COOLING_FACTOR = 0.9;
const int32_t ITERATION_LIMIT = 1000;

// How close the best result must come, and why.
//
// Every iteration moves each parameter by at most a twentieth of its range: 4.5e9 kg of mass,
// 0.15 of alpha, 0.1 phi of median, 250 m of plume height. After about 90 of the 132
// iterations the temperature is below 0.01 kg/m2 and only improvements pass, and each move
// shifts all four parameters at once, so a search stops a step or two from a minimum of the
// misfit, and further out along the valley in which mass, median and height trade against
// each other (a finer median from a higher column keeps much the same load near the vent).
// Hence: the mass within 20% (about two mass steps at 5e10 kg), the plume height within 8%
// (two height steps at 7000 m), the median within 0.3 phi (three median steps), and a misfit
// of at most 2% of the largest observed load, which a set far from the truth does not reach.
// Over two dozen seeds the worst best-of-run on these scenarios stayed within half of each
// bound.
//
// Alpha is not checked: with BETA fixed it only moves mass up or down the column, which the
// height and the median can mimic, and on these data the best results scatter over a good
// part of its range.
const double MASS_TOLERANCE = 0.20;
const double HEIGHT_TOLERANCE = 0.08;
const double MEDIAN_TOLERANCE = 0.3;
const double MISFIT_SHARE_OF_LARGEST_LOAD = 0.02;

// Sample sites around a vent at (0, 0), 1000 m above sea level: most of them downwind (the
// wind blows towards the east-north-east) from 1.5 to 24 km, a few upwind or across the
// wind, on ground above the vent near it and below it further away.
struct Site {
  double easting, northing, elevation;
};
const Site SITES[] = {
    {5339, 2986, 1053},  {2193, 2079, 1098},  {23953, 3357, 57}, {2361, -424, 1095},
    {5902, 1574, 882},   {7364, 992, 865},    {-5915, -1566, 1061}, {4439, 2816, 1273},
    {19158, -7898, 580}, {1316, -1667, 985},
};

struct Known {
  double eruption_mass, alpha, median_grainsize, plume_height;
};

struct RecoveryCase {
  const char* name;
  Known known;
  double noise;       // each observed load is off by up to this share, either way
  unsigned int seed;  // seed of the first search; search k takes seed + k, as the driver does
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

// Search k takes the seed of the first search + k, as the driver does; every result is taken.
struct SeedsFrom final : SearchListener {
  explicit SeedsFrom(unsigned int first) : first_seed(first) {}
  unsigned int seed_of(int search) override { return first_seed + (unsigned int)search; }
  Status on_result(int, const SearchResult&, const SearchResult&) override {
    results++;
    return STATUS_OK;
  }
  unsigned int first_seed;
  int results = 0;
};

class Recovery : public ::testing::TestWithParam<RecoveryCase> {
 protected:
  void SetUp() override {
    // The searches give the same numbers on any number of threads; one keeps the test quick
    // on a busy machine.
    omp_set_num_threads(1);
    er = typical_eruption();  // the beta model from a vent at (0, 0), 1000 m
    er.plume_height = 7500.0;
    er.eruption_mass = 3e10;
    er.max_grainsize = -4.0;
    er.min_grainsize = 6.0;
    er.median_grainsize = 0.0;
    er.std_grainsize = 1.6;
    er.lithic_density = 2600.0;
    er.diffusion_coefficient = 200.0;
    er.col_steps = 6;
    // Wind levels from the vent to the configured plume height, strengthening and veering
    // with height.
    wind.clear();
    double step = (er.plume_height - er.vent_elevation) / er.col_steps;
    for (int k = 0; k <= er.col_steps; k++) {
      double h = er.vent_elevation + k * step;
      wind.push_back({h, 4.0 + 0.002 * h, (70.0 + 0.002 * h) * 0.017453292519943295});
    }
  }

  // Lays the deposit of `known` down at every site, as one evaluation of the search computes
  // it, and takes it, with deterministic noise, as the observed load.
  void observe(const Known& known, double noise) {
    er.eruption_mass = known.eruption_mass;
    er.alpha = known.alpha;
    er.median_grainsize = known.median_grainsize;
    er.plume_height = known.plume_height;
    pts.clear();
    unsigned long long state = 42;
    for (const Site& s : SITES) {
      Point p = {};
      p.easting = s.easting;
      p.northing = s.northing;
      p.elevation = s.elevation;
      ASSERT_EQ(build_setup(setup, er, wind.data(), reports), STATUS_OK);
      deposit_at_point(setup, er, p, wind.data());
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      double u = (double)(state >> 11) / 9007199254740992.0;
      p.observed_mass = p.calculated_mass * (1.0 + noise * (2.0 * u - 1.0));
      pts.push_back(p);
    }
  }

  // The driver's run: a set-up from the present record, then a search, 100 times; the best
  // result is the one with the smallest misfit, the earliest on equal misfits.
  SearchResult best_of_run(unsigned int seed) {
    SearchSettings settings;
    settings.box = BOX;
    settings.initial_temperature = INITIAL_TEMPERATURE;
    settings.minimum_temperature = MINIMUM_TEMPERATURE;
    settings.cooling_factor = COOLING_FACTOR;
    settings.max_iterations = ITERATION_LIMIT;
    settings.searches = SEARCHES;
    DepositScratch scratch;
    Evaluator ev{setup, scratch, reports, wind.data()};
    SeedsFrom seeds{seed};
    SearchResult best = {};
    EXPECT_EQ(run_searches(ev, er, PointSet{pts.data(), (int32_t)pts.size()}, settings, seeds,
                           reports, &best),
              STATUS_OK)
        << reports.text_;
    EXPECT_EQ(seeds.results, SEARCHES);
    return best;
  }

  Eruption er;
  std::vector<WindLevel> wind;
  std::vector<Point> pts;
  ModelSetup setup;
  KeptText reports;
};

TEST_P(Recovery, BestOfRunLiesCloseToTheKnownParameters) {
  const RecoveryCase& c = GetParam();
  observe(c.known, c.noise);
  double largest = 0.0;
  for (const Point& p : pts) largest = std::fmax(largest, p.observed_mass);
  ASSERT_GT(largest, 100.0);  // a real deposit near the vent, not an empty scene

  SearchResult best = best_of_run(c.seed);
  SCOPED_TRACE(::testing::Message() << "best: mass " << best.eruption_mass << " alpha "
                                    << best.alpha << " median " << best.median_grainsize
                                    << " height " << best.plume_height << " rmse " << best.misfit);
  EXPECT_NEAR(best.eruption_mass / c.known.eruption_mass, 1.0, MASS_TOLERANCE);
  EXPECT_NEAR(best.plume_height / c.known.plume_height, 1.0, HEIGHT_TOLERANCE);
  EXPECT_NEAR(best.median_grainsize, c.known.median_grainsize, MEDIAN_TOLERANCE);
  EXPECT_LE(best.misfit, MISFIT_SHARE_OF_LARGEST_LOAD * largest);
}

INSTANTIATE_TEST_SUITE_P(
    KnownEruptions, Recovery,
    ::testing::Values(RecoveryCase{"MidBoxExact", {5e10, 3.0, 0.0, 7500.0}, 0.0, 1u},
                      RecoveryCase{"LowerColumnWithNoise", {6e10, 2.8, -0.2, 7000.0}, 0.05,
                                   1700000000u}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

}  // namespace
