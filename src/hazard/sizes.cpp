/*
 * Checks the memory a hazard needs and then allocates it. The two checks only estimate sizes and
 * refuse the command line; make_hazard_memory does the allocating and reports a failure on stderr.
 */
#include "hazard/sizes.hpp"

#include <cstdio>

#include "core/alloc.hpp"
#include "core/refusals.hpp"

Status check_accumulator_size(const MapGrid& grid, int64_t nodes, size_t thresholds, int months) {
  // One set of accumulators serves the year and one more each month, so 12 months take 13 times
  // the bytes. Working in double keeps a huge grid from overflowing the product.
  const double bytes = accumulator_bytes(nodes, thresholds) * (1.0 + months);
  if (bytes <= MAX_ACCUMULATOR_BYTES) return STATUS_OK;
  if (months == 0)
    return refuse_command_line("the hazard grid of %d x %d nodes and its histograms would take "
                               "%.2f GiB, more than 4 GiB: give a coarser --grid. Exiting.",
                               grid.ncols, grid.nrows, bytes / MAX_ACCUMULATOR_BYTES * 4.0);
  return refuse_command_line(
      "the hazard grid of %d x %d nodes and its histograms, for the year and %d months, would "
      "take %.2f GiB, more than 4 GiB: give a coarser --grid or fewer months. Exiting.",
      grid.ncols, grid.nrows, months, bytes / MAX_ACCUMULATOR_BYTES * 4.0);
}

Status check_point_load_count(int32_t points, int64_t runs) {
  // Multiplied as doubles, since the integer product could overflow before being compared.
  if (!((double)points * (double)runs > MAX_POINT_LOADS)) return STATUS_OK;
  return refuse_command_line("%d points x %lld runs is more than 100000000 loads to keep for "
                             "the hazard curves: give fewer points or runs. Exiting.",
                             points, (long long)runs);
}

Status make_hazard_memory(GridAccumulators& acc, int64_t nodes,
                          const std::vector<double>& thresholds, std::vector<double>& point_loads,
                          int32_t points, int64_t runs) {
  // No nodes means no map, so the accumulators are skipped. The && stops at the first failure, so
  // the loads are not attempted once the accumulators have failed.
  const bool allocated =
      (nodes == 0 || make_accumulators(acc, nodes, thresholds) == STATUS_OK) &&
      within_memory([&] { point_loads.resize((size_t)points * (size_t)runs); }) == STATUS_OK;
  if (allocated) return STATUS_OK;
  fprintf(stderr,
          "Cannot allocate the hazard's accumulators (%lld nodes, %d points x %lld runs). "
          "Exiting.\n",
          (long long)nodes, points, (long long)runs);
  return STATUS_FAILED;
}
