// A map grid's values as a GDAL raster band: north-up rows, -9999 for what is not finite.
#pragma once

#include <gdal.h>

#include "core/records.hpp"
#include "core/status.hpp"

// The value a raster of a map holds where its grid's is not finite.
constexpr double MAP_NODATA = -9999.0;

// Writes `values` (node (i, j) in values[j x ncols + i], row 0 in the south) into `band`, of
// grid's size, its first row the northern one. Returns STATUS_FAILED, with nothing written (the
// writer names the file, with GDAL's message), when GDAL did not take every row.
Status write_grid_band(GDALRasterBandH band, const MapGrid& grid, const double* values);

// A raster in memory holding `values` on `grid`, with its geotransform and MAP_NODATA, for GDAL's
// algorithms; null when GDAL cannot make it. Closed with GDALClose.
GDALDatasetH grid_in_memory(const MapGrid& grid, const double* values);
