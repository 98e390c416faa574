// Reading a command's maps back, through GDAL, netCDF-C and their tools: what the tests of the
// map formats expect of them.
#pragma once

#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/records.hpp"

// An ESRI ASCII grid read back: the header's numbers and the values, row 0 in the south.
struct AsciiGrid {
  std::map<std::string, double> header;
  std::vector<double> values;
};
AsciiGrid read_ascii(const std::string& path);

// The spatial reference of a WKT (a .prj's ESRI flavour included).
struct Srs {
  OGRSpatialReferenceH srs;
  explicit Srs(const std::string& text);
  ~Srs();
  Srs(const Srs&) = delete;
  Srs& operator=(const Srs&) = delete;
};

// What a command prints on standard output, and its status.
std::string command_output(const std::string& cmd, int* status);
// The names of the files in `dir`.
std::set<std::string> files_in(const std::string& dir);

// --- GeoTIFF ----------------------------------------------------------------------------------

// Expects the GeoTIFF at `path` to hold the .asc at `asc` node for node, in the system of the
// .prj beside it, its corner the .asc header's.
void expect_geotiff_is_the_ascii_grid(const std::string& path, const std::string& asc);

// --- netCDF -----------------------------------------------------------------------------------

// A text attribute of `var` (NC_GLOBAL: of the file), or "(none)".
std::string text_attribute(int nc, int var, const char* name);
int var_of(int nc, const char* name);
// The dimension names of `var`, in order.
std::vector<std::string> dims_of(int nc, int var);
// Expects the frame of a map file on `grid`: CF 1.8, x and y of the grid, the crs of
// `projection` (AUTHORITY:CODE) as the .prj text `prj` has it, lon and lat as PROJ turns the
// nodes, and `maps` naming the grid mapping.
void expect_cf_frame(int nc, const MapGrid& grid, const char* projection, const std::string& prj,
                     const std::vector<std::string>& maps);
// The slab `index` of map variable `name` (or the whole of a 2-D one with index -1), row 0 in
// the south.
std::vector<double> nc_map(int nc, const MapGrid& grid, const char* name, int64_t index);
// Expects `got` to be `want` at every node, -9999 where `want` is not finite.
void expect_map(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what);
// Expects GDAL's netCDF driver to place subdataset `var` of `path` as `grid` lies, in the
// .prj's system, with `bands` bands.
void expect_gdal_reads_netcdf(const std::string& path, const MapGrid& grid, const char* var,
                              int bands, const std::string& prj);
// Expects ncdump to read the header of `path` and xarray to open it without one warning, with
// `check` (Python, `ds` the dataset) holding.
void expect_ncdump_and_xarray(const std::string& path, const std::string& check);

// --- KMZ --------------------------------------------------------------------------------------

// The layers of a KMZ as ogrinfo lists them, each with its features' names.
std::map<std::string, std::vector<std::string>> kmz_layers(const std::string& path);
// The geometry of placemark `name` of layer `layer` in the KMZ, in longitude and latitude.
OGRGeometryH kmz_geometry(const std::string& path, const std::string& layer, const std::string& name);
// Expects placemark `placemark` of `layer` in `kmz` to be where `map` (on `grid`, in the system
// `projection`) reaches `level`: a point inside it within one node of a node of at least
// `level`, the point `inside` (easting, northing) in it and `outside` not.
void expect_region_where_the_map_reaches(const std::string& kmz, const std::string& layer,
                                         const std::string& placemark, const char* projection,
                                         const MapGrid& grid, const std::vector<double>& map,
                                         double level, const double inside[2],
                                         const double outside[2]);
