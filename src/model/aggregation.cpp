/*
 * Hands the aggregates' row back to the classes that formed it, in proportion to their shares.
 */
#include "model/aggregation.hpp"

#include "model/setup.hpp"

void sieved_class_loads(const ModelSetup& s, const Point& p, double* sieved) {
  for (int32_t i = 0; i < s.classes; i++) {
    sieved[i] = p.class_mass[i];
    // With 10 in the aggregates' row, a share of 2 in a weight of 8 adds 2.5.
    if (s.aggregate_row >= 0 && s.aggregate_weight != 0.0 && s.aggregate_share[i] != 0.0)
      sieved[i] = sieved[i] + p.class_mass[s.aggregate_row] * (s.aggregate_share[i] / s.aggregate_weight);
  }
}

double aggregated_mass_fraction(const ModelSetup& s) {
  if (s.aggregate_row < 0) return 0.0;
  return s.aggregate_weight / s.class_weight_sum;
}
