// A map grid as a GeoTIFF, through GDAL: what a GIS program opens directly.
#pragma once

#include <string>

#include "core/records.hpp"
#include "core/status.hpp"

// Writes `values` (node (i, j) in values[j x ncols + i], row 0 in the south) as a GeoTIFF at
// exactly `path`: one band of 64-bit reals, DEFLATE-compressed, rows from north to south,
// -9999 as NODATA and for every value that is not finite; the geotransform of
// grid_geotransform; the coordinate system `cs` names, when it names one. No file beside it.
// Returns STATUS_FAILED, with a line naming `path`, when it cannot be written.
Status write_geotiff_file(const std::string& path, const MapGrid& grid, const double* values,
                          const CoordinateSystem& cs);
