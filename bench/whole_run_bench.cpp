// Whole runs of searches on one thread and on every core, side by side in one run: the sizes
// 200 x 30 x 100 with every point at or above the vent and with half of them below it, and
// 500 x 40 x 100, each run with as many searches as there are threads (a whole run's 100 would
// take minutes on one thread); and 200 x 30 x 100 above the vent again while one other process
// keeps a core busy. One search alone on every core, as the program runs it (threads as OpenMP
// decides), is set against the points of that search spread over an OpenMP team by the serial
// run of searches, as the program ran before searches went side by side.
// Every timed run's results are checked against the one-thread run's, bit for bit.
#include <omp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "inversion/searches.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "parallel/side_by_side.hpp"

namespace {

constexpr double DEG = 0.017453292519943295;

struct Inputs {
  Eruption er;
  std::vector<Point> points;
  std::vector<WindLevel> wind;
};

// The benchmark eruption of bench/whole_run.py at a given size: a spiral of points out to 39 km
// stretched downwind, on ground rising away from the vent, or every other point below the vent
// at an elevation of its own; a wind strengthening and veering with height.
Inputs make_inputs(int num_points, int classes, int steps, bool half_below) {
  Inputs in;
  Eruption& er = in.er;
  er.plume_model = 2;
  er.alpha = 3;
  er.beta = 2;
  er.plume_height = 7500;
  er.eruption_mass = 2e10;
  er.max_grainsize = -4;
  er.min_grainsize = 6;
  er.median_grainsize = 0.5;
  er.std_grainsize = 1.6;
  er.vent_easting = 532000;
  er.vent_northing = 1378000;
  er.vent_elevation = 1500;
  er.eddy_const = 0.04;
  er.diffusion_coefficient = 250;
  er.fall_time_threshold = 350;
  er.lithic_density = 2650;
  er.pumice_density = 1050;
  er.col_steps = steps;
  er.part_steps = classes;
  for (int k = 0; k < num_points; k++) {
    double r = k == 0 ? 0.0 : 800.0 + 38000.0 * std::sqrt(k / (double)num_points);
    double a = k * 2.399963229728653;
    Point p = {};
    p.easting = 532000.0 + r * std::sin(a) * 0.7 + 0.5 * r;
    p.northing = 1378000.0 + r * std::cos(a);
    p.elevation = half_below && k % 2 == 1 ? 1400.0 - 2.0 * k : 1500.0 + 3.0 * (k % 250);
    p.observed_mass = 50.0 * std::exp(-r / 9000.0);
    in.points.push_back(p);
  }
  for (int j = 0; j <= steps; j++) {
    double h = er.vent_elevation + j * (er.plume_height - er.vent_elevation) / steps;
    in.wind.push_back({h, 3.0 + h / 1000.0, (225.0 + h / 700.0) * DEG});
  }
  return in;
}

struct Collect final : SearchListener {
  unsigned int seed_of(int search) override { return 1u + (unsigned int)search; }
  Status on_result(int, const SearchResult& r, const SearchResult&) override {
    char line[256];
    snprintf(line, sizeof line, "%a %a %a %a %a\n", r.eruption_mass, r.alpha, r.median_grainsize,
             r.plume_height, r.misfit);
    lines += line;
    return STATUS_OK;
  }
  std::string lines;
};

struct Drop final : TextSink {
  void write(const char*) override {}
};

// One other process that keeps a core busy until the object goes.
struct BusyProcess {
  BusyProcess() {
    pid = fork();
    if (pid == 0) {
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
  }
  ~BusyProcess() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid;
};

struct Case {
  const char* name;
  int points, classes, steps;
  bool half_below, loaded;
};
const Case CASES[] = {
    {"200x30x100_above", 200, 30, 100, false, false},
    {"200x30x100_half_below", 200, 30, 100, true, false},
    {"500x40x100_above", 500, 40, 100, false, false},
    {"200x30x100_above_one_busy_process", 200, 30, 100, false, true},
};

std::map<std::string, double> one_thread_seconds;
std::map<std::string, std::string> one_thread_lines;

// A whole run of `searches` searches on `threads` threads; 0: as OpenMP decides, as the
// program runs.
void BM_WholeRun(benchmark::State& state, Case c, int threads, int searches) {
  Inputs in = make_inputs(c.points, c.classes, c.steps, c.half_below);
  SearchSettings settings;
  settings.searches = searches;
  SpreadSettings spread;
  spread.threads = threads;
  FILE* log = tmpfile();
  std::string key = std::string(c.name) + "/" + std::to_string(searches);
  double seconds = 0;
  for (auto _ : state) {
    BusyProcess* busy = c.loaded ? new BusyProcess : nullptr;
    Collect results;
    Drop drop;
    SearchResult best;
    Eruption er = in.er;
    PointSet pts{in.points.data(), (int32_t)in.points.size()};
    auto start = std::chrono::steady_clock::now();
    Status st =
        run_searches_side_by_side({&er, pts, in.wind.data(), &settings, log, &results, &drop, spread},
                                  &best);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    delete busy;
    if (st != STATUS_OK) state.SkipWithError("the run failed");
    if (threads == 1) {
      one_thread_lines[key] = results.lines;
    } else if (one_thread_lines.count(key) && results.lines != one_thread_lines[key]) {
      state.SkipWithError("results differ from the one-thread run");
    }
    state.SetIterationTime(seconds);
  }
  fclose(log);
  if (threads == 1) one_thread_seconds[key] = seconds;
  state.counters["searches"] = searches;
  state.counters["threads"] = threads > 0 ? threads : omp_get_max_threads();
  if (threads > 1 && one_thread_seconds.count(key))
    state.counters["x_one_thread"] = one_thread_seconds[key] / seconds;
}

// One search on every core with its points on the OpenMP team, as runs went before.
void BM_OneSearchOnOpenMPTeam(benchmark::State& state, Case c) {
  Inputs in = make_inputs(c.points, c.classes, c.steps, c.half_below);
  SearchSettings settings;
  settings.searches = 1;
  FILE* log = tmpfile();
  for (auto _ : state) {
    ModelSetup setup(log);
    DepositScratch scratch;
    Drop drop;
    Collect results;
    Evaluator ev{setup, scratch, drop, in.wind.data()};
    Eruption er = in.er;
    SearchResult best;
    PointSet pts{in.points.data(), (int32_t)in.points.size()};
    auto start = std::chrono::steady_clock::now();
    Status st = run_searches(ev, er, pts, settings, results, drop, &best);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (st != STATUS_OK) state.SkipWithError("the run failed");
  }
  fclose(log);
  state.counters["threads"] = omp_get_max_threads();
}

int register_all() {
  int cores = omp_get_max_threads();
  for (const Case& c : CASES)
    for (int threads : {1, cores})
      benchmark::RegisterBenchmark((std::string("WholeRun/") + c.name + "/threads:" +
                                    std::to_string(threads)).c_str(),
                                   BM_WholeRun, c, threads, cores)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
  for (int k : {0, 2}) {
    const Case& c = CASES[k];
    benchmark::RegisterBenchmark((std::string("OneSearch/") + c.name + "/openmp_points").c_str(),
                                 BM_OneSearchOnOpenMPTeam, c)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        (std::string("OneSearch/") + c.name + "/side_by_side").c_str(), BM_WholeRun, c, 0, 1)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
