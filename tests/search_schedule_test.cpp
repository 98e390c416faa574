// The search under its settings: a drawn start, a log-scaled mass, fixed parameters and the
// schedule, each on scripted draws so that every number the search takes is known.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/anneal.hpp"
#include "search_inputs.hpp"
#include "small_run.hpp"

namespace {

// Hands out the given draws in order (then 0), counting them.
class ScriptedDraws final : public RandomSource {
 public:
  explicit ScriptedDraws(std::vector<int> d) : draws(std::move(d)) {}
  int next() override {
    int r = used < draws.size() ? draws[used] : 0;
    used++;
    return r;
  }
  std::vector<int> draws;
  size_t used = 0;
};

class SearchSchedule : public ::testing::Test {
 protected:
  // The small scenario; `points` replaces its points when given.
  void read(const std::string& points = POINTS) { in.read(CONFIG, points, WIND); }

  // One search from `settings` on `random`; er is left on its last candidate.
  SearchResult search(const SearchSettings& settings, RandomSource& random,
                      bool stop_on_nan_start = false) {
    ModelSetup setup(in.log);
    DepositScratch scratch;
    Evaluator ev{setup, scratch, reports, in.wind.levels};
    SearchResult best{};
    EXPECT_EQ(simulated_annealing(ev, er(), in.points.points, in.points.count, settings, random,
                                  stop_on_nan_start, &best),
              STATUS_OK);
    return best;
  }
  Eruption& er() { return in.config.eruption; }

  SearchInputs in;
  KeptText reports;
};

// Observed loads that are not numbers make the first misfit NaN, which ends the search where it
// started: *best is then the starting point.
const std::string NAN_POINTS = "527401.8 1378741.0 580.6 nan\n531108.2 1365970.0 1016.8 nan\n";

// The start is four draws, one per parameter in the order of an iteration's draws, each
// minimum + (r / 2147483647) x range, the mass on log10 of its bounds under LOG_MASS.
TEST_F(SearchSchedule, RandomStartDrawsMassAlphaHeightMedianInTurn) {
  read(NAN_POINTS);
  const int r[4] = {429496729, 858993459, 1288490188, 1717986918};
  for (int log_mass = 0; log_mass <= 1; log_mass++) {
    SearchSettings s;
    s.random_start = 1;
    s.log_mass = log_mass;
    ScriptedDraws draws({r[0], r[1], r[2], r[3]});
    SearchResult best = search(s, draws, true);
    EXPECT_EQ(draws.used, 4u);
    double mass = log_mass ? pow(10.0, 10.0 + (r[0] / 2147483647.0) * 1.0)
                           : 1e10 + (r[0] / 2147483647.0) * 9e10;
    EXPECT_EQ(best.eruption_mass, mass) << log_mass;
    EXPECT_EQ(best.alpha, 2.0 + (r[1] / 2147483647.0) * 3.0);
    EXPECT_EQ(best.plume_height, 5000.0 + (r[2] / 2147483647.0) * 5000.0);
    EXPECT_EQ(best.median_grainsize, -1.0 + (r[3] / 2147483647.0) * 2.0);
    EXPECT_TRUE(std::isnan(best.misfit));
  }
}

TEST_F(SearchSchedule, WithoutRandomStartTheLowerCornerAndNoDraw) {
  read(NAN_POINTS);
  for (int log_mass = 0; log_mass <= 1; log_mass++) {
    SearchSettings s;
    s.log_mass = log_mass;
    ScriptedDraws draws({2147483647, 2147483647, 2147483647, 2147483647});
    SearchResult best = search(s, draws, true);
    EXPECT_EQ(draws.used, 0u);
    EXPECT_EQ(best.eruption_mass, 1e10);  // pow(10, log10(1e10)) is 1e10 again
    EXPECT_EQ(best.alpha, 2.0);
    EXPECT_EQ(best.plume_height, 5000.0);
    EXPECT_EQ(best.median_grainsize, -1.0);
  }
}

// Under LOG_MASS the step and the clamps work on log10 of the mass: the largest step up from
// the lower corner is a twentieth of the decade, not of 9e10 kg; the largest step down is
// clamped to log10 of the minimum.
TEST_F(SearchSchedule, LogMassStepsAndClampsOnTheLogarithm) {
  read();
  struct Case {
    int log_mass, draw;
    double mass;
  };
  const Case cases[] = {
      {1, 2147483647, pow(10.0, 0.5 * 1.0 * 0.1 + 10.0)},
      {0, 2147483647, 0.5 * 9e10 * 0.1 + 1e10},
      {1, 0, 1e10},
  };
  for (const Case& c : cases) {
    SearchSettings s;
    s.log_mass = c.log_mass;
    s.max_iterations = 1;
    ScriptedDraws draws({c.draw, 0, 0, 0, 0});
    search(s, draws);
    EXPECT_EQ(er().eruption_mass, c.mass) << c.log_mass << " " << c.draw;
  }
}

// A minimum equal to its maximum: the value stays on it in every candidate and result, and each
// iteration still makes its four draws and, with no better misfit, the acceptance draw. The
// fixed mass under LOG_MASS is pow(10, log10(m)).
TEST_F(SearchSchedule, FixedParametersNeverMoveAndIterationsDrawAsBefore) {
  read();
  SearchSettings s;
  s.box = {3.3, 3.3, 3e10, 3e10, 6200.0, 6200.0, 0.4, 0.4};
  s.log_mass = 1;
  s.initial_temperature = 1.0;
  s.minimum_temperature = 0.5;
  s.cooling_factor = 0.9;  // 1, 0.9, ... 0.531441: seven iterations above 0.5
  std::vector<int> many(100);
  for (int k = 0; k < 100; k++) many[k] = (int)((k * 2654435761u) % 2147483647u);
  ScriptedDraws draws(many);
  SearchResult best = search(s, draws);
  EXPECT_EQ(draws.used, 7u * 5u);
  const double mass = pow(10.0, log10(3e10));
  EXPECT_EQ(best.eruption_mass, mass);
  EXPECT_EQ(er().eruption_mass, mass);
  EXPECT_EQ(best.alpha, 3.3);
  EXPECT_EQ(er().alpha, 3.3);
  EXPECT_EQ(best.plume_height, 6200.0);
  EXPECT_EQ(er().plume_height, 6200.0);
  EXPECT_EQ(best.median_grainsize, 0.4);
  EXPECT_EQ(er().median_grainsize, 0.4);

  // The iteration limit ends it first.
  s.max_iterations = 3;
  ScriptedDraws fewer(many);
  search(s, fewer);
  EXPECT_EQ(fewer.used, 3u * 5u);
}

// One fixed parameter among moving ones: a real search, seeded, never moves it.
TEST_F(SearchSchedule, OneFixedParameterAmongMovingOnes) {
  read();
  SearchSettings s;
  s.box.min_plume_height = 7000.0;
  s.box.max_plume_height = 7000.0;
  s.max_iterations = 200;
  RandomSource random(7);
  SearchResult best = search(s, random);
  EXPECT_EQ(best.plume_height, 7000.0);
  EXPECT_EQ(er().plume_height, 7000.0);
  EXPECT_NE(er().alpha, 2.0);  // the others did move
}

}  // namespace
