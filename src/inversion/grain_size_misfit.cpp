/*
 * Scores the computed deposit against sieve data, one term per pair of site and phi bin. For each
 * site the point's class loads are worked out once, then gathered into the bins and set against
 * the observed shares. The points must already hold loads computed with the same set-up.
 */
#include "inversion/grain_size_misfit.hpp"

#include <cmath>

#include "model/aggregation.hpp"
#include "model/grain_bins.hpp"

// One pair's observed load.
static double observed_in_bin(const Point& p, const GrainSizeData& g, int32_t site, int32_t k) {
  // The percentages are indexed by site, then bin: with 5 bins, site 2 and bin 3 read entry 2 x 5
  // + 3 = 13.
  return (p.observed_mass * g.percent[(size_t)site * (size_t)g.bins + (size_t)k]) / 100.0;
}

void grain_size_pairs(const ModelSetup& s, const Point* pts, const GrainSizeData& g,
                      double* observed, double* computed) {
  double by_class[MAX_PART_STEPS];
  for (int32_t site = 0; site < g.sites; site++) {
    const Point& p = pts[g.point[site]];
    sieved_class_loads(s, p, by_class);
    for (int32_t k = 0; k < g.bins; k++) {
      size_t at = (size_t)site * (size_t)g.bins + (size_t)k;
      observed[at] = observed_in_bin(p, g, site, k);
      computed[at] = bin_load(g, by_class, k);
    }
  }
}

double grain_size_term_sum(const MisfitKind& kind, double load_floor, const ModelSetup& s,
                           const Point* pts, const GrainSizeData& g) {
  double by_class[MAX_PART_STEPS];
  double sum = 0.0;
  for (int32_t site = 0; site < g.sites; site++) {
    const Point& p = pts[g.point[site]];
    sieved_class_loads(s, p, by_class);
    for (int32_t k = 0; k < g.bins; k++)
      sum = sum + kind.term(observed_in_bin(p, g, site, k), bin_load(g, by_class, k), load_floor);
  }
  return sum;
}

double grain_size_misfit(const MisfitKind& kind, double load_floor, const ModelSetup& s,
                         const Point* pts, const GrainSizeData& g) {
  // Both counts become doubles before the product, so it cannot overflow int32_t.
  return misfit_of_term_sum(grain_size_term_sum(kind, load_floor, s, pts, g),
                            (double)g.sites * (double)g.bins);
}
