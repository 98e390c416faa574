// One hazard run's parts on one thread, as every thread of a hazard makes its runs: the example's
// volcano (examples/, at 30 classes x 100 column steps) with its wind and its 40 points, on the
// 200 x 200 grid of bench/hazard_throughput.py: the set-up, the map, the loads at the points and
// the counting of the map into the accumulators, each timed alone, so that the share each takes
// of a run reads off side by side (bench/maps_side_by_side.py prints it). Nothing here asserts a
// timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hazard/accumulators.hpp"
#include "input/config.hpp"
#include "input/points.hpp"
#include "input/wind.hpp"
#include "model/fast_deposit.hpp"
#include "model/grid_deposit.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"

namespace {

// The example's inputs at 30 x 100, read as the program reads them; empty when they cannot be.
struct ExampleRun {
  Configuration config;
  PointSet points;
  WindProfile wind;
  MapGrid grid = {470000.0, 4150000.0, 350.0, 0.0, 200, 200};
  bool read = false;
  ExampleRun() {
    const std::string dir = VULMAR_EXAMPLES;
    FILE* log = tmpfile();
    char config_path[] = "/tmp/vulmar-hazard-run-XXXXXX";
    const int fd = mkstemp(config_path);
    FILE* config_file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    FILE* example = fopen((dir + "/config.txt").c_str(), "r");
    if (log == nullptr || config_file == nullptr || example == nullptr) return;
    for (int c; (c = fgetc(example)) != EOF;) fputc(c, config_file);
    fputs("PART_STEPS 30\nCOL_STEPS 100\n", config_file);
    fclose(example);
    fclose(config_file);
    bool ok = read_config(config_path, PLUME_MODELS, log, config) == STATUS_OK;
    remove(config_path);
    const Eruption& er = config.eruption;
    FILE* points_file = fopen((dir + "/points.txt").c_str(), "r");
    FILE* wind_file = fopen((dir + "/wind.txt").c_str(), "r");
    ok = ok && points_file != nullptr && wind_file != nullptr &&
         read_points(points_file, "points.txt", er.part_steps, log, points) == STATUS_OK &&
         read_wind(wind_file, er, log, wind) == STATUS_OK;
    if (points_file != nullptr) fclose(points_file);
    if (wind_file != nullptr) fclose(wind_file);
    fclose(log);
    grid.elevation = er.vent_elevation;
    read = ok;
  }
};

const ExampleRun& example_run() {
  static const ExampleRun run;
  return run;
}

enum Part { SETUP, MAP, POINTS, COUNTING };

// Argument: the part.
void BM_HazardRunPart(benchmark::State& state) {
  const ExampleRun& run = example_run();
  if (!run.read) {
    state.SkipWithError("the example's inputs cannot be read");
    return;
  }
  const Eruption& er = run.config.eruption;
  DiscardedText quiet;
  ModelSetup setup;
  DepositScratch scratch;
  scratch.parallel_min_work = INT64_MAX;  // one thread, as a hazard run
  (void)build_setup(setup, er, run.wind.levels, quiet);
  const size_t nodes = (size_t)run.grid.ncols * (size_t)run.grid.nrows;
  std::vector<double> loads(nodes);
  deposit_on_grid(setup, er, run.grid, run.wind.levels, loads.data(), scratch);
  std::vector<Point> points(run.points.points, run.points.points + run.points.count);
  GridAccumulators acc;
  (void)make_accumulators(acc, (int64_t)nodes, {1.0, 10.0, 100.0, 1000.0});
  for (auto _ : state) {
    switch ((Part)state.range(0)) {
      case SETUP:
        (void)build_setup(setup, er, run.wind.levels, quiet);
        break;
      case MAP:
        deposit_on_grid(setup, er, run.grid, run.wind.levels, loads.data(), scratch);
        break;
      case POINTS:
        deposit_at_points(setup, er, points.data(), (int32_t)points.size(), run.wind.levels,
                          scratch);
        break;
      case COUNTING:
        count_run(acc, loads.data());
        break;
    }
    benchmark::DoNotOptimize(loads.data());
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_HazardRunPart)
    ->ArgName("part")
    ->Arg(SETUP)
    ->Arg(MAP)
    ->Arg(POINTS)
    ->Arg(COUNTING)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
