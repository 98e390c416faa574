/*
 * Prints the sieved against the computed loads, either on standard output followed by the misfits
 * or as a CSV report with percentages. Both writers walk the same site-by-bin arrays in the same
 * order, and both check the stream at the end, not after each print.
 */
#include "output/grain_size_table.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"
#include "output/written_file.hpp"

Status write_grain_size_table(const GrainSizePairs& pairs, const MisfitParts& misfit) {
  const GrainSizeData& g = *pairs.data;
  printf("# point phi_from phi_to observed_kg_m2 computed_kg_m2\n");
  for (int32_t site = 0; site < g.sites; site++)
    for (int32_t k = 0; k < g.bins; k++) {
      // Bins of a site lie together: with 4 bins, site 2 and bin 1 are at 2 x 4 + 1 = 9.
      size_t at = (size_t)site * (size_t)g.bins + (size_t)k;
      // Points are stored from 0 and printed from 1; bin k lies between edges k and k + 1, so
      // edges holds bins + 1 values. 17 digits let a double be read back exactly.
      printf("%d %.17g %.17g %.17g %.17g\n", g.point[site] + 1, g.edges[k], g.edges[k + 1],
             pairs.observed[at], pairs.computed[at]);
    }
  printf("# misfit of the loads %.17g\n", misfit.loads);
  printf("# misfit of the grain sizes %.17g\n", misfit.grain_sizes);
  printf("# misfit %.17g\n", misfit.combined);
  // Flushing brings out a write error still hidden by buffering.
  if (fflush(stdout) != 0 || ferror(stdout))
    return refuse_standard_output("the grain-size table", errno);
  return STATUS_OK;
}

// A share in percent, or nothing where the whole is 0.
static void write_percent(FILE* out, double part, double whole) {
  // The comma is written in both cases, so the row keeps its column count.
  if (whole != 0.0) fprintf(out, ",%.17g", (part / whole) * 100.0);
  else fputc(',', out);
}

Status write_fit_classes_csv(const char* path, const GrainSizePairs& pairs, const PointSet& pts) {
  const GrainSizeData& g = *pairs.data;
  FILE* out = fopen(path, "w");
  if (out == nullptr) return refuse_file("write", "report", path, errno);
  fprintf(out, "point,phi_from,phi_to,observed_kg_m2,computed_kg_m2,observed_percent,"
          "computed_percent\n");
  for (int32_t site = 0; site < g.sites; site++) {
    const Point& p = pts.points[g.point[site]];
    for (int32_t k = 0; k < g.bins; k++) {
      size_t at = (size_t)site * (size_t)g.bins + (size_t)k;
      fprintf(out, "%d,%.17g,%.17g,%.17g,%.17g", g.point[site] + 1, g.edges[k], g.edges[k + 1],
              pairs.observed[at], pairs.computed[at]);
      fprintf(out, ",%.17g", g.percent[at]);  // as the sieve data gave it
      write_percent(out, pairs.computed[at], p.calculated_mass);
      fputc('\n', out);
    }
  }
  int err;
  // An error number of 0 would name no cause, so EIO stands in for it.
  if (close_written_file(out, &err) != STATUS_OK)
    return refuse_file("write", "report", path, err != 0 ? err : EIO);
  return STATUS_OK;
}
