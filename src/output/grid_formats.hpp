// The file formats a map grid can be written in, as a command line lists them.
#pragma once

#include <cstdint>
#include "core/status.hpp"

// One format of a map grid.
enum GridFormat : uint32_t {
  GRID_ASC = 1,  // ESRI ASCII grid (".asc"), with its ".prj" when the coordinate system is known
  GRID_TIF = 2,  // GeoTIFF (".tif")
  GRID_NC = 4,   // netCDF-4 following the CF conventions (".nc"), every map of a run in one file
  GRID_KMZ = 8,  // contour polygons in zipped KML (".kmz"), for Google Earth
};

// A set of formats; by default the ESRI ASCII grid alone.
struct GridFormats {
  uint32_t bits = GRID_ASC;
  bool has(GridFormat f) const { return (bits & f) != 0; }
};

// The name of `f` as a list gives it ("asc", "tif", "nc", "kmz") and its file extension.
const char* grid_format_name(GridFormat f);
const char* grid_format_extension(GridFormat f);

// Reads a comma-separated list of format names ("asc,tif,nc,kmz"), each named at most once, given
// as the value of the option `option` ("grid-format"), into *out (left as it is when refused).
// Returns the refusal, unwritten, as an option's value reader does: an empty list or name, a
// name that is none of the four, a name given twice.
Refusal parse_grid_formats(const char* list, GridFormats* out,
                           const char* option = "grid-format");
