// The frame of a map file in netCDF-4 following the CF conventions (1.8): the x and y axes in
// metres, the grid mapping of the coordinate system with its WKT, the longitude and latitude of
// every node when PROJ can give them, the run's settings; the maps themselves are the caller's.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "output/grid_crs.hpp"

// A map file being written.
struct NcMapFile {
  std::string path;
  MapGrid grid = {};
  int ncid = -1;              // -1: not open
  int x_dim = -1, y_dim = -1;
  int x_var = -1, y_var = -1;
  bool has_crs = false;       // a "crs" grid-mapping variable
  int lon_var = -1, lat_var = -1;  // -1: PROJ cannot give every node's longitude and latitude
  std::vector<double> lon, lat;    // every node's, as PROJ gave them, until they are written
  GridCrs crs;
  std::vector<std::pair<int, std::vector<double>>> axes;  // written when definitions end
  NcMapFile() = default;
  ~NcMapFile();  // closes a file left open by a failure
  NcMapFile(const NcMapFile&) = delete;
  NcMapFile& operator=(const NcMapFile&) = delete;
};

// Creates the netCDF-4 file `path` for maps on `grid`: dimensions y and x, their coordinate
// variables (node centres, south to north and west to east), with `cs` a "crs" variable (the
// grid mapping GDAL gives the system, crs_wkt among it) and, when PROJ turns every node, 2-D
// "lon" and "lat"; global attributes Conventions, title and each scalar of `settings` (nested
// objects' members named section_member). Returns STATUS_FAILED, with a line naming `path`.
Status begin_map_file(const std::string& path, const MapGrid& grid, const CoordinateSystem& cs,
                      const char* title, const nlohmann::ordered_json& settings, NcMapFile& out);
// Defines a dimension `name` with a coordinate variable of `values`, into *dim.
Status define_axis(NcMapFile& f, const char* name, const std::vector<double>& values,
                   const char* long_name, const char* units, int* dim);
// Defines the map variable `name` over (lead, y, x), or (y, x) when `lead` is -1: 64-bit reals,
// -9999 as _FillValue, compressed, with its grid mapping and coordinates; into *var.
Status define_map(NcMapFile& f, const char* name, int lead, const char* long_name,
                  const char* units, int* var);
// Ends the definitions and writes the axes and the longitudes and latitudes.
Status end_definitions(NcMapFile& f);
// Writes one map (node (i, j) in values[j x ncols + i]; -9999 for a value that is not finite)
// into `var` at `index` of its leading dimension, or as the whole variable when `index` is -1.
Status put_map(NcMapFile& f, int var, int64_t index, const double* values);
// Closes the file; STATUS_FAILED, with the line, when what was written does not reach it.
Status finish_map_file(NcMapFile& f);
