// Simulated annealing: the lower corner first, the temperature and iteration tests, the
// acceptance rule, the best set and what the search leaves in the eruption record.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "inversion/anneal.hpp"
#include "inversion/random_source.hpp"
#include "model/deposit.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

namespace {

const SearchBox BOX = {2.0, 5.0, 1e10, 1e11, 5000.0, 10000.0, -1.0, 1.0};
const unsigned int SEED = 1700000000u;

// The first `count` numbers of the source seeded with `seed`.
std::vector<int> draws(unsigned int seed, int count) {
  RandomSource source(seed);
  std::vector<int> out;
  for (int k = 0; k < count; k++) out.push_back(source.next());
  return out;
}

// Hands out the numbers it was given, in order, then 0; counts every number asked for, so that
// the extreme draws 0 and 2147483647 can be given to the search.
class ScriptedSource final : public RandomSource {
 public:
  explicit ScriptedSource(std::vector<int> numbers) : numbers_(std::move(numbers)) {}
  int next() override {
    size_t k = asked++;
    return k < numbers_.size() ? numbers_[k] : 0;
  }
  size_t asked = 0;

 private:
  std::vector<int> numbers_;
};

// The source of a seed that notes the alpha of every evaluation the search makes. The search
// draws only between evaluations, at least four times, and every evaluation overwrites the
// watched point's computed load: a load other than the mark left at the draw before shows that
// an evaluation ran since, and the record still holds the alpha it evaluated.
class NotingSource final : public RandomSource {
 public:
  NotingSource(unsigned int seed, const Eruption& er, Point& watched)
      : RandomSource(seed), er_(er), watched_(watched) {
    watched_.calculated_mass = MARK;
  }
  int next() override {
    note();
    return RandomSource::next();
  }
  // Notes the evaluation since the last draw; called once more after the search has returned.
  void note() {
    if (watched_.calculated_mass == MARK) return;
    alphas.push_back(er_.alpha);
    watched_.calculated_mass = MARK;
  }
  std::vector<double> alphas;  // one per evaluation, in order

 private:
  static constexpr double MARK = -1.0;  // no deposit is negative
  const Eruption& er_;
  Point& watched_;
};

class Anneal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The search does not depend on how many threads share an evaluation; one keeps these
    // short searches quick on a busy machine.
    omp_set_num_threads(1);
    er = typical_eruption();  // the beta model from a vent at (0, 0), 1000 m
    er.plume_height = 8000.0;
    er.eruption_mass = 5e10;
    er.max_grainsize = -2.0;
    er.median_grainsize = 0.0;
    er.diffusion_coefficient = 500.0;
    er.part_steps = 3;
    er.col_steps = 4;
    for (int j = 0; j <= er.col_steps; j++) wind.push_back(WindLevel{0.0, 4.0 + j, 0.6 + 0.1 * j});
    ev.wind = wind.data();
  }

  static SearchSettings settings(double initial, double minimum, double cooling, int limit,
                                 const SearchBox& box = BOX) {
    SearchSettings s;
    s.box = box;
    s.initial_temperature = initial;
    s.minimum_temperature = minimum;
    s.cooling_factor = cooling;
    s.max_iterations = limit;
    return s;
  }

  SearchResult run(RandomSource& random, Point* pts, int count, const SearchSettings& s,
                   bool stop_on_nan_start = false) {
    SearchResult r = {};
    EXPECT_EQ(simulated_annealing(ev, er, pts, count, s, random, stop_on_nan_start, &r), STATUS_OK);
    return r;
  }
  // A search drawing from a fresh source of SEED, which next_draw() goes on with.
  SearchResult search(Point* pts, int count, double initial, double minimum, double cooling,
                      int limit, bool stop_on_nan_start = false) {
    source = std::make_unique<RandomSource>(SEED);
    return run(*source, pts, count, settings(initial, minimum, cooling, limit), stop_on_nan_start);
  }
  SearchResult driver_search(Point* pts, int count, bool stop_on_nan_start = false) {
    return search(pts, count, 100.0, 0.0001, 0.9, 1000, stop_on_nan_start);
  }
  // The number that the source gives next, as the search left it.
  int next_draw() { return source->next(); }

  // The deposit at `p` for the parameter set (mass, alpha, median, height).
  double deposit(double mass, double alpha, double median, double height, Point p) {
    Eruption set = er;
    set.eruption_mass = mass;
    set.alpha = alpha;
    set.median_grainsize = median;
    set.plume_height = height;
    EXPECT_EQ(build_setup(check_setup, set, wind.data(), reports), STATUS_OK);
    deposit_at_point(check_setup, set, p, wind.data());
    return p.calculated_mass;
  }
  Point point(double north, double east, double observed) {
    return point_at(east, north, er.vent_elevation, observed);
  }
  void expect_lower_corner(const SearchResult& r) {
    EXPECT_EQ(r.eruption_mass, 1e10);
    EXPECT_EQ(r.alpha, 2.0);
    EXPECT_EQ(r.median_grainsize, -1.0);
    EXPECT_EQ(r.plume_height, 5000.0);
  }
  // A candidate drawn around the lower corner: a draw in the lower half moves below the box and
  // is clamped to the bound, one in the upper half moves up by at most a twentieth of the range.
  static void expect_step_from_lower(double value, int draw, double lower, double range) {
    if (draw <= 1073741823) {
      EXPECT_EQ(value, lower) << draw;
    } else {
      EXPECT_GT(value, lower) << draw;
      EXPECT_LE(value, lower + 0.05 * range) << draw;
    }
  }

  Eruption er;
  std::vector<WindLevel> wind;
  KeptText reports;
  ModelSetup setup;        // the search's
  ModelSetup check_setup;  // the deposits the tests work out on their own
  DepositScratch scratch;
  Evaluator ev{setup, scratch, reports, nullptr};
  std::unique_ptr<RandomSource> source;
};

// No points: every misfit is NaN, no candidate is taken, and each iteration draws five numbers,
// so the source ends after 5 numbers per iteration; the driver's settings give 132 of them.
TEST_F(Anneal, IterationsCountedByDraws) {
  struct Case { double initial, minimum, cooling; int limit, iterations; };
  for (Case c : {Case{100.0, 0.0001, 0.9, 1000, 132}, Case{100.0, 0.0001, 0.9, 10, 10},
                 Case{1.0, 0.5, 0.5, 1000, 1}, Case{1.0, 0.25, 0.5, 1000, 2},
                 Case{1.0, 0.0, 0.5, 7, 7}}) {
    SCOPED_TRACE(testing::Message() << c.initial << " " << c.minimum << " " << c.limit);
    std::vector<int> stream = draws(SEED, 5 * c.iterations + 1);
    SearchResult r = search(nullptr, 0, c.initial, c.minimum, c.cooling, c.limit);
    EXPECT_EQ(next_draw(), stream.back());
    expect_lower_corner(r);
    EXPECT_TRUE(std::isnan(r.misfit));
  }
}

// The record is left on the last candidate tried, drawn around the lower corner since nothing
// was ever taken: mass, alpha, height and median from the last iteration's first four draws.
TEST_F(Anneal, RecordLeftOnLastCandidate) {
  std::vector<int> stream = draws(SEED, 132 * 5);
  driver_search(nullptr, 0);
  const int* last = &stream[131 * 5];
  expect_step_from_lower(er.eruption_mass, last[0], 1e10, 9e10);
  expect_step_from_lower(er.alpha, last[1], 2.0, 3.0);
  expect_step_from_lower(er.plume_height, last[2], 5000.0, 5000.0);
  expect_step_from_lower(er.median_grainsize, last[3], -1.0, 2.0);
}

TEST_F(Anneal, NoIterationLeavesLowerCorner) {
  Point p = point(3000.0, 4000.0, 50.0);
  double corner_misfit = std::fabs(50.0 - deposit(1e10, 2.0, -1.0, 5000.0, p));
  struct Case { double initial, minimum; int limit; };
  for (Case c : {Case{0.0001, 0.0001, 1000}, Case{0.00001, 0.0001, 1000}, Case{100.0, 0.0001, 0},
                 Case{100.0, 0.0001, -5}}) {
    SCOPED_TRACE(testing::Message() << c.initial << " " << c.minimum << " " << c.limit);
    std::vector<int> stream = draws(SEED, 1);
    SearchResult r = search(&p, 1, c.initial, c.minimum, 0.9, c.limit);
    EXPECT_EQ(next_draw(), stream[0]);
    expect_lower_corner(r);
    EXPECT_EQ(r.misfit, corner_misfit);
    EXPECT_EQ(er.eruption_mass, 1e10);
    EXPECT_EQ(er.alpha, 2.0);
    EXPECT_EQ(er.median_grainsize, -1.0);
    EXPECT_EQ(er.plume_height, 5000.0);
  }
}

TEST_F(Anneal, NotANumberAtStartStopsWhenAsked) {
  std::vector<int> stream = draws(SEED, 1);
  SearchResult r = driver_search(nullptr, 0, true);
  EXPECT_EQ(next_draw(), stream[0]);  // no iteration drew a number
  expect_lower_corner(r);
  EXPECT_TRUE(std::isnan(r.misfit));
  EXPECT_EQ(er.plume_height, 5000.0);
}

// A point so far away that no candidate lays anything there: every misfit is its observed mass,
// every candidate is taken (d = 0 needs a fifth draw below 2147483647) and the walk wanders off,
// but the best stays the lower corner, since an equal misfit is no improvement.
TEST_F(Anneal, EqualMisfitMovesOnButKeepsEarlierBest) {
  Point far = point(1e7, -1e7, 2.5);
  ASSERT_EQ(deposit(1e11, 5.0, 1.0, 10000.0, far), 0.0);
  std::vector<int> stream = draws(SEED, 132 * 5 + 1);
  SearchResult r = driver_search(&far, 1, true);  // a finite start runs in full
  EXPECT_EQ(next_draw(), stream.back());
  expect_lower_corner(r);
  EXPECT_EQ(r.misfit, 2.5);
  // Rejected candidates would all lie within a twentieth of the range of the corner.
  bool wandered = er.eruption_mass > 1e10 + 0.05 * 9e10 || er.alpha > 2.0 + 0.05 * 3.0 ||
                  er.plume_height > 5000.0 + 0.05 * 5000.0 || er.median_grainsize > -1.0 + 0.05 * 2.0;
  EXPECT_TRUE(wandered);
}

// The extreme draws: 0 moves a parameter down by exactly a twentieth of its range, 2147483647
// up by exactly a twentieth; an equal misfit (d = 0) is taken on any fifth draw but 2147483647,
// where exp(0) = 1 is not above 1.
TEST_F(Anneal, ExtremeDrawsMoveByATwentiethAndDecideEqualMisfits) {
  Point far = point(1e7, -1e7, 2.5);
  struct Case {
    int acceptance;   // fifth draw of the first iteration
    bool taken;
  };
  for (Case c : {Case{0, true}, Case{2147483646, true}, Case{2147483647, false}}) {
    SCOPED_TRACE(c.acceptance);
    // Iteration 1: mass and height down (clamped to the box), alpha and median up.
    // Iteration 2: alpha up, the rest down, from where iteration 1 left the search.
    ScriptedSource scripted({0, 2147483647, 0, 2147483647, c.acceptance, 0, 2147483647, 0, 0, 0});
    SearchResult r = run(scripted, &far, 1, settings(100.0, 0.0001, 0.9, 2));
    EXPECT_EQ(scripted.asked, 10u);
    expect_lower_corner(r);  // an equal misfit never replaces the best
    double alpha_1 = 0.5 * 3.0 * 0.1 + 2.0;  // 2.15, as the step formula rounds it
    double median_1 = 0.5 * 2.0 * 0.1 + -1.0;
    double alpha_from = c.taken ? alpha_1 : 2.0;
    double median_from = c.taken ? median_1 : -1.0;
    EXPECT_EQ(er.eruption_mass, 1e10);
    EXPECT_EQ(er.plume_height, 5000.0);
    EXPECT_EQ(er.alpha, 0.5 * 3.0 * 0.1 + alpha_from);
    EXPECT_EQ(er.median_grainsize, std::fmax(-0.5 * 2.0 * 0.1 + median_from, -1.0));
  }
}

// With every candidate taken (the far point again) and no cooling, alpha walks the whole box for
// 3000 iterations: each move goes the way its draw says, by at most a twentieth of the range
// (0.15), and a move out of the box stops at its bound.
TEST_F(Anneal, CandidatesMoveByTheirDrawWithinTheBox) {
  Point far = point(1e7, -1e7, 2.5);
  const int iterations = 3000;
  std::vector<int> stream = draws(SEED, 5 * iterations);
  NotingSource noting(SEED, er, far);
  run(noting, &far, 1, settings(1.0, 0.5, 1.0, iterations));
  noting.note();
  const std::vector<double>& alphas = noting.alphas;
  ASSERT_EQ(alphas.size(), 1u + iterations);
  EXPECT_EQ(alphas[0], 2.0);
  double largest = 0.0;
  bool at_lower = false, at_upper = false;
  for (int k = 1; k <= iterations; k++) {
    SCOPED_TRACE(k);
    double a = alphas[k], before = alphas[k - 1], move = a - before;
    int draw = stream[5 * (k - 1) + 1];  // mass, alpha, height, median, then the acceptance draw
    ASSERT_GE(a, 2.0);
    ASSERT_LE(a, 5.0);
    ASSERT_LE(std::fabs(move), 0.15 * (1 + 1e-12));
    if (draw > 1073741823) {
      ASSERT_TRUE(move > 0.0 || (a == 5.0 && move == 0.0)) << draw;
    } else {
      ASSERT_TRUE(move < 0.0 || (a == 2.0 && move == 0.0)) << draw;
    }
    largest = std::fmax(largest, std::fabs(move));
    at_lower = at_lower || (a == 2.0 && k > 1);
    at_upper = at_upper || a == 5.0;
  }
  EXPECT_GT(largest, 0.149);
  EXPECT_TRUE(at_lower);
  EXPECT_TRUE(at_upper);
}

// Near zero temperature no worse candidate is taken, so the search descends: with only alpha
// free (the other three ranges are 0), every candidate is a move of at most 0.15 from the best
// alpha found before it, and the result is the candidate of smallest misfit, the earliest of
// equal ones.
TEST_F(Anneal, ColdSearchMovesFromTheBestSoFar) {
  Point p = point(6000.0, 9000.0, 0.0);
  p.observed_mass = deposit(4e10, 3.5, 0.0, 7000.0, p);
  const SearchBox alpha_only = {2.0, 5.0, 4e10, 4e10, 7000.0, 7000.0, 0.0, 0.0};
  NotingSource noting(SEED, er, p);
  SearchResult r = run(noting, &p, 1, settings(1e-300, 0.0, 0.9, 132, alpha_only));
  noting.note();
  const std::vector<double>& alphas = noting.alphas;
  ASSERT_EQ(alphas.size(), 133u);
  std::vector<double> misfit;
  for (double a : alphas) misfit.push_back(std::fabs(p.observed_mass - deposit(4e10, a, 0.0, 7000.0, p)));

  size_t best = 0;
  for (size_t k = 1; k < alphas.size(); k++) {
    SCOPED_TRACE(k);
    bool near_a_best = false;
    for (size_t j = 0; j < k; j++)
      if (misfit[j] == misfit[best] && std::fabs(alphas[k] - alphas[j]) <= 0.15 * (1 + 1e-12))
        near_a_best = true;
    EXPECT_TRUE(near_a_best) << alphas[k];
    if (misfit[k] < misfit[best]) best = k;
  }
  EXPECT_GT(best, 0u);
  EXPECT_EQ(r.alpha, alphas[best]);
  EXPECT_EQ(r.misfit, misfit[best]);
  EXPECT_EQ(r.eruption_mass, 4e10);
  EXPECT_EQ(r.plume_height, 7000.0);
  EXPECT_EQ(r.median_grainsize, 0.0);
}

// At a huge temperature every candidate is taken, worse ones too: each one moves from the one
// before it, and the best still is the smallest misfit seen.
TEST_F(Anneal, HotSearchTakesWorseCandidates) {
  Point p = point(6000.0, 9000.0, 0.0);
  p.observed_mass = deposit(4e10, 3.5, 0.0, 7000.0, p);
  const SearchBox alpha_only = {2.0, 5.0, 4e10, 4e10, 7000.0, 7000.0, 0.0, 0.0};
  NotingSource noting(SEED, er, p);
  SearchResult r = run(noting, &p, 1, settings(1e300, 0.0, 0.9, 132, alpha_only));
  noting.note();
  const std::vector<double>& alphas = noting.alphas;
  ASSERT_EQ(alphas.size(), 133u);
  int worse_taken = 0;
  double previous = std::fabs(p.observed_mass - deposit(4e10, alphas[0], 0.0, 7000.0, p));
  double smallest = previous;
  for (size_t k = 1; k < alphas.size(); k++) {
    SCOPED_TRACE(k);
    EXPECT_LE(std::fabs(alphas[k] - alphas[k - 1]), 0.15 * (1 + 1e-12));
    double m = std::fabs(p.observed_mass - deposit(4e10, alphas[k], 0.0, 7000.0, p));
    if (m > previous) worse_taken++;
    smallest = std::fmin(smallest, m);
    previous = m;
  }
  EXPECT_GT(worse_taken, 10);
  EXPECT_EQ(r.misfit, smallest);
}

// A searched aggregated fraction is the fifth draw of the start and of every move, before the
// acceptance draw, with the same step rule and bounds as the four: from the upper bound, a draw
// of 0 moves it down by a twentieth of its range, and the next one clamps it to the lower bound.
// The candidate evaluated has it, and the result carries the fraction of its set.
TEST_F(Anneal, SearchedFractionIsTheFifthDraw) {
  Point far = point(1e7, -1e7, 2.5);
  SearchBox box = BOX;
  box.min_aggregate_fraction = 0.2;
  box.max_aggregate_fraction = 0.6;
  SearchSettings s = settings(100.0, 0.0001, 0.9, 1, box);
  s.random_start = true;
  // Start: the four at their lower bounds, the fraction at its upper; one move, taken.
  ScriptedSource one({0, 0, 0, 0, 2147483647, 2147483647, 0, 0, 0, 0, 7});
  SearchResult r = run(one, &far, 1, s);
  EXPECT_EQ(one.asked, 11u);
  EXPECT_EQ(r.aggregate_fraction, 0.6);  // the start stays the best: an equal misfit is no better
  EXPECT_EQ(er.aggregation.fraction, ((0 / 2147483647.0) + (-0.5)) * 0.4 * 0.1 + 0.6);
  EXPECT_EQ(er.eruption_mass, ((2147483647 / 2147483647.0) + (-0.5)) * 9e10 * 0.1 + 1e10);

  // From the lower bound, a move down stays on it.
  s.random_start = false;
  ScriptedSource two({2147483647, 0, 0, 0, 0, 7});
  r = run(two, &far, 1, s);
  EXPECT_EQ(two.asked, 6u);
  EXPECT_EQ(r.aggregate_fraction, 0.2);
  EXPECT_EQ(er.aggregation.fraction, 0.2);

  // The fraction is the candidate's own: a point's misfit is its deposit at that fraction (every
  // class aggregating, so that the fraction moves the load).
  er.aggregation.from_phi = -10.0;
  auto load_at = [&](const SearchResult& set, Point q) {
    Eruption at = er;
    at.eruption_mass = set.eruption_mass;
    at.alpha = set.alpha;
    at.median_grainsize = set.median_grainsize;
    at.plume_height = set.plume_height;
    at.aggregation.fraction = set.aggregate_fraction;
    EXPECT_EQ(build_setup(check_setup, at, wind.data(), reports), STATUS_OK);
    deposit_at_point(check_setup, at, q, wind.data());
    return q.calculated_mass;
  };
  Point p = point(6000.0, 9000.0, 0.0);
  p.observed_mass = load_at({4e10, 3.5, 0.0, 7500.0, 0.0, 0.5}, p);
  box.min_aggregate_fraction = 0.0;
  box.max_aggregate_fraction = 0.9;
  RandomSource random(SEED);
  r = run(random, &p, 1, settings(100.0, 0.0001, 0.9, 200, box));
  EXPECT_GT(r.aggregate_fraction, 0.0);
  EXPECT_EQ(r.misfit, std::fabs(p.observed_mass - load_at(r, p)));
}

// Equal bounds search nothing: the same draws, the same result and record, bit for bit, as the
// search of an eruption configured at that fraction with no bounds given.
TEST_F(Anneal, EqualFractionBoundsSearchAsTheConfiguredFraction) {
  Point p = point(6000.0, 9000.0, 1.0);
  er.aggregation.fraction = 0.35;
  const Eruption configured = er;
  RandomSource plain_source(SEED);
  Point plain_point = p;
  const SearchResult plain = run(plain_source, &plain_point, 1, settings(100.0, 0.0001, 0.9, 60));
  const Eruption plain_record = er;

  er = configured;
  SearchBox box = BOX;
  box.min_aggregate_fraction = 0.35;
  box.max_aggregate_fraction = 0.35;
  RandomSource bounded_source(SEED);
  Point bounded_point = p;
  const SearchResult bounded =
      run(bounded_source, &bounded_point, 1, settings(100.0, 0.0001, 0.9, 60, box));
  EXPECT_EQ(memcmp(&plain, &bounded, sizeof plain), 0);
  EXPECT_EQ(memcmp(&plain_record, &er, sizeof er), 0);
  EXPECT_EQ(plain.aggregate_fraction, 0.35);
  EXPECT_EQ(plain_source.next(), bounded_source.next());
}

// One point made by the model from a set inside the box: the search improves on the corner, and
// its result is a set whose misfit, the absolute difference at the point, is what it reports.
TEST_F(Anneal, SearchOnOnePoint) {
  Point p = point(6000.0, 9000.0, 0.0);
  p.observed_mass = deposit(4e10, 3.5, 0.0, 7500.0, p);
  ASSERT_GT(p.observed_mass, 0.0);
  double corner_misfit = std::fabs(p.observed_mass - deposit(1e10, 2.0, -1.0, 5000.0, p));

  SearchResult r = driver_search(&p, 1);
  EXPECT_LT(r.misfit, corner_misfit);
  EXPECT_EQ(r.misfit, std::fabs(p.observed_mass -
                              deposit(r.eruption_mass, r.alpha, r.median_grainsize, r.plume_height, p)));
  EXPECT_GE(r.eruption_mass, 1e10);
  EXPECT_LE(r.eruption_mass, 1e11);
  EXPECT_GE(r.alpha, 2.0);
  EXPECT_LE(r.alpha, 5.0);
  EXPECT_GE(r.median_grainsize, -1.0);
  EXPECT_LE(r.median_grainsize, 1.0);
  EXPECT_GE(r.plume_height, 5000.0);
  EXPECT_LE(r.plume_height, 10000.0);

  // The point holds the deposit of the last candidate, the one the record is left on.
  EXPECT_EQ(p.calculated_mass,
            deposit(er.eruption_mass, er.alpha, er.median_grainsize, er.plume_height, p));

  // The same seed, the same search.
  Point again = p;
  SearchResult r2 = driver_search(&again, 1);
  EXPECT_EQ(r2.misfit, r.misfit);
  EXPECT_EQ(r2.eruption_mass, r.eruption_mass);
  EXPECT_EQ(r2.plume_height, r.plume_height);
}

}  // namespace
