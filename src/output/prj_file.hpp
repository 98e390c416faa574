// The coordinate system of a grid file, in a ".prj" file beside it, as GIS programs look for it.
#pragma once

#include <string>

#include "core/status.hpp"

// The path of the ".prj" beside the grid file at `grid_path`, where GDAL looks for it: the file
// name from its last dot on replaced by ".prj", or ".prj" appended to a name without a dot.
std::string prj_path_beside(const char* grid_path);
// Writes `wkt` (one line) and a newline into the ".prj" beside `grid_path`. Returns
// STATUS_FAILED, with the message written, when the file cannot be written.
Status write_prj_beside(const char* grid_path, const char* wkt);
// Writes `wkt` (one line) and a newline into the ".prj" file at exactly `path`.
Status write_prj_file(const std::string& path, const char* wkt);
