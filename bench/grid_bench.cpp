// The deposit on map grids of 201 x 201 and 501 x 501 nodes at 30 grain-size classes x 100
// column steps: the factored product (deposit_on_grid) beside the direct sum of one exp per cell
// and node (deposit_on_grid_direct), on one thread, and the factored one on every core; beside
// them the cost of one exp, the core's clock and the ceiling of the product's instructions, so
// that the product's rate reads against the physical limit. bench/maps_side_by_side.py runs
// them interleaved and prints the ratios. Nothing here asserts a timing.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/fast_deposit.hpp"
#include "model/grid_deposit.hpp"
#include "model/grid_product.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"
#include "output/grid_file.hpp"

namespace {

constexpr int GRID_CLASSES = 30, GRID_STEPS = 100;

// A beta-model eruption from a vent at 1500 m in a wind that strengthens and veers with height,
// and a grid 50 km across with the vent in its south-west quarter, the deposit's way.
struct GridCase {
  Eruption er;
  std::vector<WindLevel> wind;
  MapGrid grid;
  explicit GridCase(int side) {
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
    grid = {er.vent_easting - 12000.0,
            er.vent_northing - 12000.0,
            50000.0 / (side - 1),
            er.vent_elevation,
            side,
            side};
  }
};

// Arguments: the grid's side; threads, 0 for every core.
template <bool factored>
void BM_Grid(benchmark::State& state) {
  const int side = (int)state.range(0);
  GridCase c(side);
  DiscardedText reports;
  ModelSetup s;
  if (build_setup(s, c.er, c.wind.data(), reports) != STATUS_OK) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int threads = state.range(1) > 0 ? (int)state.range(1) : omp_get_num_procs();
  int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  std::vector<double> loads((size_t)side * side);
  DepositScratch scratch;
  for (auto _ : state) {
    if (factored)
      deposit_on_grid(s, c.er, c.grid, c.wind.data(), loads.data(), scratch);
    else
      deposit_on_grid_direct(s, c.er, c.grid, c.wind.data(), loads.data(), scratch);
    benchmark::DoNotOptimize(loads.data());
  }
  omp_set_num_threads(saved);
  const double pairs = (double)GRID_CLASSES * GRID_STEPS * side * side;
  state.counters["threads"] = threads;
  state.counters["per_cell_node"] = benchmark::Counter(
      pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // One multiply and one add per cell and node.
  state.counters["mul_add_per_s"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}
// 201 and 501 nodes a side on one thread, 501 on every core.
void grid_cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "threads"})
      ->Args({201, 1})
      ->Args({501, 1})
      ->Args({501, 0})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
BENCHMARK(BM_Grid<true>)->Name("BM_GridFactored")->Apply(grid_cases);
BENCHMARK(BM_Grid<false>)->Name("BM_GridDirect")->Apply(grid_cases);

// The 501 x 501 map's text to /dev/null: the grid writer (std::to_chars) against fprintf with
// "%.17g" value by value, the writer it replaced. Argument: 1 for the grid writer, 0 for fprintf.
void BM_GridText(benchmark::State& state) {
  GridCase c(501);
  DiscardedText reports;
  ModelSetup s;
  if (build_setup(s, c.er, c.wind.data(), reports) != STATUS_OK) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<double> loads((size_t)501 * 501);
  DepositScratch scratch;
  deposit_on_grid(s, c.er, c.grid, c.wind.data(), loads.data(), scratch);
  for (auto _ : state) {
    FILE* out = fopen("/dev/null", "w");
    if (out == nullptr) {
      state.SkipWithError("no /dev/null");
      return;
    }
    if (state.range(0) == 1) {
      (void)write_ascii_grid(out, "/dev/null", c.grid, loads.data());
      continue;
    }
    for (int32_t j = c.grid.nrows - 1; j >= 0; j--) {
      for (int32_t i = 0; i < c.grid.ncols; i++) {
        if (i > 0) fputc(' ', out);
        fprintf(out, "%.17g", loads[(size_t)j * c.grid.ncols + i]);
      }
      fputc('\n', out);
    }
    fclose(out);
  }
}
BENCHMARK(BM_GridText)->ArgName("writer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One exp of arguments such as the grid's nodes near the deposit give it.
void BM_GridExp(benchmark::State& state) {
  std::vector<double> q(4096);
  for (size_t k = 0; k < q.size(); k++) q[k] = -40.0 * (double)k / (double)q.size() - 0.01;
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : q) sum += exp(x);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_exp"] =
      benchmark::Counter((double)q.size(), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridExp);

// The product's own kernel on one tile whose every slot is set, its factors in the core's first
// cache: the rate of its multiplies and adds with nothing else in the way.
void BM_GridTile(benchmark::State& state) {
  std::vector<double> north((size_t)GRID_CHUNK_CELLS * GRID_TILE_ROWS, 1e-3);
  std::vector<double> east((size_t)GRID_CHUNK_CELLS * GRID_TILE_COLUMNS, 0.5);
  uint64_t mask[GRID_MASK_WORDS];
  for (uint64_t& w : mask) w = ~(uint64_t)0;
  double tile[GRID_TILE_ROWS * GRID_TILE_COLUMNS] = {};
  const TileProducts kernel = tile_products_here();
  for (auto _ : state) {
    kernel(mask, north.data(), east.data(), tile, GRID_TILE_COLUMNS);
    benchmark::DoNotOptimize(tile);
  }
  state.counters["mul_add_per_s"] =
      benchmark::Counter((double)GRID_CHUNK_CELLS * GRID_TILE_ROWS * GRID_TILE_COLUMNS,
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GridTile);

#if defined(__x86_64__)
// The clock of the core: a chain of dependent integer additions, one a cycle on every x86 core.
void BM_CoreClock(benchmark::State& state) {
  constexpr int64_t ADDS = 1 << 20;
  for (auto _ : state) {
    uint64_t x = 0;
    for (int64_t k = 0; k < ADDS / 16; k++)
      asm volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
    benchmark::DoNotOptimize(x);
  }
  state.counters["cycles_per_s"] =
      benchmark::Counter((double)ADDS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CoreClock);

// The ceiling of the product's instructions: the kernel's eight independent sums of four-double
// multiplies and adds, its operands in registers, so that nothing but the floating-point ports
// limits it. Its rate over the clock and the four lanes gives the multiply-add pairs a cycle.
__attribute__((target("avx2"))) void ceiling_loop(int64_t rounds, double* out) {
  typedef double Lanes __attribute__((vector_size(32)));
  Lanes a0 = {1.0, 1.0, 1.0, 1.0}, a1 = a0, a2 = a0, a3 = a0;
  Lanes b0 = {1e-9, 1e-9, 1e-9, 1e-9}, b1 = b0;
  Lanes c00 = {}, c01 = {}, c10 = {}, c11 = {}, c20 = {}, c21 = {}, c30 = {}, c31 = {};
  for (int64_t k = 0; k < rounds; k++) {
    // The factors as if loaded afresh: no product can be kept from one round to the next.
    asm volatile("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(b0), "+x"(b1));
    c00 = c00 + a0 * b0;
    c01 = c01 + a0 * b1;
    c10 = c10 + a1 * b0;
    c11 = c11 + a1 * b1;
    c20 = c20 + a2 * b0;
    c21 = c21 + a2 * b1;
    c30 = c30 + a3 * b0;
    c31 = c31 + a3 * b1;
  }
  Lanes sum = ((c00 + c01) + (c10 + c11)) + ((c20 + c21) + (c30 + c31));
  memcpy(out, &sum, sizeof sum);
}

void BM_MulAddCeiling(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  constexpr int64_t ROUNDS = 1 << 16;
  double out[4];
  for (auto _ : state) {
    ceiling_loop(ROUNDS, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["mul_add_per_s"] =
      benchmark::Counter((double)ROUNDS * 8 * 4, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MulAddCeiling);
#endif

}  // namespace
