// The deposit at the points, as a table on standard output.
#pragma once

#include <cstdint>

#include "core/records.hpp"
#include "core/status.hpp"

// What the point table shows beyond each point's place and loads.
struct PointTableColumns {
  int32_t classes = 0;      // class_1 ... class_N, from the first class_mass values
  bool aggregates = false;  // one more column, `aggregates`, from class_mass[classes]
  bool misfit_line = true;  // the "# misfit" line after the points
};
// Writes the header, one line per point in order (easting, northing, elevation, observed and
// computed load, then the columns asked for), every value "%.17g", and, when there are points
// and `columns` asks for it, the misfit line. Points projected from longitude and latitude
// (pts.as_read set) give the longitude and latitude as read in place of easting and northing,
// and their metres x_m and y_m last. Returns STATUS_FAILED, with the message written, when
// standard output cannot take it.
Status write_point_table_with(const PointSet& pts, const PointTableColumns& columns,
                              double misfit);
