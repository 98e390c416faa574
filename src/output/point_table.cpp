#include "output/point_table.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

Status write_point_table(const PointSet& pts, int32_t classes, double misfit) {
  printf("# easting_m northing_m elevation_m observed_kg_m2 computed_kg_m2");
  for (int32_t k = 1; k <= classes; k++) printf(" class_%d", k);
  printf("\n");
  for (int32_t i = 0; i < pts.count; i++) {
    const Point& p = pts.points[i];
    printf("%.17g %.17g %.17g %.17g %.17g", p.easting, p.northing, p.elevation, p.observed_mass,
           p.calculated_mass);
    for (int32_t k = 0; k < classes; k++) printf(" %.17g", p.class_mass[k]);
    printf("\n");
  }
  if (pts.count > 0) printf("# misfit %.17g\n", misfit);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "Cannot write the point table to standard output:[%s]. Exiting.\n",
            strerror(errno));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}
