#include "model/grain_bins.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/alloc.hpp"
#include "core/refusals.hpp"

void class_phis(const Eruption& er, double* phis) {
  double class_width = (er.min_grainsize - er.max_grainsize) / (double)er.part_steps;
  double phi = er.max_grainsize;
  for (int32_t i = 0; i < er.part_steps; i++, phi = phi + class_width) phis[i] = phi;
}

namespace {

// Bin k's first class for classes of `phis` (increasing): the count of classes below edge k.
// Returns the edge within doubt of a class, or -1.
int32_t first_classes(const double* phis, int32_t classes, const GrainSizeData& g, int32_t* first,
                      int32_t* doubtful_class) {
  for (int32_t k = 0; k <= g.bins; k++) {
    int32_t below = 0;
    for (int32_t i = 0; i < classes; i++) {
      if (std::fabs(phis[i] - g.edges[k]) <= BIN_EDGE_DOUBT) {
        *doubtful_class = i;
        return k;
      }
      if (phis[i] < g.edges[k]) below++;
    }
    first[k] = below;
  }
  return -1;
}

// Whether `classes` classes from max_phi to min_phi fill every bin, none within doubt of an edge.
bool fills_every_bin(double max_phi, double min_phi, int32_t classes, const GrainSizeData& g) {
  Eruption er;
  er.max_grainsize = max_phi;
  er.min_grainsize = min_phi;
  er.part_steps = classes;
  double phis[MAX_PART_STEPS];
  std::vector<int32_t> first((size_t)g.bins + 1);
  int32_t doubtful;
  class_phis(er, phis);
  if (first_classes(phis, classes, g, first.data(), &doubtful) >= 0) return false;
  for (int32_t k = 0; k < g.bins; k++)
    if (first[k + 1] == first[k]) return false;
  return true;
}

// The least PART_STEPS that fills every bin, said as the configuration would say it: with the
// range widened to the edges when they reach beyond it (the sieve saw grains the model leaves
// out), else with the configured range; a range whose coarse end falls on an edge puts the first
// class on it, so half a phi and a whole phi further out are tried as well.
void say_what_fills(const Eruption& er, const GrainSizeData& g, char* text, size_t size) {
  const double coarse = std::fmin(er.max_grainsize, g.edges[0]);
  const double fine = std::fmax(er.min_grainsize, g.edges[g.bins]);
  const double out[][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& o : out) {
    const double max_phi = coarse - o[0], min_phi = fine + o[1];
    const bool configured = max_phi == er.max_grainsize && min_phi == er.min_grainsize;
    for (int32_t n = 1; n <= MAX_PART_STEPS; n++)
      if (fills_every_bin(max_phi, min_phi, n, g)) {
        snprintf(text, size, "PART_STEPS %d with MAX_GRAINSIZE %g and MIN_GRAINSIZE %g%s would "
                 "fill every bin", n, max_phi, min_phi, configured ? " as configured" : "");
        return;
      }
  }
  snprintf(text, size, "no PART_STEPS up to %d fills every bin from MAX_GRAINSIZE %g to "
           "MIN_GRAINSIZE %g: merge the narrowest bins", MAX_PART_STEPS, coarse, fine);
}

}  // namespace

Status bin_classes(const Eruption& er, const char* name, FILE* log, GrainSizeData& g) {
  const int32_t classes = er.part_steps;
  double phis[MAX_PART_STEPS];
  class_phis(er, phis);
  g.first_class = (int32_t*)vulmar_alloc(block_bytes((long long)g.bins + 1, sizeof(int32_t)));
  if (g.first_class == nullptr) return refuse_allocation(stderr, "the grain sizes' bins");
  int32_t doubtful = -1;
  int32_t edge = first_classes(phis, classes, g, g.first_class, &doubtful);
  if (edge >= 0)
    return refuse_grain_sizes(
        name, g.edges_line,
        "bin edge %d = %.17g lies within %g phi of class %d (%.17g phi), which then belongs to "
        "no one bin: put the edges between the classes, whose phi is MAX_GRAINSIZE %g plus "
        "(MIN_GRAINSIZE %g - MAX_GRAINSIZE) / PART_STEPS %d once per class",
        edge + 1, g.edges[edge], BIN_EDGE_DOUBT, doubtful + 1, phis[doubtful], er.max_grainsize,
        er.min_grainsize, classes);
  for (int32_t k = 0; k < g.bins; k++) {
    if (g.first_class[k + 1] > g.first_class[k]) continue;
    char fills[256];
    say_what_fills(er, g, fills, sizeof fills);
    return refuse_grain_sizes(name, g.edges_line,
                              "bin %d (%g to %g phi) holds none of the model's classes "
                              "(PART_STEPS %d from MAX_GRAINSIZE %g to MIN_GRAINSIZE %g); %s",
                              k + 1, g.edges[k], g.edges[k + 1], classes, er.max_grainsize,
                              er.min_grainsize, fills);
  }
  fprintf(log, "EXIT[get_grain_sizes]:Read %d bins at %d points.\n", g.bins, g.sites);
  for (int32_t k = 0; k < g.bins; k++)
    fprintf(log, "\tbin %d, %g to %g phi: classes %d to %d\n", k + 1, g.edges[k], g.edges[k + 1],
            g.first_class[k] + 1, g.first_class[k + 1]);
  return STATUS_OK;
}
