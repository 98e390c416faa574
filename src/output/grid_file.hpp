// A map grid as an ESRI ASCII grid file, which GDAL and QGIS read.
#pragma once

#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"

// Opens (creates or empties) the grid file at `path` into *out, before the grid is computed.
// Returns STATUS_FAILED, with the message written, when it cannot be opened.
Status open_grid_file(const char* path, FILE** out);
// Writes `loads` (node (i, j) in loads[j x ncols + i], row 0 in the south) to `out`, opened at
// `path`, and closes it: the six header lines, then the rows from north to south, every value
// "%.17g" and -9999 for a value that is not finite. Returns STATUS_FAILED, with the message
// written, when the file cannot be written.
Status write_ascii_grid(FILE* out, const char* path, const MapGrid& grid, const double* loads);
