// A small deposit for the tests of the posterior: a beta-model eruption, a wind that strengthens
// and veers with height, ten sites downwind and around the vent whose observed loads are the
// model's at known parameters times a fixed log-normal scatter; and what a run of the sampler
// over it keeps.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/grain_size_data.hpp"
#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/text_sink.hpp"
#include "inversion/ensemble_sampler.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/kept_chain.hpp"
#include "inversion/posterior_density.hpp"
#include "inversion/walker_evaluations.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"

struct PosteriorSite {
  double easting, northing, elevation;
  double scatter;  // log10 of observed over the model's load at the known parameters
};
inline const PosteriorSite POSTERIOR_SITES[] = {
    {2200, 1300, 1050, 0.12},  {4800, 2600, 980, -0.05},   {7900, 2100, 860, 0.20},
    {11500, 5200, 700, -0.15}, {15200, 3900, 540, 0.03},   {6100, -1800, 900, -0.08},
    {9300, 8700, 760, 0.10},   {13800, -2500, 650, -0.17}, {3500, 4200, 1010, 0.06},
    {19800, 7300, 420, -0.02},
};

// The known parameters of the deposit.
constexpr double KNOWN_MASS = 3e10, KNOWN_HEIGHT = 8000.0, KNOWN_ALPHA = 3.0, KNOWN_MEDIAN = 1.0;

struct PosteriorScenario {
  Eruption er;
  std::vector<WindLevel> wind;
  std::vector<Point> points;
  SearchSettings settings;
  PosteriorModel model;

  // The eruption at the known parameters, the box of `settings` around them, MISFIT 3 with a
  // floor of 1e-12 kg/m2 (far below every load), every parameter fixed at its known value until
  // a test opens its bounds.
  PosteriorScenario() {
    er = typical_eruption();
    er.part_steps = 5;
    er.col_steps = 6;
    er.max_grainsize = -3.0;
    er.min_grainsize = 6.0;
    er.eruption_mass = KNOWN_MASS;
    er.plume_height = KNOWN_HEIGHT;
    er.alpha = KNOWN_ALPHA;
    er.median_grainsize = KNOWN_MEDIAN;
    const double step = (er.plume_height - er.vent_elevation) / er.col_steps;
    for (int k = 0; k <= er.col_steps; k++) {
      const double h = er.vent_elevation + k * step;
      wind.push_back({h, 5.0 + 0.0015 * h, (70.0 + 0.002 * h) * RADIANS_PER_DEGREE});
    }
    for (const PosteriorSite& s : POSTERIOR_SITES)
      points.push_back(point_at(s.easting, s.northing, s.elevation));
    const std::vector<double> known = computed_at(er);
    for (size_t i = 0; i < points.size(); i++)
      points[i].observed_mass = known[i] * pow(10.0, POSTERIOR_SITES[i].scatter);
    settings.misfit = 3;
    settings.load_floor = 1e-12;
    settings.log_mass = 1;
    settings.box = {KNOWN_ALPHA,  KNOWN_ALPHA,  KNOWN_MASS,   KNOWN_MASS,
                    KNOWN_HEIGHT, KNOWN_HEIGHT, KNOWN_MEDIAN, KNOWN_MEDIAN};
    model.configured = er;
  }

  // The sampled coordinates of the box as it now is (the aggregated fraction between the two
  // given bounds), into the model.
  void sample_box(double min_fraction = 0.0, double max_fraction = 0.0) {
    model.space = posterior_space(settings.box, settings.log_mass == 1, min_fraction, max_fraction);
  }

  // The model's loads at the points for `e`, as the searches compute them.
  std::vector<double> computed_at(const Eruption& e) {
    ModelSetup setup;
    DepositScratch scratch;
    DiscardedText quiet;
    Evaluator ev{setup, scratch, quiet, wind.data()};
    std::vector<Point> at = points;
    double misfit;
    EXPECT_EQ(evaluate(ev, e, at.data(), (int32_t)at.size(), &misfit), STATUS_OK);
    std::vector<double> loads;
    for (const Point& p : at) loads.push_back(p.calculated_mass);
    return loads;
  }
};

// Sieve data in two bins, classes 0 and 1 and classes 2 to 4, at points 1 and 4.
struct TwoBinSieve {
  std::vector<double> edges = {-4, 0, 6}, percent = {60, 40, 30, 70};
  std::vector<int32_t> point = {1, 4}, line = {2, 3}, first = {0, 2, 5};
  GrainSizeData g;
  TwoBinSieve() {
    g.bins = 2;
    g.edges = edges.data();
    g.sites = 2;
    g.point = point.data();
    g.line = line.data();
    g.percent = percent.data();
    g.first_class = first.data();
  }
};

// One evaluator as a search's, on records of its own, evaluating walkers in turn.
struct InTurn {
  ModelSetup setup;
  DepositScratch scratch;
  KeptText reports;
  std::vector<Point> points;
  Evaluator ev;
  WalkersInTurn walkers;
  InTurn(PosteriorScenario& s)
      : points(s.points),
        ev{setup, scratch, reports, s.wind.data()},
        walkers(ev, s.model, PointSet{points.data(), (int32_t)points.size(), nullptr}) {
    ev.misfit_kind = s.settings.misfit;
    ev.load_floor = s.settings.load_floor;
  }
};

// Every step's states, as the sampler told them.
struct EveryStep final : ChainListener {
  Status on_step(int64_t, const WalkerState* walkers, int32_t count, int64_t accepted) override {
    states.insert(states.end(), walkers, walkers + count);
    accepted_so_far.push_back(accepted);
    return STATUS_OK;
  }
  std::vector<WalkerState> states;
  std::vector<int64_t> accepted_so_far;
};

// A run of the sampler and what it keeps after `burn` steps.
struct SampledRun {
  KeptChain chain;
  SamplerRun run;
  KeptText messages;
  Status status = STATUS_FAILED;
};
inline void sample(const PosteriorSpace& space, const SamplerSettings& settings, int64_t burn,
                   const double* start, WalkerEvaluations& evals, SampledRun& out,
                   ChainListener* also = nullptr) {
  ASSERT_EQ(
      out.chain.make_room(settings.walkers, space.dimensions, settings.steps, burn, out.messages),
      STATUS_OK);
  ChainListeners listeners;
  listeners.listeners.push_back(&out.chain);
  if (also != nullptr) listeners.listeners.push_back(also);
  out.status = run_ensemble(space, settings, start, evals, listeners, out.messages, &out.run);
}
