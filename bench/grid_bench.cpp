// The deposit on a map grid of 500 x 500 nodes at 30 grain-size classes x 100 column steps, on
// one thread and on every core, beside the cost of one exp in the same run: each reports its time
// per cell and node (per exp for the last), so that the grid's cost reads as a number of exps.
// Nothing here asserts a timing.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "model/fast_deposit.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"

namespace {

constexpr int GRID_CLASSES = 30, GRID_STEPS = 100, GRID_SIDE = 500;


// A beta-model eruption from a vent at 1500 m in a wind that strengthens and veers with height,
// and a grid 50 km across with the vent in its south-west quarter, the deposit's way.
struct GridCase {
  Eruption er;
  std::vector<WindLevel> wind;
  MapGrid grid;
  GridCase() {
    er.plume_model = 2;
    er.vent_easting = 532000.0;
    er.vent_northing = 1378000.0;
    er.vent_elevation = 1500.0;
    er.plume_height = 9500.0;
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
    er.part_steps = GRID_CLASSES;
    er.col_steps = GRID_STEPS;
    wind.resize((size_t)GRID_STEPS + 1);
    for (int j = 0; j <= GRID_STEPS; j++) {
      double f = (double)j / GRID_STEPS;
      wind[j].wind_height = er.vent_elevation + f * (er.plume_height - er.vent_elevation);
      wind[j].wind_speed = 3.0 + 22.0 * f;
      wind[j].wind_direction = (225.0 + 30.0 * f) * 3.141592653589793 / 180.0;
    }
    grid = {er.vent_easting - 12000.0, er.vent_northing - 12000.0, 100.0, er.vent_elevation,
            GRID_SIDE, GRID_SIDE};
  }
};

double cells_x_nodes() { return (double)GRID_CLASSES * GRID_STEPS * GRID_SIDE * GRID_SIDE; }

// Argument: threads, 0 for every core.
void BM_GridDeposit(benchmark::State& state) {
  GridCase c;
  DiscardedText reports;
  ModelSetup s;
  if (build_setup(s, c.er, c.wind.data(), reports) != STATUS_OK) {
    state.SkipWithError("set-up failed");
    return;
  }
  int saved = omp_get_max_threads();
  omp_set_num_threads(state.range(0) > 0 ? (int)state.range(0) : omp_get_num_procs());
  std::vector<double> loads((size_t)GRID_SIDE * GRID_SIDE);
  DepositScratch scratch;
  for (auto _ : state) {
    deposit_on_grid(s, c.er, c.grid, c.wind.data(), loads.data(), scratch);
    benchmark::DoNotOptimize(loads.data());
  }
  omp_set_num_threads(saved);
  state.counters["threads"] = state.range(0) > 0 ? (double)state.range(0) : omp_get_num_procs();
  state.counters["per_cell_node"] = benchmark::Counter(
      cells_x_nodes(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridDeposit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One exp of arguments such as the grid's nodes near the deposit give it.
void BM_GridExp(benchmark::State& state) {
  std::vector<double> q(4096);
  for (size_t k = 0; k < q.size(); k++) q[k] = -40.0 * (double)k / (double)q.size() - 0.01;
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : q) sum += exp(x);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_exp"] = benchmark::Counter(
      (double)q.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridExp);

}  // namespace
