/*
 * Prints the points' loads as one header line, a row per point and an optional misfit line,
 * checking the stream once at the end.
 */
#include "output/point_table.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"

Status write_point_table_with(const PointSet& pts, const PointTableColumns& columns,
                              double misfit) {
  const int32_t classes = columns.classes;
  // Points given in longitude and latitude: those first, as read, and the metres last.
  const bool lonlat = pts.as_read != nullptr;
  // Header and rows test the same conditions in the same order, so a column added to one needs its
  // match in the other.
  printf(lonlat ? "# longitude_deg latitude_deg" : "# easting_m northing_m");
  printf(" elevation_m observed_kg_m2 computed_kg_m2");
  for (int32_t k = 1; k <= classes; k++) printf(" class_%d", k);
  if (columns.aggregates) printf(" aggregates");
  if (lonlat) printf(" x_m y_m");
  printf("\n");
  for (int32_t i = 0; i < pts.count; i++) {
    const Point& p = pts.points[i];
    if (lonlat)
      printf("%.17g %.17g", pts.as_read[i].longitude, pts.as_read[i].latitude);
    else
      printf("%.17g %.17g", p.easting, p.northing);
    printf(" %.17g %.17g %.17g", p.elevation, p.observed_mass, p.calculated_mass);
    for (int32_t k = 0; k < classes; k++) printf(" %.17g", p.class_mass[k]);
    // The aggregates' load follows the classes' in class_mass: with 3 classes it is class_mass[3].
    if (columns.aggregates) printf(" %.17g", p.class_mass[classes]);
    if (lonlat) printf(" %.17g %.17g", p.easting, p.northing);
    printf("\n");
  }
  if (pts.count > 0 && columns.misfit_line) printf("# misfit %.17g\n", misfit);
  // A failed printf leaves the stream's error flag set, so this one check covers the whole table.
  if (fflush(stdout) != 0 || ferror(stdout))
    return refuse_standard_output("the point table", errno);
  return STATUS_OK;
}
