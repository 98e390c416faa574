// The walkers side by side against one evaluator in turn: the same chain, state for state and bit
// for bit, from halves evaluated side by side and from the moves run as a dataflow, and the same
// predictive loads, at 1, 2 and 8 threads, with idle threads helping running evaluations with
// their points, the aggregated fraction sampled (two shapes of table) and the grain sizes fitted.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/posterior_summary.hpp"
#include "parallel/ensemble_side_by_side.hpp"
#include "parallel/walkers_side_by_side.hpp"
#include "posterior_scenario.hpp"

namespace {

uint64_t bits(double x) {
  uint64_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

void expect_same_states(const std::vector<WalkerState>& a, const std::vector<WalkerState>& b,
                        int32_t dimensions, int threads) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); k++) {
    for (int32_t j = 0; j < dimensions; j++)
      ASSERT_EQ(bits(a[k].x[j]), bits(b[k].x[j])) << k << " " << threads;
    ASSERT_EQ(bits(a[k].log_prior), bits(b[k].log_prior)) << k;
    ASSERT_EQ(bits(a[k].log_likelihood), bits(b[k].log_likelihood)) << k;
    ASSERT_EQ(bits(a[k].misfit), bits(b[k].misfit)) << k;
  }
}

TEST(WalkersSideBySide, SameChainAndPredictiveAsInTurnAtOneTwoAndEightThreads) {
  PosteriorScenario s;
  s.er.aggregation = {0.3, 3.0, 2.4, 600.0};
  s.model.configured = s.er;
  s.settings.box.min_eruption_mass = 1e9;
  s.settings.box.max_eruption_mass = 1e12;
  s.settings.box.min_plume_height = 5000;
  s.settings.box.max_plume_height = 12000;
  s.sample_box(0.0, 0.8);
  ASSERT_EQ(s.model.space.dimensions, 3);
  TwoBinSieve sieve;
  GrainSizeData& g = sieve.g;
  const double start[] = {log10(KNOWN_MASS), KNOWN_HEIGHT, 0.0};  // the fraction at its bound
  const SamplerSettings settings{10, 25, 3};  // halves of 5 walkers: fewer than 8 threads

  InTurn in_turn(s);
  in_turn.ev.grain_sizes = &g;
  EveryStep reference;
  SampledRun ref;
  sample(s.model.space, settings, 5, start, in_turn.walkers, ref, &reference);
  ASSERT_EQ(ref.status, STATUS_OK) << ref.messages.text_;
  std::vector<PointPredictive> ref_predictive;
  ASSERT_EQ(predictive_loads(in_turn.walkers, ref.chain, ref_predictive), STATUS_OK);

  for (int threads : {1, 2, 8}) {
    SpreadSettings spread;
    spread.threads = threads;
    spread.parallel_min_work = 0;  // every evaluation's points over the helpers
    spread.grain_sizes = &g;
    KeptText reports;
    WalkersSideBySide side(s.model, PointSet{s.points.data(), (int32_t)s.points.size(), nullptr},
                           s.wind.data(), s.settings, stderr, reports, spread);
    ASSERT_EQ(side.prepare(), STATUS_OK);
    EveryStep steps;
    SampledRun r;
    sample(s.model.space, settings, 5, start, side, r, &steps);
    ASSERT_EQ(r.status, STATUS_OK) << r.messages.text_;
    expect_same_states(steps.states, reference.states, 3, threads);
    EXPECT_EQ(steps.accepted_so_far, reference.accepted_so_far);
    EXPECT_EQ(r.run.evaluations, ref.run.evaluations);
    // The moves as a dataflow on the same threads: the same chain again.
    EveryStep flowing;
    SampledRun f;
    ASSERT_EQ(f.chain.make_room(settings.walkers, 3, settings.steps, 5, f.messages), STATUS_OK);
    ChainListeners both;
    both.listeners = {&f.chain, &flowing};
    KeptText flow_reports;
    ASSERT_EQ(run_ensemble_side_by_side(s.model.space, settings, start, side, both, f.messages,
                                        flow_reports, &f.run),
              STATUS_OK)
        << f.messages.text_;
    expect_same_states(flowing.states, reference.states, 3, threads);
    EXPECT_EQ(flowing.accepted_so_far, reference.accepted_so_far);
    EXPECT_EQ(f.run.evaluations, ref.run.evaluations);
    EXPECT_EQ(f.run.accepted, ref.run.accepted);
    EXPECT_EQ(flow_reports.text_, in_turn.reports.text_);
    std::vector<PointPredictive> predictive;
    ASSERT_EQ(predictive_loads(side, r.chain, predictive), STATUS_OK);
    ASSERT_EQ(predictive.size(), ref_predictive.size());
    for (size_t i = 0; i < predictive.size(); i++) {
      EXPECT_EQ(bits(predictive[i].at_best), bits(ref_predictive[i].at_best)) << i;
      EXPECT_EQ(bits(predictive[i].p5), bits(ref_predictive[i].p5)) << i;
      EXPECT_EQ(bits(predictive[i].p95), bits(ref_predictive[i].p95)) << i;
    }
    EXPECT_EQ(reports.text_, in_turn.reports.text_);
  }
  // The walkers did move, and the fraction with them.
  EXPECT_GT(reference.accepted_so_far.back(), 20);
  EXPECT_GT(ref.chain.best.x[2], 0.0);
}

}  // namespace
