// One evaluation with and without aggregates of fine ash, and with and without sieve data at
// every point, side by side in one run, on the same inputs as the evaluation benchmarks:
// aggregation adds one row to the table, so an evaluation should cost (classes + 1) / classes
// of one without it; the grain sizes add the loads per bin, from the per-class loads that the
// same pass over the cells gives.
//   build/vulmar_bench --benchmark_filter='Aggregation|GrainSize' --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "core/records.hpp"
#include "inversion/evaluate.hpp"
#include "model/fast_deposit.hpp"
#include "model/grain_bins.hpp"
#include "model/setup.hpp"
#include "output/stderr_sink.hpp"

namespace {

// A beta-model eruption from a vent at 1500 m, classes from -4 to 6 phi, a wind strengthening and
// veering with height; points on a spiral stretched 40 km downwind, at or above the vent, or
// each below it at an elevation of its own.
struct AggregationCase {
  Eruption er;
  std::vector<WindLevel> wind;
  std::vector<Point> points;
};

AggregationCase aggregation_case(int points, int classes, int steps, bool below, bool aggregates) {
  AggregationCase c;
  Eruption& er = c.er;
  er.plume_model = 2;
  er.part_steps = classes;
  er.col_steps = steps;
  er.vent_easting = 532000.0;
  er.vent_northing = 1378000.0;
  er.vent_elevation = 1500.0;
  er.plume_height = 7500.0;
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
  if (aggregates) er.aggregation = {0.7, 4.0, 2.4, 600.0};
  const double pi = 3.141592653589793;
  double section = (er.plume_height - er.vent_elevation) / steps;
  for (int j = 0; j <= steps; j++) {
    double f = (double)j / steps;
    c.wind.push_back({er.vent_elevation + j * section, 3.0 + 22.0 * f, (225.0 + 30.0 * f) * pi / 180.0});
  }
  double downwind = 240.0 * pi / 180.0 + pi;
  for (int k = 0; k < points; k++) {
    Point p = {};
    double r = k == 0 ? 0.0 : 800.0 + 38000.0 * std::sqrt((double)k / points);
    double a = k * 2.399963229728653;
    double along = r * std::cos(a) + 0.6 * r, across = r * std::sin(a) * 0.5;
    p.northing = er.vent_northing + along * std::cos(downwind) - across * std::sin(downwind);
    p.easting = er.vent_easting + along * std::sin(downwind) + across * std::cos(downwind);
    p.elevation = below ? er.vent_elevation - 1.0 - 2.5 * k : er.vent_elevation + 3.0 * (k % 250);
    p.observed_mass = 50.0 * std::exp(-r / 9000.0);
    c.points.push_back(p);
  }
  return c;
}

// Arguments: points, classes, steps, below (0 or 1), aggregates (0 or 1). One thread.
void BM_AggregationEvaluate(benchmark::State& state) {
  AggregationCase c = aggregation_case((int)state.range(0), (int)state.range(1),
                                       (int)state.range(2), state.range(3) != 0,
                                       state.range(4) != 0);
  omp_set_num_threads(1);
  ModelSetup setup;
  DepositScratch scratch;
  StderrSink reports;
  Evaluator ev{setup, scratch, reports, c.wind.data()};
  for (auto _ : state) {
    double misfit = 0.0;
    if (evaluate_fast(ev, c.er, c.points.data(), (int32_t)c.points.size(), &misfit) != STATUS_OK) {
      state.SkipWithError("the set-up could not allocate its table");
      break;
    }
    benchmark::DoNotOptimize(misfit);
  }
}

BENCHMARK(BM_AggregationEvaluate)
    ->ArgNames({"points", "classes", "steps", "below", "aggregates"})
    ->Args({200, 30, 100, 0, 0})
    ->Args({200, 30, 100, 0, 1})
    ->Args({200, 30, 100, 1, 0})
    ->Args({200, 30, 100, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: points, classes, steps, below (0 or 1), grain sizes (0 or 1); aggregation on. With
// grain sizes every point has 16 bins of 0.625 phi from -4.1 to 5.9 phi. One thread.
void BM_GrainSizeEvaluate(benchmark::State& state) {
  AggregationCase c = aggregation_case((int)state.range(0), (int)state.range(1),
                                       (int)state.range(2), state.range(3) != 0, true);
  omp_set_num_threads(1);
  const int bins = 16;
  std::vector<double> edges, percent;
  std::vector<int32_t> sites, lines, first_class((size_t)bins + 1);
  for (int k = 0; k <= bins; k++) edges.push_back(-4.1 + 0.625 * k);
  for (size_t i = 0; i < c.points.size(); i++) {
    sites.push_back((int32_t)i);
    lines.push_back((int32_t)i + 2);
    for (int k = 0; k < bins; k++) percent.push_back(100.0 / bins);
  }
  GrainSizeData g;
  g.bins = bins;
  g.edges = edges.data();
  g.sites = (int32_t)sites.size();
  g.point = sites.data();
  g.line = lines.data();
  g.percent = percent.data();
  g.edges_line = 1;
  FILE* log = tmpfile();
  Status binned = bin_classes(c.er, "bench", log, g);
  fclose(log);
  if (binned != STATUS_OK) {
    state.SkipWithError("the classes do not fill the bins");
    return;
  }
  ModelSetup setup;
  DepositScratch scratch;
  StderrSink reports;
  Evaluator ev{setup, scratch, reports, c.wind.data()};
  ev.misfit_kind = 3;
  if (state.range(4) != 0) ev.grain_sizes = &g;
  for (auto _ : state) {
    double misfit = 0.0;
    if (evaluate_fast(ev, c.er, c.points.data(), (int32_t)c.points.size(), &misfit) != STATUS_OK) {
      state.SkipWithError("the set-up could not allocate its table");
      break;
    }
    benchmark::DoNotOptimize(misfit);
  }
}

BENCHMARK(BM_GrainSizeEvaluate)
    ->ArgNames({"points", "classes", "steps", "below", "grain_sizes"})
    ->Args({200, 30, 100, 0, 0})
    ->Args({200, 30, 100, 0, 1})
    ->Args({200, 30, 100, 1, 0})
    ->Args({200, 30, 100, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
