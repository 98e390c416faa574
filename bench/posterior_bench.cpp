// The posterior's evaluations measured against the searches', on inputs read from a directory
// by the program's own readers (bench/posterior_ceiling.py writes them as bench/whole_run.py
// does). Three ways to run it:
//
//   vulmar_posterior_bench DIR [benchmark flags]     one evaluation of the density on one thread
//       against one evaluation of a search on the same eruption, then the two alternated in
//       pairs with the median of the pairs' ratios;
//   vulmar_posterior_bench sample halves|flow DIR WALKERS STEPS OUT
//       the sampler from the box's centre on the threads OpenMP gives, each half's walkers side
//       by side (writing every position it evaluated to OUT), or its moves as a dataflow (the
//       same positions); prints what it did and how long it took;
//   vulmar_posterior_bench share DIR OUT K P
//       the K-th of P equal shares of OUT's positions evaluated on one thread, as one of the P
//       processes of the machine's ceiling.
//
// Nothing here asserts a timing.
#include <benchmark/benchmark.h>
#include <gc.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/wind_layout.hpp"
#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "input/points.hpp"
#include "input/wind.hpp"
#include "inversion/ensemble_sampler.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/kept_chain.hpp"
#include "inversion/posterior_summary.hpp"
#include "inversion/walker_evaluations.hpp"
#include "model/plume.hpp"
#include "output/stderr_sink.hpp"
#include "parallel/ensemble_side_by_side.hpp"
#include "parallel/walkers_side_by_side.hpp"

namespace {

// The records a run's start-up would hold, and the posterior over the configured box.
struct Inputs {
  Configuration config;
  PointSet points;
  WindProfile wind;
  WindLines lines;
  PosteriorModel model;
  std::vector<double> centre;  // of the box, in the sampled coordinates
};

// Reads DIR/config.txt, points.txt and wind.txt with the readers' echoes silenced.
bool read_inputs(const std::string& dir, Inputs& in) {
  FILE* log = tmpfile();
  fflush(stderr);
  const int saved = dup(2);
  FILE* quiet = freopen("/dev/null", "w", stderr);
  Status s = read_config((dir + "/config.txt").c_str(), PLUME_MODELS, log, in.config);
  if (s == STATUS_OK) s = check_configuration(in.config, INVERSION_CHECKS, config_rules());
  FILE* p = fopen((dir + "/points.txt").c_str(), "r");
  if (s == STATUS_OK && p != nullptr)
    s = read_points(p, "points.txt", in.config.eruption.part_steps, log, in.points);
  FILE* w = fopen((dir + "/wind.txt").c_str(), "r");
  if (s == STATUS_OK && w != nullptr) s = read_wind(w, in.config.eruption, log, in.wind);
  if (s == STATUS_OK && w != nullptr) s = read_wind_lines(w, in.lines);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  (void)quiet;
  if (p != nullptr) fclose(p);
  if (w != nullptr) fclose(w);
  fclose(log);
  if (s != STATUS_OK || p == nullptr || w == nullptr) {
    fprintf(stderr, "cannot read the inputs in %s\n", dir.c_str());
    return false;
  }
  const SearchSettings& set = in.config.search;
  in.model.configured = in.config.eruption;
  in.model.space =
      posterior_space(set.box, set.log_mass, in.config.eruption.aggregation.fraction,
                      in.config.eruption.aggregation.fraction);
  for (int32_t j = 0; j < in.model.space.dimensions; j++)
    in.centre.push_back(0.5 * (in.model.space.lower[j] + in.model.space.upper[j]));
  return true;
}

// One evaluator as a search's on one thread, on a copy of the points of its own.
struct OneThread {
  explicit OneThread(const Inputs& in)
      : ev{setup, scratch, reports, in.wind.levels},
        pts(in.points.points, in.points.points + in.points.count),
        walkers(ev, in.model, PointSet{pts.data(), (int32_t)pts.size(), nullptr}) {
    omp_set_num_threads(1);
    ev.misfit_kind = in.config.search.misfit;
    ev.load_floor = in.config.search.load_floor;
  }
  ModelSetup setup;
  DepositScratch scratch;
  StderrSink reports;
  Evaluator ev;
  std::vector<Point> pts;
  WalkersInTurn walkers;  // the sampler's evaluations on the same
  Status search(const Eruption& er, double* misfit) {
    return evaluate(ev, er, pts.data(), (int32_t)pts.size(), misfit);
  }
};

WalkerState at_centre(const Inputs& in) {
  WalkerState s;
  for (int32_t j = 0; j < in.model.space.dimensions; j++) s.x[j] = in.centre[(size_t)j];
  return s;
}

const Inputs* bench_inputs = nullptr;

// One evaluation as a search makes it, at the box's centre. One thread.
void BM_SearchEvaluation(benchmark::State& state) {
  OneThread one(*bench_inputs);
  const Eruption er = eruption_at(bench_inputs->model, bench_inputs->centre.data());
  for (auto _ : state) {
    double misfit = 0.0;
    if (one.search(er, &misfit) != STATUS_OK) {
      state.SkipWithError("the evaluation failed");
      break;
    }
    benchmark::DoNotOptimize(misfit);
  }
}

// One evaluation of the posterior density at the same place, as the sampler makes it. One thread.
void BM_SamplerEvaluation(benchmark::State& state) {
  OneThread one(*bench_inputs);
  WalkerState s = at_centre(*bench_inputs);
  for (auto _ : state) {
    if (one.walkers.evaluate(1, &s, nullptr) != STATUS_OK) {
      state.SkipWithError("the evaluation failed");
      break;
    }
    benchmark::DoNotOptimize(s.log_likelihood);
  }
}

// The statistics of a posterior of 32 walkers, 1000 kept steps and four coordinates.
void BM_Statistics(benchmark::State& state) {
  KeptChain chain;
  SamplerRun run;
  run.accepted.assign(32, 500);
  DiscardedText quiet;
  if (chain.make_room(32, 4, 1000, 0, quiet) != STATUS_OK) return;
  uint64_t z = 1;
  for (double& v : chain.kept.at)
    v = (double)((z = z * 6364136223846793005ULL + 1) >> 11) * 0x1.0p-53;
  chain.best_walker = 0;
  for (auto _ : state) benchmark::DoNotOptimize(summarise_posterior(chain, run, 1000));
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The two evaluations alternated one after the other `pairs` times on one thread, so that the
// machine's load falls on both alike: the median of the pairs' ratios, and each one's fastest.
void alternated_pairs(const Inputs& in, const std::string& shape, int pairs) {
  OneThread search(in), sampler(in);
  const Eruption er = eruption_at(in.model, in.centre.data());
  WalkerState s = at_centre(in);
  std::vector<double> ratios;
  double fastest_search = INFINITY, fastest_sampler = INFINITY, misfit = 0.0;
  for (int k = 0; k < pairs; k++) {
    auto t = std::chrono::steady_clock::now();
    if (search.search(er, &misfit) != STATUS_OK) return;
    const double one = seconds_since(t);
    t = std::chrono::steady_clock::now();
    if (sampler.walkers.evaluate(1, &s, nullptr) != STATUS_OK) return;
    const double other = seconds_since(t);
    if (k == 0) continue;  // the first pair allocates
    ratios.push_back(other / one);
    fastest_search = std::min(fastest_search, one);
    fastest_sampler = std::min(fastest_sampler, other);
  }
  std::sort(ratios.begin(), ratios.end());
  printf(
      "\n%d alternated pairs of one evaluation at %s, one thread: sampler / search median "
      "%.3f (quartiles %.3f to %.3f); fastest search %.3f ms, fastest sampler %.3f ms, ratio "
      "%.3f; the same misfit: %s\n",
      pairs - 1, shape.c_str(), ratios[ratios.size() / 2], ratios[ratios.size() / 4],
      ratios[3 * ratios.size() / 4], fastest_search * 1e3, fastest_sampler * 1e3,
      fastest_sampler / fastest_search, misfit == s.misfit ? "yes" : "NO");
}

int benchmarks(int argc, char** argv) {
  Inputs in;
  if (argc < 2 || !read_inputs(argv[1], in)) return 1;
  bench_inputs = &in;
  const std::string shape = std::to_string(in.points.count) + "x" +
                            std::to_string(in.config.eruption.part_steps) + "x" +
                            std::to_string(in.config.eruption.col_steps);
  for (int rep = 0; rep < 3; rep++) {  // alternated
    benchmark::RegisterBenchmark(("evaluation/" + shape + "/search").c_str(), BM_SearchEvaluation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("evaluation/" + shape + "/sampler").c_str(), BM_SamplerEvaluation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("statistics/32walkers/1000steps/4coordinates", BM_Statistics)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  argv[1] = argv[0];
  int args = argc - 1;
  benchmark::Initialize(&args, argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  alternated_pairs(in, shape, 401);
  benchmark::Shutdown();
  return 0;
}

// Evaluates with `inner` and keeps every position asked for.
struct Recording final : WalkerEvaluations {
  Recording(WalkerEvaluations& e, int32_t d) : inner(e), dimensions(d) {}
  Status evaluate(int32_t count, WalkerState* states, double* loads) override {
    for (int32_t k = 0; k < count; k++)
      positions.insert(positions.end(), states[k].x, states[k].x + dimensions);
    return inner.evaluate(count, states, loads);
  }
  int32_t point_count() const override { return inner.point_count(); }
  WalkerEvaluations& inner;
  int32_t dimensions;
  std::vector<double> positions;
};

struct Quiet final : ChainListener {
  Status on_step(int64_t, const WalkerState* walkers, int32_t count, int64_t) override {
    last.assign(walkers, walkers + count);
    return STATUS_OK;
  }
  std::vector<WalkerState> last;
};

// A digest of where the walkers ended, to see that runs at any thread count and either way agree.
unsigned long long digest_of(const std::vector<WalkerState>& walkers) {
  uint64_t digest = 1469598103934665603ULL;
  for (const WalkerState& w : walkers)
    for (double v : {w.x[0], w.x[1], w.log_likelihood}) {
      uint64_t b;
      memcpy(&b, &v, sizeof b);
      digest = (digest ^ b) * 1099511628211ULL;
    }
  return (unsigned long long)digest;
}

// `sample halves|flow DIR WALKERS STEPS OUT`: the halves evaluated side by side, every position
// evaluated written to OUT; or the moves as a dataflow on the same threads (OUT not written).
int sample_mode(int argc, char** argv) {
  Inputs in;
  if (argc != 7 || !read_inputs(argv[3], in)) return 1;
  const bool flow = std::string(argv[2]) == "flow";
  const auto start = std::chrono::steady_clock::now();
  StderrSink reports;
  SpreadSettings spread;
  WalkersSideBySide side(in.model, in.points, in.wind.levels, in.config.search, stderr, reports,
                         spread);
  if (side.prepare() != STATUS_OK) return 1;
  Recording rec(side, in.model.space.dimensions);
  const SamplerSettings settings{atoi(argv[4]), atoll(argv[5]), 1};
  Quiet last;
  SamplerRun run;
  const Status status =
      flow ? run_ensemble_side_by_side(in.model.space, settings, in.centre.data(), side, last,
                                       reports, reports, &run)
           : run_ensemble(in.model.space, settings, in.centre.data(), rec, last, reports, &run);
  if (status != STATUS_OK) return 1;
  const double seconds = seconds_since(start);
  if (!flow) {
    FILE* out = fopen(argv[6], "wb");
    if (out == nullptr) return 1;
    fwrite(rec.positions.data(), sizeof(double), rec.positions.size(), out);
    fclose(out);
  }
  int64_t accepted = 0;
  for (int64_t a : run.accepted) accepted += a;
  printf(
      "sampler %s walkers %d steps %lld threads %d evaluations %lld acceptance %.3f seconds %.3f "
      "digest %016llx\n",
      flow ? "flow" : "halves", settings.walkers, (long long)settings.steps, side.threads(),
      (long long)run.evaluations,
      (double)accepted / ((double)settings.walkers * (double)settings.steps), seconds,
      digest_of(last.last));
  return 0;
}

int share_mode(int argc, char** argv) {
  Inputs in;
  if (argc != 6 || !read_inputs(argv[2], in)) return 1;
  FILE* f = fopen(argv[3], "rb");
  if (f == nullptr) return 1;
  std::vector<double> all;
  double v;
  while (fread(&v, sizeof v, 1, f) == 1) all.push_back(v);
  fclose(f);
  const int32_t d = in.model.space.dimensions;
  const int64_t n = (int64_t)all.size() / d, k = atoll(argv[4]), p = atoll(argv[5]);
  const int64_t first = k * n / p, end = (k + 1) * n / p;
  OneThread one(in);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = first; i < end; i++) {
    WalkerState s;
    for (int32_t j = 0; j < d; j++) s.x[j] = all[(size_t)(i * d + j)];
    if (one.walkers.evaluate(1, &s, nullptr) != STATUS_OK) return 1;
  }
  printf("share %lld of %lld evaluations %lld seconds %.3f\n", (long long)k, (long long)p,
         (long long)(end - first), seconds_since(start));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  if (argc >= 2 && std::string(argv[1]) == "sample") return sample_mode(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "share") return share_mode(argc, argv);
  return benchmarks(argc, argv);
}
