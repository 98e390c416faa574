/*
 * Builds a netCDF-4 file of maps in two phases, with NcMapFile carrying the ids and the pending
 * coordinate values between them. begin_map_file creates the file and defines its grid, coordinate
 * system and global attributes; define_axis and define_map then add to it. end_definitions closes
 * that phase and writes the coordinates, after which put_map fills the maps and finish_map_file
 * closes the file. The inner helpers return netCDF's status, so that a chain of steps stops at the
 * first failure, and the public functions turn that status into a refusal through failed().
 */
#include "output/netcdf_grid.hpp"

#include <cpl_conv.h>
#include <gdal.h>
#include <netcdf.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"
#include "output/file_names.hpp"
#include "output/gdal_errors.hpp"

namespace {

// Stands for a node whose value is not finite: define_map declares it as each map's fill value and
// put_map stores it, so both must use this one constant.
constexpr double FILL = -9999.0;

Status failed(const NcMapFile& f, int status) {
  return refuse_file("write", "map", f.path.c_str(), nc_strerror(status));
}

// Puts a text attribute; returns netCDF's status.
int put_text(int ncid, int var, const char* name, const std::string& text) {
  // The length leaves out the terminating NUL, so an empty text becomes an attribute of length 0.
  return nc_put_att_text(ncid, var, name, text.size(), text.c_str());
}

// Puts the attributes of a variable that names what it holds; returns netCDF's status.
int describe(int ncid, int var, const char* standard_name, const char* long_name, const char* units) {
  // A null text leaves its attribute out: define_axis and define_map give no standard_name.
  int s = NC_NOERR;
  if (standard_name != nullptr) s = put_text(ncid, var, "standard_name", standard_name);
  if (s == NC_NOERR && long_name != nullptr) s = put_text(ncid, var, "long_name", long_name);
  if (s == NC_NOERR && units != nullptr) s = put_text(ncid, var, "units", units);
  return s;
}

// An attribute name netCDF takes: every character but letters, digits and "_" made "_".
std::string attribute_name(const std::string& key) {
  std::string name = key;
  // The cast matters: isalnum is undefined for a negative char, such as a byte of UTF-8 text. A
  // key "a-b.c" becomes "a_b_c".
  for (char& c : name)
    if (!isalnum((unsigned char)c) && c != '_') c = '_';
  return name;
}

// Puts each scalar of `settings` as a global attribute, a nested object's members named
// PREFIX_member, an array of numbers as an array, any other array as its JSON text.
int put_settings(int ncid, const std::string& prefix, const nlohmann::ordered_json& settings) {
  int s = NC_NOERR;
  // A null value matches no branch below and is left out without an error.
  for (auto it = settings.begin(); it != settings.end() && s == NC_NOERR; ++it) {
    const std::string name = attribute_name(prefix + it.key());
    const nlohmann::ordered_json& v = it.value();
    if (v.is_object()) {
      // The name so far becomes the prefix: {"a": {"b": {"c": 1}}} gives the attribute a_b_c.
      s = put_settings(ncid, name + "_", v);
    } else if (v.is_boolean()) {
      int b = v.get<bool>() ? 1 : 0;
      s = nc_put_att_int(ncid, NC_GLOBAL, name.c_str(), NC_INT, 1, &b);
    } else if (v.is_number_integer()) {
      long long n = v.get<long long>();
      s = nc_put_att_longlong(ncid, NC_GLOBAL, name.c_str(), NC_INT64, 1, &n);
    } else if (v.is_number()) {
      double d = v.get<double>();
      s = nc_put_att_double(ncid, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &d);
    } else if (v.is_string()) {
      s = put_text(ncid, NC_GLOBAL, name.c_str(), v.get<std::string>());
    } else if (v.is_array()) {
      // An empty array counts as text and is stored as "[]", and so does a mixed one: [1, "a"] is
      // stored as its JSON. Integers in an array of numbers are stored as doubles.
      bool numbers = !v.empty();
      for (const auto& e : v) numbers = numbers && e.is_number();
      std::vector<double> d;
      for (const auto& e : v)
        if (numbers) d.push_back(e.get<double>());
      s = numbers ? nc_put_att_double(ncid, NC_GLOBAL, name.c_str(), NC_DOUBLE, d.size(), d.data())
                  : put_text(ncid, NC_GLOBAL, name.c_str(), v.dump());
    }
  }
  return s;
}

// The variable of the probe file that holds the grid mapping: the one with grid_mapping_name,
// else one with crs_wkt; -1 when none has either.
int mapping_variable(int probe) {
  int count = 0;
  nc_inq_nvars(probe, &count);
  // The names are the outer loop, so a variable with grid_mapping_name wins even over an earlier
  // one that has only crs_wkt.
  for (const char* wanted : {"grid_mapping_name", "crs_wkt"})
    for (int v = 0; v < count; v++)
      if (nc_inq_att(probe, v, wanted, nullptr, nullptr) == NC_NOERR) return v;
  return -1;
}

// Copies the CF grid-mapping attributes GDAL gives `srs` onto f's "crs" variable: GDAL writes
// a small netCDF file of that system beside `f`, whose mapping variable's attributes are taken
// (its geotransform and name apart) and which is then removed (at crs_probe_path, where the
// caller watches it for a signal as it watches the map). Returns STATUS_FAILED, with nothing
// written, when it could not: the WKT then stands alone.
Status copy_gdal_grid_mapping(const NcMapFile& f, int crs_var) {
  const std::string probe_path = crs_probe_path(f.path);
  GdalErrors quiet;
  // Keeps GDAL from leaving an .aux.xml file beside the probe, which the remove below would not
  // take away. The setting is this thread's alone and is cleared once the datasets are closed.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  GDALDriverH mem = GDALGetDriverByName("MEM"), nc = GDALGetDriverByName("netCDF");
  // The raster's size and content do not matter: it exists to carry the coordinate system through
  // GDAL's netCDF driver.
  GDALDatasetH src = mem == nullptr ? nullptr : GDALCreate(mem, "", 2, 2, 1, GDT_Byte, nullptr);
  bool made = false;
  if (src != nullptr && nc != nullptr) {
    double gt[6] = {0.0, 1.0, 0.0, 2.0, 0.0, -1.0};
    GDALSetGeoTransform(src, gt);
    GDALSetSpatialRef(src, f.crs.srs);
    const char* const options[] = {"FORMAT=NC4", nullptr};
    GDALDatasetH out = GDALCreateCopy(nc, probe_path.c_str(), src, FALSE, (char**)options,
                                      nullptr, nullptr);
    made = out != nullptr;
    // Closing writes the probe out to disk, so it has to come before nc_open reads it.
    if (out != nullptr) GDALClose(out);
  }
  if (src != nullptr) GDALClose(src);
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  int probe = -1;
  // The order of the tests matters: the probe is opened only after GDAL made it without an error,
  // and `copied` being true here means that `probe` is open and must be closed below.
  bool copied = made && !quiet.failed() && nc_open(probe_path.c_str(), NC_NOWRITE, &probe) == NC_NOERR;
  if (copied) {
    int var = mapping_variable(probe), count = 0;
    copied = var >= 0 && nc_inq_varnatts(probe, var, &count) == NC_NOERR;
    for (int k = 0; copied && k < count; k++) {
      char name[NC_MAX_NAME + 1];
      copied = nc_inq_attname(probe, var, k, name) == NC_NOERR;
      // GeoTransform describes the 2 x 2 probe and not this grid, and long_name would overwrite
      // the one define_crs has put.
      if (copied && strcmp(name, "GeoTransform") != 0 && strcmp(name, "long_name") != 0)
        copied = nc_copy_att(probe, var, name, f.ncid, crs_var) == NC_NOERR;
    }
    nc_close(probe);
  }
  // Runs whether or not the copy worked, so that no probe stays beside the map.
  remove(probe_path.c_str());
  return copied ? STATUS_OK : STATUS_FAILED;
}

// The "crs" variable: GDAL's grid mapping of the system, and its WKT when GDAL gave none.
int define_crs(NcMapFile& f) {
  int var;
  // A scalar with no value written here: it serves to hold the attributes that the maps point to
  // by grid_mapping.
  int s = nc_def_var(f.ncid, "crs", NC_INT, 0, nullptr, &var);
  if (s == NC_NOERR) s = put_text(f.ncid, var, "long_name", "coordinate system of the maps");
  if (s != NC_NOERR) return s;
  (void)copy_gdal_grid_mapping(f, var);
  // Looks at the file itself and not at the copy's status, so the WKT is added both when the copy
  // failed and when GDAL's attributes lacked it.
  if (nc_inq_att(f.ncid, var, "crs_wkt", nullptr, nullptr) != NC_NOERR) {
    char* wkt = nullptr;
    if (OSRExportToWkt(f.crs.srs, &wkt) == OGRERR_NONE && wkt != nullptr) s = put_text(f.ncid, var, "crs_wkt", wkt);
    // OSRExportToWkt allocates the text with GDAL's allocator, so CPLFree must release it; null is
    // fine there.
    CPLFree(wkt);
  }
  // define_map reads this to decide on its grid_mapping attribute, so the system has to be defined
  // before the maps.
  f.has_crs = s == NC_NOERR;
  return s;
}

// The longitudes and latitudes of row j's nodes; false when PROJ cannot turn one of them.
bool lonlat_row(const ToLonLat& to, const MapGrid& g, int32_t j, double* lon, double* lat) {
  for (int32_t i = 0; i < g.ncols; i++) {
    // Filled with eastings and northings first, which turn() then replaces in place. Row 0 is the
    // southernmost: with south 1000 and spacing 250, row 2 lies at 1500.
    lon[i] = g.west + (double)i * g.spacing;
    lat[i] = g.south + (double)j * g.spacing;
  }
  return to.turn(g.ncols, lon, lat);
}

// Defines "lon" and "lat" over (y, x) when PROJ turns every node, keeping what it gave.
int define_lonlat(NcMapFile& f) {
  ToLonLat to(f.crs.srs);
  const size_t ncols = (size_t)f.grid.ncols;
  std::vector<double> lon(ncols * (size_t)f.grid.nrows), lat(lon.size());
  // Every node is turned before anything is defined, because netCDF cannot delete a variable
  // again. One node that fails leaves the file without lon and lat, which is no error.
  for (int32_t j = 0; j < f.grid.nrows; j++)
    if (!lonlat_row(to, f.grid, j, lon.data() + (size_t)j * ncols, lat.data() + (size_t)j * ncols))
      return NC_NOERR;  // none, then
  f.lon = std::move(lon);
  f.lat = std::move(lat);
  // The slowest dimension comes first, matching the array order j x ncols + i.
  const int dims[2] = {f.y_dim, f.x_dim};
  int s = nc_def_var(f.ncid, "lon", NC_DOUBLE, 2, dims, &f.lon_var);
  if (s == NC_NOERR) s = describe(f.ncid, f.lon_var, "longitude", "longitude", "degrees_east");
  if (s == NC_NOERR) s = nc_def_var(f.ncid, "lat", NC_DOUBLE, 2, dims, &f.lat_var);
  if (s == NC_NOERR) s = describe(f.ncid, f.lat_var, "latitude", "latitude", "degrees_north");
  return s;
}

// Defines the y and x axes, the node centres in metres.
int define_xy(NcMapFile& f) {
  int s = nc_def_dim(f.ncid, "y", (size_t)f.grid.nrows, &f.y_dim);
  if (s == NC_NOERR) s = nc_def_dim(f.ncid, "x", (size_t)f.grid.ncols, &f.x_dim);
  if (s == NC_NOERR) s = nc_def_var(f.ncid, "y", NC_DOUBLE, 1, &f.y_dim, &f.y_var);
  if (s == NC_NOERR) s = describe(f.ncid, f.y_var, "projection_y_coordinate", "northing of the node", "m");
  if (s == NC_NOERR) s = put_text(f.ncid, f.y_var, "axis", "Y");
  if (s == NC_NOERR) s = nc_def_var(f.ncid, "x", NC_DOUBLE, 1, &f.x_dim, &f.x_var);
  if (s == NC_NOERR) s = describe(f.ncid, f.x_var, "projection_x_coordinate", "easting of the node", "m");
  if (s == NC_NOERR) s = put_text(f.ncid, f.x_var, "axis", "X");
  return s;
}

}  // namespace

NcMapFile::~NcMapFile() {
  // The id is negative when creation failed or finish_map_file has closed the file, so nothing is
  // closed twice. The status is dropped here; finish_map_file is what reports a failed close.
  if (ncid >= 0) nc_close(ncid);
}

Status begin_map_file(const std::string& path, const MapGrid& grid, const CoordinateSystem& cs,
                      const char* title, const nlohmann::ordered_json& settings, NcMapFile& out) {
  ready_gdal();
  // Set before the first step that can fail, since failed() names the file by it.
  out.path = path;
  out.grid = grid;
  if (grid_crs_of(cs, path.c_str(), out.crs) != STATUS_OK) return STATUS_FAILED;
  // An existing file at `path` is replaced. The netCDF-4 format is needed for the compressed maps
  // and the 64-bit integer attributes.
  int s = nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &out.ncid);
  if (s != NC_NOERR) {
    out.ncid = -1;
    return failed(out, s);
  }
  s = define_xy(out);
  // Without a coordinate system the file has x and y alone, and the maps get neither grid_mapping
  // nor coordinates.
  if (s == NC_NOERR && out.crs.srs != nullptr) s = define_crs(out);
  if (s == NC_NOERR && out.crs.srs != nullptr) s = define_lonlat(out);
  if (s == NC_NOERR) s = put_text(out.ncid, NC_GLOBAL, "Conventions", "CF-1.8");
  if (s == NC_NOERR) s = put_text(out.ncid, NC_GLOBAL, "title", title);
  if (s == NC_NOERR) s = put_settings(out.ncid, "", settings);
  // After a failure the file stays open until `out` is destroyed.
  return s == NC_NOERR ? STATUS_OK : failed(out, s);
}

Status define_axis(NcMapFile& f, const char* name, const std::vector<double>& values,
                   const char* long_name, const char* units, int* dim) {
  int var;
  int s = nc_def_dim(f.ncid, name, values.size(), dim);
  // A variable named like its dimension is netCDF's coordinate variable, which gives readers the
  // values along that axis.
  if (s == NC_NOERR) s = nc_def_var(f.ncid, name, NC_DOUBLE, 1, dim, &var);
  if (s == NC_NOERR) s = describe(f.ncid, var, nullptr, long_name, units);
  if (s != NC_NOERR) return failed(f, s);
  // Kept for end_definitions, as values are written after the definitions are closed.
  f.axes.emplace_back(var, values);
  return STATUS_OK;
}

Status define_map(NcMapFile& f, const char* name, int lead, const char* long_name,
                  const char* units, int* var) {
  const int dims[3] = {lead, f.y_dim, f.x_dim};
  const int rank = lead >= 0 ? 3 : 2;
  // `lead` is the dimension id from define_axis, or negative for none: dims + 1 then skips the
  // first entry and leaves {y, x}.
  int s = nc_def_var(f.ncid, name, NC_DOUBLE, rank, lead >= 0 ? dims : dims + 1, var);
  if (s == NC_NOERR) s = nc_def_var_fill(f.ncid, *var, 0, &FILL);
  // Shuffle on, deflate on, level 4. Both this and the fill value must be set before any data is
  // written.
  if (s == NC_NOERR) s = nc_def_var_deflate(f.ncid, *var, 1, 1, 4);
  if (s == NC_NOERR) s = describe(f.ncid, *var, nullptr, long_name, units);
  if (s == NC_NOERR && f.has_crs) s = put_text(f.ncid, *var, "grid_mapping", "crs");
  if (s == NC_NOERR && f.lon_var >= 0) s = put_text(f.ncid, *var, "coordinates", "lat lon");
  return s == NC_NOERR ? STATUS_OK : failed(f, s);
}

Status end_definitions(NcMapFile& f) {
  const MapGrid& g = f.grid;
  // No axis or map may be defined through this file's functions after this; the values follow.
  int s = nc_enddef(f.ncid);
  std::vector<double> x((size_t)g.ncols), y((size_t)g.nrows);
  for (int32_t i = 0; i < g.ncols; i++) x[(size_t)i] = g.west + (double)i * g.spacing;
  for (int32_t j = 0; j < g.nrows; j++) y[(size_t)j] = g.south + (double)j * g.spacing;
  if (s == NC_NOERR) s = nc_put_var_double(f.ncid, f.x_var, x.data());
  if (s == NC_NOERR) s = nc_put_var_double(f.ncid, f.y_var, y.data());
  for (const auto& axis : f.axes)
    if (s == NC_NOERR) s = nc_put_var_double(f.ncid, axis.first, axis.second.data());
  if (s == NC_NOERR && f.lon_var >= 0) {
    for (int32_t j = 0; j < g.nrows && s == NC_NOERR; j++) {
      // One row at a time: for j = 5 and 200 columns, start is {5, 0} and count {1, 200}.
      const size_t start[2] = {(size_t)j, 0}, count[2] = {1, (size_t)g.ncols};
      const size_t row = (size_t)j * (size_t)g.ncols;
      s = nc_put_vara_double(f.ncid, f.lon_var, start, count, f.lon.data() + row);
      if (s == NC_NOERR) s = nc_put_vara_double(f.ncid, f.lat_var, start, count, f.lat.data() + row);
    }
  }
  // The swap gives the memory back, which clear() need not do: on 1000 x 2000 nodes the two arrays
  // hold 32 MB that would otherwise stay until the file goes.
  std::vector<double>().swap(f.lon);
  std::vector<double>().swap(f.lat);
  return s == NC_NOERR ? STATUS_OK : failed(f, s);
}

// `index` must agree with define_map's `lead`: 0 or more for a variable with a leading axis,
// negative for one without.
Status put_map(NcMapFile& f, int var, int64_t index, const double* values) {
  const MapGrid& g = f.grid;
  std::vector<double> row((size_t)g.ncols);
  const bool lead = index >= 0;
  int s = NC_NOERR;
  for (int32_t j = 0; j < g.nrows && s == NC_NOERR; j++) {
    const double* from = values + (size_t)j * (size_t)g.ncols;
    // NaN and both infinities become the fill value, in a row of its own, so the caller's array is
    // left as it is.
    for (int32_t i = 0; i < g.ncols; i++) row[(size_t)i] = std::isfinite(from[i]) ? from[i] : FILL;
    // With index 3, j 5 and 200 columns, start is {3, 5, 0} and count {1, 1, 200}. Without a
    // leading axis the first entries are skipped, so the cast of a negative index is not used.
    const size_t start[3] = {(size_t)index, (size_t)j, 0}, count[3] = {1, 1, (size_t)g.ncols};
    s = nc_put_vara_double(f.ncid, var, lead ? start : start + 1, lead ? count : count + 1, row.data());
  }
  return s == NC_NOERR ? STATUS_OK : failed(f, s);
}

Status finish_map_file(NcMapFile& f) {
  // Closing flushes what netCDF still buffers, so a full disk may show only here. The id is
  // dropped even when the close fails, so that the destructor does not try again.
  int s = nc_close(f.ncid);
  f.ncid = -1;
  return s == NC_NOERR ? STATUS_OK : failed(f, s);
}
