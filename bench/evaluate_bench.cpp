// One evaluation of a parameter set, by the straightforward path (a set-up before every point)
// and by the fast one, on synthetic but realistic inputs, with the cost of the math calls that
// bound them measured in the same run. A summary after the benchmarks puts the figures side by
// side: the ratio of the two paths, the point loop's cost per cell and point against one exp,
// and the gain from running the points on every core. Nothing here asserts a timing.
#include <benchmark/benchmark.h>
#include <gc.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/records.hpp"
#include "core/wind_layout.hpp"
#include "inversion/evaluate.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "output/stderr_sink.hpp"
#include "parallel/search_team.hpp"

namespace {

// Inputs of one evaluation.
struct Case {
  Eruption er;
  std::vector<WindLevel> wind;  // col_steps + 1 levels from the vent up
  std::vector<Point> points;
  double cells() const { return (double)er.part_steps * er.col_steps; }
};

// What one evaluation works with, kept from one iteration to the next as a search keeps it.
// The beta model's reports, which these inputs never give, would go to standard error.
struct Bench {
  ModelSetup setup;
  DepositScratch scratch;
  StderrSink reports;
  Evaluator ev;
  Bench(const Case& c, bool reference)
      : ev{setup, scratch, reports, c.wind.data(), reference} {}
};

// Where the points lie: all at or above the vent, or below it, each at its own elevation.
enum Placement { ABOVE = 0, BELOW = 1 };

const double PI = 3.141592653589793;

// A beta-model eruption from a vent at 1500 m with a wind that strengthens and veers with height;
// points spread over a deposit some 40 km long, downwind and around the vent. The first point
// lies at the vent itself, so a one-point case costs the set-up and the shared shapes alone.
Case make_case(int points, int classes, int steps, Placement where) {
  Case c{};
  Eruption& er = c.er;
  er.part_steps = classes;
  er.col_steps = steps;
  er.plume_model = 2;
  er.vent_easting = 532000.0;
  er.vent_northing = 1378000.0;
  er.vent_elevation = 1500.0;
  er.plume_height = 7500.0;
  er.eruption_mass = 2e10;
  er.max_grainsize = -4.0;
  er.min_grainsize = 6.0;
  er.median_grainsize = 0.5;
  er.std_grainsize = 1.6;
  er.plume_ratio = 0.1;
  er.pumice_density = 1050.0;
  er.lithic_density = 2650.0;
  er.column_beta = 0.0;
  er.alpha = 3.0;
  er.beta = 2.0;
  er.diffusion_coefficient = 250.0;
  er.fall_time_threshold = 350.0;
  er.eddy_const = 0.04;

  double section = (er.plume_height - er.vent_elevation) / steps;
  c.wind.resize((size_t)steps + 1);
  for (int j = 0; j <= steps; j++) {
    double f = (double)j / steps;
    c.wind[j].wind_height = er.vent_elevation + j * section;
    c.wind[j].wind_speed = 3.0 + 22.0 * f;
    c.wind[j].wind_direction = (225.0 + 30.0 * f) * PI / 180.0;
  }

  c.points.resize((size_t)points);
  double downwind = 240.0 * PI / 180.0 + PI;  // the wind blows towards the north-east
  for (int k = 0; k < points; k++) {
    Point& p = c.points[k];
    // A golden-angle spiral, stretched downwind.
    double r = k == 0 ? 0.0 : 800.0 + 38000.0 * std::sqrt((double)k / points);
    double a = k * 2.399963229728653;
    double along = r * std::cos(a) * 1.0 + 0.6 * r;
    double across = r * std::sin(a) * 0.5;
    p.northing = er.vent_northing + along * std::cos(downwind) - across * std::sin(downwind);
    p.easting = er.vent_easting + along * std::sin(downwind) + across * std::cos(downwind);
    if (where == ABOVE)
      p.elevation = k == 0 ? er.vent_elevation : er.vent_elevation + 3.0 * (k % 250);
    else
      p.elevation = er.vent_elevation - 1.0 - 2.5 * k;
    p.observed_mass = 50.0 * std::exp(-r / 9000.0);
  }
  return c;
}

void set_threads(int threads) { omp_set_num_threads(threads); }

int all_cores() { return omp_get_num_procs(); }

// Arguments: points, classes, steps, placement.
void BM_Reference(benchmark::State& state) {
  Case c = make_case((int)state.range(0), (int)state.range(1), (int)state.range(2),
                     (Placement)state.range(3));
  set_threads(1);
  Bench b(c, true);
  for (auto _ : state) {
    double misfit = 0.0;
    if (evaluate_reference(b.ev, c.er, c.points.data(), (int32_t)c.points.size(), &misfit) !=
        STATUS_OK) {
      state.SkipWithError("the set-up could not allocate its table");
      break;
    }
    benchmark::DoNotOptimize(misfit);
  }
  state.counters["per_cell_point"] = benchmark::Counter(
      (double)c.points.size() * c.cells(),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: points, classes, steps, placement, threads.
void BM_Fast(benchmark::State& state) {
  Case c = make_case((int)state.range(0), (int)state.range(1), (int)state.range(2),
                     (Placement)state.range(3));
  set_threads((int)state.range(4));
  Bench b(c, false);
  // A one-point evaluation is small enough to keep to one thread; here it shares the work out
  // as the larger ones do, so that the two differ by the point loop alone.
  b.scratch.parallel_min_work = 0;
  for (auto _ : state) {
    double misfit = 0.0;
    if (evaluate_fast(b.ev, c.er, c.points.data(), (int32_t)c.points.size(), &misfit) !=
        STATUS_OK) {
      state.SkipWithError("the set-up could not allocate its table");
      break;
    }
    benchmark::DoNotOptimize(misfit);
  }
  state.counters["per_cell_point"] = benchmark::Counter(
      (double)c.points.size() * c.cells(),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One set-up of the integration table alone: the serial part of every evaluation.
// Arguments: classes, steps.
void BM_SetUp(benchmark::State& state) {
  Case c = make_case(1, (int)state.range(0), (int)state.range(1), ABOVE);
  ModelSetup setup;
  StderrSink reports;
  for (auto _ : state) {
    if (build_setup(setup, c.er, c.wind.data(), reports) != STATUS_OK) {
      state.SkipWithError("the set-up could not allocate its table");
      break;
    }
  }
  state.counters["per_cell"] = benchmark::Counter(
      c.cells(),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same set-up with its rows over a search's team of `threads` threads, helpers joined from
// the start, as one search on every core fills it. Arguments: classes, steps, threads.
void BM_SetUpLent(benchmark::State& state) {
  Case c = make_case(1, (int)state.range(0), (int)state.range(1), ABOVE);
  ModelSetup setup;
  StderrSink reports;
  SearchTeam team;
  team.open();
  std::vector<std::thread> helpers;
  for (int k = 1; k < (int)state.range(2); k++) {
    uint32_t seen = 0;
    int thread = team.join(&seen);
    helpers.emplace_back([&team, thread, seen] { team.help(thread, seen); });
  }
  for (auto _ : state) {
    if (build_setup(setup, c.er, c.wind.data(), reports, SetupThreads{&team}) != STATUS_OK) {
      state.SkipWithError("the set-up could not allocate its table");
      break;
    }
  }
  team.close();
  for (auto& h : helpers) h.join();
}

// The wind levels that an evaluation under WIND_FOLLOWS_PLUME lays out from the wind file's
// lines before its set-up: every level scans the lines from the first. Arguments: steps, lines
// (evenly from 100 m to 36 km).
void BM_WindLayout(benchmark::State& state) {
  int32_t steps = (int32_t)state.range(0);
  int32_t count = (int32_t)state.range(1);
  std::vector<WindLine> lines(count);
  for (int32_t k = 0; k < count; k++)
    lines[k] = {100.0 + 35900.0 * k / (count - 1), 5.0 + 0.001 * k, 40.0 + 120.0 * k / count};
  WindLines held{lines.data(), count};
  std::vector<WindLevel> levels(steps + 1);
  for (auto _ : state) {
    lay_out_wind_lines(held, 1500.0, 23500.0, steps, levels.data());
    benchmark::DoNotOptimize(levels.data());
  }
}

struct LayoutSize {
  int steps, lines;
};
const LayoutSize LAYOUT_SIZES[] = {{40, 17}, {100, 31}, {100, 1000}};

std::string layout_name(const LayoutSize& l) {
  return "wind_layout/" + std::to_string(l.steps + 1) + "levels/" + std::to_string(l.lines) +
         "lines";
}

// Arguments that the point loop gives the math library: exp of minus a squared distance over a
// spread, and the other calls below the vent needs.
std::vector<double> exp_arguments() {
  std::vector<double> x(4096);
  for (size_t i = 0; i < x.size(); i++) x[i] = -40.0 * (double)((i * 2654435761u) % 4096) / 4096.0;
  return x;
}

// One call of the named function per item; the results are summed, as the point loop sums its
// terms. Argument: 0 exp, 1 atan, 2 sincos, 3 pow(x, 2.5), 4 sqrt.
void BM_Math(benchmark::State& state) {
  std::vector<double> x = exp_arguments();
  int which = (int)state.range(0);
  if (which == 2)
    for (double& v : x) v = -1.5 - v * 0.155;  // directions, from -1.5 to 4.7 radians
  else if (which != 0)
    for (double& v : x) v = 1.0 - v * 25.0;  // positive, like spreads and fall times
  for (auto _ : state) {
    double sum = 0.0;
    switch (which) {
      case 0:
        for (double v : x) sum = sum + exp(v);
        break;
      case 1:
        for (double v : x) sum = sum + atan(v);
        break;
      case 2:
        for (double v : x) {
          double s, co;
          sincos(v, &s, &co);
          sum = sum + s * co;
        }
        break;
      case 3:
        for (double v : x) sum = sum + pow(v, 2.5);
        break;
      default:
        for (double v : x) sum = sum + sqrt(v);
        break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_call"] = benchmark::Counter(
      (double)x.size(),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const char* const MATH_NAMES[] = {"exp", "atan", "sincos", "pow", "sqrt"};

struct Size {
  int points, classes, steps;
  Placement where;
};
const Size SIZES[] = {{50, 20, 50, ABOVE},
                      {200, 30, 100, ABOVE},
                      {200, 30, 100, BELOW},
                      {500, 40, 100, ABOVE}};

void register_all() {
  for (int m = 0; m < 5; m++)
    benchmark::RegisterBenchmark((std::string("math/") + MATH_NAMES[m]).c_str(), BM_Math)
        ->Arg(m);
  for (const LayoutSize& l : LAYOUT_SIZES)
    benchmark::RegisterBenchmark(layout_name(l).c_str(), BM_WindLayout)
        ->Args({l.steps, l.lines})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  for (const Size& s : SIZES) {
    std::string shape = std::to_string(s.points) + "x" + std::to_string(s.classes) + "x" +
                        std::to_string(s.steps) + (s.where == ABOVE ? "/above" : "/below");
    if (s.where == ABOVE)
      benchmark::RegisterBenchmark(
          ("setup/" + std::to_string(s.classes) + "x" + std::to_string(s.steps)).c_str(), BM_SetUp)
          ->Args({s.classes, s.steps})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    if (s.where == ABOVE)
      benchmark::RegisterBenchmark(("setup/" + std::to_string(s.classes) + "x" +
                                    std::to_string(s.steps) + "/lent_threads:" +
                                    std::to_string(all_cores()))
                                       .c_str(),
                                   BM_SetUpLent)
          ->Args({s.classes, s.steps, all_cores()})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark(("reference/" + shape).c_str(), BM_Reference)
        ->Args({s.points, s.classes, s.steps, s.where})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (int threads : {1, all_cores()}) {
      std::string t = "/threads:" + std::to_string(threads);
      benchmark::RegisterBenchmark(("fast/" + shape + t).c_str(), BM_Fast)
          ->Args({s.points, s.classes, s.steps, s.where, threads})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      // One point, at the vent: the set-up and the shared shapes, with a single point's loop.
      std::string one = "1x" + std::to_string(s.classes) + "x" + std::to_string(s.steps) +
                        (s.where == ABOVE ? "/above" : "/below");
      benchmark::RegisterBenchmark(("fast/" + one + t).c_str(), BM_Fast)
          ->Args({1, s.classes, s.steps, s.where, threads})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

// The console output as usual, keeping the fastest seconds per iteration of every benchmark.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      double s = r.real_accumulated_time / (double)r.iterations;
      auto it = seconds.find(r.run_name.function_name);
      if (it == seconds.end() || s < it->second) seconds[r.run_name.function_name] = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double lookup(const Recorder& rec, const std::string& name) {
  auto it = rec.seconds.find(name);
  return it == rec.seconds.end() ? NAN : it->second;
}

void print_summary(const Recorder& rec) {
  int cores = all_cores();
  double math_ns[5];
  for (int m = 0; m < 5; m++) math_ns[m] = lookup(rec, std::string("math/") + MATH_NAMES[m]) * 1e9 / 4096;
  printf("\nSummary (%d cores; times are the fastest of the runs above)\n", cores);
  printf("one call, ns: exp %.2f  atan %.2f  sincos %.2f  pow %.2f  sqrt %.2f\n", math_ns[0],
         math_ns[1], math_ns[2], math_ns[3], math_ns[4]);
  double below_calls = math_ns[0] + math_ns[1] + math_ns[2] + math_ns[3] + math_ns[4];
  printf("%-19s %10s %10s %10s %8s %13s %9s %13s %13s\n", "size", "reference", "fast 1 thr",
         "fast all", "ratio", "loop ns/cell", "loop/exp", "loop speedup", "eval speedup");
  for (const Size& s : SIZES) {
    std::string tail = std::to_string(s.classes) + "x" + std::to_string(s.steps) +
                       (s.where == ABOVE ? "/above" : "/below");
    std::string shape = std::to_string(s.points) + "x" + tail;
    std::string one = "1x" + tail;
    std::string t1 = "/threads:1", tn = "/threads:" + std::to_string(cores);
    double ref = lookup(rec, "reference/" + shape);
    double fast1 = lookup(rec, "fast/" + shape + t1);
    double fastn = lookup(rec, "fast/" + shape + tn);
    double base1 = lookup(rec, "fast/" + one + t1);
    double basen = lookup(rec, "fast/" + one + tn);
    double cells = (double)s.classes * s.steps;
    // The point loop: what the other points add to a one-point evaluation.
    double loop1 = (fast1 - base1) / (s.points - 1);
    double loopn = (fastn - basen) / (s.points - 1);
    double loop_ns = loop1 * 1e9 / cells;
    printf("%-19s %8.3f ms %7.3f ms %7.3f ms %7.1fx %13.2f %8.2fx %12.1fx %12.1fx\n",
           shape.c_str(), ref * 1e3, fast1 * 1e3, fastn * 1e3, ref / fast1, loop_ns,
           loop_ns / math_ns[0], loop1 / loopn, fast1 / fastn);
    if (s.where == BELOW)
      printf("  below the vent, per cell and point: %.2f ns; exp+atan+sincos+pow+sqrt %.2f ns\n",
             loop_ns, below_calls);
  }
  // What WIND_FOLLOWS_PLUME adds to an evaluation, against its set-up of the table.
  double setup_30x100 = lookup(rec, "setup/30x100");
  for (const LayoutSize& l : LAYOUT_SIZES)
    printf("%s: %.2f us, %.1f%% of a set-up at 30x100 (%.3f ms)\n", layout_name(l).c_str(),
           lookup(rec, layout_name(l)) * 1e6, 100.0 * lookup(rec, layout_name(l)) / setup_30x100,
           setup_30x100 * 1e3);
  printf("ratio = reference / fast on 1 thread; loop = the point loop, (fast(N points) - "
         "fast(1 point)) / (N - 1);\nspeedups = 1 thread / %d threads, of the point loop and of "
         "the whole evaluation.\n",
         cores);
}

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  print_summary(rec);
  benchmark::Shutdown();
  return 0;
}
