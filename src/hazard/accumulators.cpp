/*
 * Tallies hazard loads into per-node counters, which make_accumulators must size first. Threads
 * can share count_run because it adds integers atomically; add_block_sum makes plain
 * floating-point additions, whose result depends on order, so its calls must come one at a time.
 * add_month_counts folds the months' counters into the year's and leaves its sums alone.
 */
#include "hazard/accumulators.hpp"

#include <atomic>
#include <cmath>

#include "core/alloc.hpp"

int32_t load_bin(double load) {
  // Written as a negation so that NaN, which fails the comparison, also gives -1.
  if (!(load >= HISTOGRAM_LEAST_LOAD)) return -1;
  if (load >= HISTOGRAM_TOP_LOAD) return HISTOGRAM_BINS - 1;
  // Twenty bins per decade: 0.002 is 20 times the least load, and 20 x log10(20) is about 26.02,
  // so bin 26.
  double b = floor(20.0 * log10(load / HISTOGRAM_LEAST_LOAD));
  // Rounding at the edges can give -0 or 180 for loads just inside the range.
  if (b < 0.0) return 0;
  if (b > HISTOGRAM_BINS - 2) return HISTOGRAM_BINS - 2;
  return (int32_t)b;
}

double bin_lower_edge(int32_t b) { return HISTOGRAM_LEAST_LOAD * pow(10.0, (double)b / 20.0); }

double accumulator_bytes(int64_t nodes, size_t thresholds) {
  return (double)nodes * ((double)thresholds * sizeof(uint32_t) +
                          HISTOGRAM_BINS * sizeof(uint32_t) + sizeof(double));
}

Status make_accumulators(GridAccumulators& acc, int64_t nodes,
                         const std::vector<double>& thresholds) {
  return within_memory([&] {
    acc.nodes = nodes;
    acc.thresholds = thresholds;
    // Fresh vectors are needed: the allocator's construct writes nothing, so a resize within kept
    // storage would leave old counts in place.
    acc.counts = ZeroedCounts();
    acc.histogram = ZeroedCounts();
    acc.counts.resize((size_t)nodes * thresholds.size());
    acc.histogram.resize((size_t)nodes * HISTOGRAM_BINS);
    acc.sum.assign((size_t)nodes, 0.0);
    acc.blocks_added = 0;
    acc.nan_loads = 0;
  });
}

void count_run(GridAccumulators& acc, const double* loads) {
  const size_t nodes = (size_t)acc.nodes, thresholds = acc.thresholds.size();
  uint64_t nans = 0;
  for (size_t n = 0; n < nodes; n++) {
    const double load = loads[n];
    if (std::isnan(load)) {
      nans++;
      continue;
    }
    // The first threshold not reached ends the loop: with 1, 10 and 100, a load of 50 raises two
    // counts.
    for (size_t t = 0; t < thresholds && load >= acc.thresholds[t]; t++)
      std::atomic_ref<uint32_t>(acc.counts[t * nodes + n]).fetch_add(1, std::memory_order_relaxed);
    int32_t b = load_bin(load);
    if (b >= 0)
      std::atomic_ref<uint32_t>(acc.histogram[n * HISTOGRAM_BINS + (size_t)b])
          .fetch_add(1, std::memory_order_relaxed);
  }
  if (nans > 0) std::atomic_ref<uint64_t>(acc.nan_loads).fetch_add(nans, std::memory_order_relaxed);
}

void add_block_sum(GridAccumulators& acc, const double* block_sum) {
  for (size_t n = 0; n < (size_t)acc.nodes; n++) acc.sum[n] += block_sum[n];
  acc.blocks_added++;
}

void add_month_counts(GridAccumulators& year, const MonthAccumulators& months) {
  for (const GridAccumulators& m : months.month) {
    if (m.nodes != year.nodes) continue;  // a month with no run has no accumulators
    // The year's size bounds the index into m, so both must have been sized with equally many
    // thresholds.
    for (size_t i = 0; i < year.counts.size(); i++) year.counts[i] += m.counts[i];
    for (size_t i = 0; i < year.histogram.size(); i++) year.histogram[i] += m.histogram[i];
    year.nan_loads += m.nan_loads;
  }
}
