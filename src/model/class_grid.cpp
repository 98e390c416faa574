/*
 * Takes each grid row as a batch of points, has their per-class loads computed together, then
 * breaks up each node's aggregates and scatters the result over the output arrays.
 */
#include "model/class_grid.hpp"

#include <vector>

#include "model/aggregation.hpp"
#include "model/setup.hpp"

void sieved_class_grid(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                       const WindLevel* wind, DepositScratch& scratch, double* class_loads,
                       double* aggregates) {
  const size_t nodes = (size_t)grid.ncols * (size_t)grid.nrows;
  std::vector<Point> row((size_t)grid.ncols);
  double sieved[MAX_PART_STEPS];
  for (int32_t j = 0; j < grid.nrows; j++) {
    for (int32_t i = 0; i < grid.ncols; i++)
      row[(size_t)i] = Point{grid.west + (double)i * grid.spacing,
                             grid.south + (double)j * grid.spacing, grid.elevation, 0.0, 0.0, {}};
    deposit_at_points(s, er, row.data(), grid.ncols, wind, scratch);
    for (int32_t i = 0; i < grid.ncols; i++) {
      const size_t node = (size_t)j * (size_t)grid.ncols + (size_t)i;
      sieved_class_loads(s, row[(size_t)i], sieved);
      // Each class fills its own plane: with 3 columns and 2 rows, class 1 at node (2, 1) goes to
      // 1 x 6 + 5 = 11.
      for (int32_t k = 0; k < s.classes; k++) class_loads[(size_t)k * nodes + node] = sieved[k];
      if (aggregates != nullptr && s.aggregate_row >= 0)
        aggregates[node] = row[(size_t)i].class_mass[s.aggregate_row];
    }
  }
}
