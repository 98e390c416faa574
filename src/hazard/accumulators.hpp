// What a hazard keeps of its runs: on the grid, for every node, how many runs reached each
// threshold, a histogram of the loads and the sum of the loads; at the points, every run's load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "core/status.hpp"
#include "core/wind_time.hpp"

// Bins of the per-node histogram: bin b holds loads with floor(20 log10(load / 1e-4)) = b,
// b from 0 to 179, and the last bin every load of 1e5 kg/m2 and more.
constexpr int32_t HISTOGRAM_BINS = 181;
constexpr double HISTOGRAM_LEAST_LOAD = 1e-4;  // kg/m2, lower edge of bin 0
constexpr double HISTOGRAM_TOP_LOAD = 1e5;     // kg/m2, lower edge of the last bin
// Runs whose grid loads are summed together, in run order, before the sum joins the total.
constexpr int64_t RUNS_PER_BLOCK = 64;
// The blocks of `runs` runs, the last of them short when RUNS_PER_BLOCK does not divide `runs`.
inline int64_t run_blocks(int64_t runs) { return (runs + RUNS_PER_BLOCK - 1) / RUNS_PER_BLOCK; }

// The bin of `load`, or -1 for a load below 1e-4 kg/m2 or not a number.
int32_t load_bin(double load);
// The lower edge of bin b: 1e-4 x 10^(b / 20).
double bin_lower_edge(int32_t b);

// Blocks from calloc, their elements left as calloc gives them (zero): a large block then comes
// as fresh zero pages, which take memory only once a count is written, instead of being
// written through once at the start.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = calloc(n == 0 ? 1 : n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return (T*)p;
  }
  void deallocate(T* p, size_t) { free(p); }
  template <typename U>
  void construct(U*) {}  // already zero
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new ((void*)p) U(std::forward<A>(a)...);
  }
  bool operator==(const ZeroedAllocator&) const { return true; }
};
typedef std::vector<uint32_t, ZeroedAllocator<uint32_t>> ZeroedCounts;

struct GridAccumulators {
  int64_t nodes = 0;
  std::vector<double> thresholds;   // kg/m2, increasing
  ZeroedCounts counts;              // counts[t x nodes + n]: runs with a load >= threshold t
  ZeroedCounts histogram;           // histogram[n x HISTOGRAM_BINS + b]
  std::vector<double> sum;          // the block sums added in block order
  int64_t blocks_added = 0;         // blocks whose sum is in `sum`
  uint64_t nan_loads = 0;           // node loads that were not a number
};

// A hazard's accumulators month by month: those of the runs whose wind blew in month m (1 to
// 12) in month[m - 1], sized only for the months that have a run (the others' nodes 0). Each
// month's sum adds, within each block of RUNS_PER_BLOCK runs, that month's runs in run order,
// then the blocks in order.
struct MonthAccumulators {
  GridAccumulators month[MONTHS];
};

// Bytes that the accumulators of `nodes` nodes and `thresholds` thresholds take.
double accumulator_bytes(int64_t nodes, size_t thresholds);
// Sizes the accumulators, every count and sum 0. Returns STATUS_FAILED, with nothing written,
// when the memory cannot be had.
Status make_accumulators(GridAccumulators& acc, int64_t nodes,
                         const std::vector<double>& thresholds);
// Counts one run's `loads` at every node: its thresholds reached and its bin. Safe to call from
// several threads at once on the same accumulators (the counts are added atomically; integers,
// so the order does not matter).
void count_run(GridAccumulators& acc, const double* loads);
// Adds every month's counts, histogram bins and loads that were not a number to `year`'s: the
// year's, whose runs were counted in their months alone.
void add_month_counts(GridAccumulators& year, const MonthAccumulators& months);
// The sum of the next block, in block order.
void add_block_sum(GridAccumulators& acc, const double* block_sum);
