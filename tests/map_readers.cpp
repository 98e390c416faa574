/*
 * Reads maps back from ASCII grids, GeoTIFF, netCDF and KMZ and checks them against a grid, a map
 * or a projection text. Maps in memory are flat row-major vectors with row 0 in the south, so rows
 * of north-up rasters are flipped before they are compared. Functions with an `nc` parameter work
 * on a netCDF file the caller has opened and leave it open; the others start from a path and open
 * it themselves. Failures go to the running test, but a failed ASSERT leaves only the function it
 * stands in, and the caller carries on.
 */
#include "map_readers.hpp"

#include <cpl_error.h>
#include <gdal.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "input/projection.hpp"
#include "output/prj_file.hpp"
#include "support.hpp"

namespace {
// GDAL's drivers, registered once for the test (the writers register them in their own module).
void gdal_ready() {
  // The comma operator gives the void call a value, so that it can initialize the static; C++ runs
  // that initializer on the first call only, and every GDAL user here may call this freely.
  static const bool registered = (GDALAllRegister(), true);
  (void)registered;
}
}  // namespace

// The handle is created empty and then filled from the text, so the destructor has one to free
// even when the text does not parse. That failure is recorded without ending the test.
Srs::Srs(const std::string& text) : srs(OSRNewSpatialReference(nullptr)) {
  EXPECT_EQ(OSRSetFromUserInput(srs, text.c_str()), OGRERR_NONE) << text;
}
Srs::~Srs() { OSRDestroySpatialReference(srs); }

// Relies on a fixed layout: six header lines of a key and a number with one space between, then
// one line per row from north to south.
AsciiGrid read_ascii(const std::string& path) {
  AsciiGrid g;
  std::vector<std::string> lines = lines_of(read_file(path));
  for (int k = 0; k < 6; k++) {
    std::vector<std::string> f = split(lines[(size_t)k], ' ');
    g.header[f[0]] = strtod(f[1].c_str(), nullptr);
  }
  // A key absent from the header reads as 0 through operator[], which leaves the grid without
  // values.
  const int32_t ncols = (int32_t)g.header["ncols"], nrows = (int32_t)g.header["nrows"];
  g.values.resize((size_t)ncols * (size_t)nrows);
  // The first line of values is the northernmost row and goes last: with 3 rows, r = 0 fills row 2
  // and r = 2 fills row 0.
  for (int32_t r = 0; r < nrows; r++) {
    std::vector<std::string> f = split(lines[(size_t)(6 + r)], ' ');
    for (int32_t i = 0; i < ncols; i++)
      g.values[(size_t)(nrows - 1 - r) * ncols + i] = strtod(f[(size_t)i].c_str(), nullptr);
  }
  return g;
}

// The command goes through the shell, so callers add 2>&1 when they want its errors too. `status`
// gets the wait status of pclose: 0 is a clean exit, and other values need WEXITSTATUS to give the
// exit code.
std::string command_output(const std::string& cmd, int* status) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Reads to the end of the output before pclose, since a command still writing to a closed pipe
  // would be killed. Appending by count keeps zero bytes.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

// Subdirectories are listed by name as well, but not entered.
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void expect_geotiff_is_the_ascii_grid(const std::string& path, const std::string& asc) {
  gdal_ready();
  AsciiGrid g = read_ascii(asc);
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr) << path;
  EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "GTiff");
  const int ncols = GDALGetRasterXSize(ds), nrows = GDALGetRasterYSize(ds);
  EXPECT_EQ(ncols, (int)g.header["ncols"]);
  EXPECT_EQ(nrows, (int)g.header["nrows"]);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  EXPECT_EQ(GDALGetRasterDataType(band), GDT_Float64);
  int has_nodata = 0;
  EXPECT_EQ(GDALGetRasterNoDataValue(band, &has_nodata), -9999.0);
  EXPECT_TRUE(has_nodata);
  const char* compression = GDALGetMetadataItem(ds, "COMPRESSION", "IMAGE_STRUCTURE");
  EXPECT_STREQ(compression, "DEFLATE");
  double gt[6];
  ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
  const double cell = g.header["cellsize"];
  // GDAL's origin is the outer corner of the northwest cell, while the header gives the centre of
  // the southwest one. With 3 rows of 10 m and yllcenter 100, the top centre is 120 and the edge
  // 125, which is 100 + 2.5 * 10.
  EXPECT_DOUBLE_EQ(gt[0], g.header["xllcenter"] - cell / 2);
  EXPECT_DOUBLE_EQ(gt[3], g.header["yllcenter"] + (nrows - 0.5) * cell);
  EXPECT_EQ(gt[1], cell);
  // Negative because raster rows run from north to south.
  EXPECT_EQ(gt[5], -cell);
  EXPECT_EQ(gt[2], 0.0);
  EXPECT_EQ(gt[4], 0.0);
  Srs prj(read_file(prj_path_beside(asc.c_str())));
  // This handle belongs to the dataset: it is not released here and must not be used after
  // GDALClose.
  OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
  ASSERT_NE(srs, nullptr);
  EXPECT_TRUE(OSRIsSame(srs, prj.srs));
  std::vector<double> values((size_t)ncols * nrows);
  ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, ncols, nrows, values.data(), ncols, nrows,
                         GDT_Float64, 0, 0),
            CE_None);
  // Raster row 0 is the north and row 0 of `g.values` the south, hence the flip. ASSERT stops at
  // the first differing node rather than reporting each one.
  for (int r = 0; r < nrows; r++)
    for (int i = 0; i < ncols; i++)
      ASSERT_EQ(values[(size_t)r * ncols + i], g.values[(size_t)(nrows - 1 - r) * ncols + i])
          << path << " row " << r << " column " << i;
  GDALClose(ds);
}

// The length is asked for first because netCDF text attributes need not end in a null character.
// "(none)" tells an absent attribute from an empty one.
std::string text_attribute(int nc, int var, const char* name) {
  size_t length = 0;
  if (nc_inq_attlen(nc, var, name, &length) != NC_NOERR) return "(none)";
  std::string text(length, '\0');
  nc_get_att_text(nc, var, name, text.data());
  return text;
}

int var_of(int nc, const char* name) {
  int var = -1;
  EXPECT_EQ(nc_inq_varid(nc, name, &var), NC_NOERR) << name;
  return var;
}

std::vector<std::string> dims_of(int nc, int var) {
  int count = 0, ids[NC_MAX_VAR_DIMS];
  nc_inq_varndims(nc, var, &count);
  nc_inq_vardimid(nc, var, ids);
  std::vector<std::string> names;
  for (int k = 0; k < count; k++) {
    char name[NC_MAX_NAME + 1];
    nc_inq_dimname(nc, ids[k], name);
    names.push_back(name);
  }
  return names;
}

void expect_cf_frame(int nc, const MapGrid& grid, const char* projection, const std::string& prj,
                     const std::vector<std::string>& maps) {
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "Conventions"), "CF-1.8");
  std::vector<double> x((size_t)grid.ncols), y((size_t)grid.nrows);
  int xv = var_of(nc, "x"), yv = var_of(nc, "y");
  ASSERT_EQ(nc_get_var_double(nc, xv, x.data()), NC_NOERR);
  ASSERT_EQ(nc_get_var_double(nc, yv, y.data()), NC_NOERR);
  // Equality is exact, so coordinates have to come from index times spacing; adding up the spacing
  // step by step could round differently.
  for (int32_t i = 0; i < grid.ncols; i++) EXPECT_EQ(x[(size_t)i], grid.west + (double)i * grid.spacing);
  for (int32_t j = 0; j < grid.nrows; j++) EXPECT_EQ(y[(size_t)j], grid.south + (double)j * grid.spacing);
  EXPECT_EQ(text_attribute(nc, xv, "standard_name"), "projection_x_coordinate");
  EXPECT_EQ(text_attribute(nc, yv, "standard_name"), "projection_y_coordinate");
  EXPECT_EQ(text_attribute(nc, xv, "units"), "m");
  EXPECT_EQ(text_attribute(nc, yv, "units"), "m");
  int crs = var_of(nc, "crs");
  EXPECT_EQ(text_attribute(nc, crs, "grid_mapping_name"), "transverse_mercator");
  double meridian = 0;
  EXPECT_EQ(nc_get_att_double(nc, crs, "longitude_of_central_meridian", &meridian), NC_NOERR);
  // Fixed whatever `projection` says, so this check suits only systems with their central meridian
  // at 15 degrees east.
  EXPECT_EQ(meridian, 15.0);
  // Compared as systems, not as text, because the two may be different flavours of WKT.
  Srs wkt(text_attribute(nc, crs, "crs_wkt")), from_prj(prj);
  EXPECT_TRUE(OSRIsSame(wkt.srs, from_prj.srs));
  int lon = var_of(nc, "lon"), lat = var_of(nc, "lat");
  EXPECT_EQ(dims_of(nc, lon), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(text_attribute(nc, lon, "units"), "degrees_east");
  EXPECT_EQ(text_attribute(nc, lat, "units"), "degrees_north");
  // An off-centre node, so that swapped axes or flipped rows show. On 21 x 21 nodes it is j = 14,
  // i = 3; a flip would read row 6 instead.
  const size_t at[2] = {(size_t)grid.nrows * 2 / 3, (size_t)grid.ncols / 6};  // (j, i)
  double got_lon, got_lat;
  nc_get_var1_double(nc, lon, at, &got_lon);
  nc_get_var1_double(nc, lat, at, &got_lat);
  LonLat want;
  ASSERT_EQ(lonlat_of(projection, grid.west + (double)at[1] * grid.spacing,
                      grid.south + (double)at[0] * grid.spacing, &want),
            STATUS_OK);
  // 1e-9 degrees is about a tenth of a millimetre on the ground.
  EXPECT_NEAR(got_lon, want.longitude, 1e-9);
  EXPECT_NEAR(got_lat, want.latitude, 1e-9);
  for (const std::string& name : maps) {
    int var = var_of(nc, name.c_str());
    EXPECT_EQ(text_attribute(nc, var, "grid_mapping"), "crs") << name;
    EXPECT_EQ(text_attribute(nc, var, "coordinates"), "lat lon") << name;
    double fill = 0;
    EXPECT_EQ(nc_get_att_double(nc, var, "_FillValue", &fill), NC_NOERR);
    EXPECT_EQ(fill, -9999.0) << name;
  }
}

std::vector<double> nc_map(int nc, const MapGrid& grid, const char* name, int64_t index) {
  std::vector<double> v((size_t)grid.ncols * (size_t)grid.nrows);
  int var = var_of(nc, name);
  const size_t start[3] = {(size_t)index, 0, 0}, count[3] = {1, (size_t)grid.nrows, (size_t)grid.ncols};
  // Without a leading dimension the pointers skip the first element, leaving start {0, 0} and
  // count {nrows, ncols}; the converted -1 in start[0] is then never read.
  const bool lead = index >= 0;
  EXPECT_EQ(nc_get_vara_double(nc, var, lead ? start : start + 1, lead ? count : count + 1, v.data()),
            NC_NOERR);
  return v;
}

void expect_map(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // Must come before the loop, which indexes `want` by the length of `got`.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); k++)
    ASSERT_EQ(got[k], std::isfinite(want[k]) ? want[k] : -9999.0) << what << " node " << k;
}

void expect_gdal_reads_netcdf(const std::string& path, const MapGrid& grid, const char* var, int bands,
                              const std::string& prj) {
  gdal_ready();
  const std::string name = "NETCDF:\"" + path + "\":" + var;
  // GDAL would warn that a band's dimension (the thresholds) is neither time nor height.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH ds = GDALOpen(name.c_str(), GA_ReadOnly);
  // Popped before the ASSERT, so that an early return cannot leave GDAL's errors silenced for
  // later tests.
  CPLPopErrorHandler();
  ASSERT_NE(ds, nullptr) << name;
  EXPECT_EQ(GDALGetRasterXSize(ds), grid.ncols);
  EXPECT_EQ(GDALGetRasterYSize(ds), grid.nrows);
  EXPECT_EQ(GDALGetRasterCount(ds), bands);
  double gt[6];
  ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
  // Nodes are cell centres, so the edge lies half a spacing out: west 527000 at 500 m gives
  // 526750.
  EXPECT_DOUBLE_EQ(gt[0], grid.west - grid.spacing / 2);
  EXPECT_DOUBLE_EQ(gt[3], grid.south + (grid.nrows - 0.5) * grid.spacing);
  EXPECT_DOUBLE_EQ(gt[1], grid.spacing);
  EXPECT_DOUBLE_EQ(gt[5], -grid.spacing);
  Srs from_prj(prj);
  ASSERT_NE(GDALGetSpatialRef(ds), nullptr);
  EXPECT_TRUE(OSRIsSame(GDALGetSpatialRef(ds), from_prj.srs));
  GDALClose(ds);
}

void expect_ncdump_and_xarray(const std::string& path, const std::string& check) {
  int status;
  std::string header = command_output("ncdump -h '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << header;
  EXPECT_NE(header.find(":Conventions = \"CF-1.8\""), std::string::npos) << header;
  // Every warning an error from the opening on (the modules' own imports may warn of how
  // Debian built them, which is no matter of the file's).
  const std::string script = "import warnings, netCDF4, xarray\n"
                             "warnings.simplefilter('error')\n"
                             "ds = xarray.open_dataset('" + path + "')\n"
                             "assert " + check + ", ds\n"
                             "print('ok')\n";
  // The script stands in double quotes for the shell, so `check` must hold no double quotes, and
  // the shell would still expand a dollar sign or backtick in it.
  std::string said = command_output("/usr/bin/python3 -c \"" + script + "\" 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  // Standard error is merged in, so anything printed besides ok fails here even when the status is
  // 0.
  EXPECT_EQ(said, "ok\n");
}

std::map<std::string, std::vector<std::string>> kmz_layers(const std::string& path) {
  int status;
  std::string listing = command_output("ogrinfo -ro -al '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << listing;
  std::map<std::string, std::vector<std::string>> layers;
  std::string layer;
  for (const std::string& line : lines_of(listing)) {
    // The assignment inside the index also creates the entry, so a layer without features appears
    // with an empty list. The name lines that follow go to this layer until the next one starts.
    if (line.rfind("Layer name: ", 0) == 0) layers[layer = line.substr(12)];
    if (line.rfind("  Name (String) = ", 0) == 0) layers[layer].push_back(line.substr(18));
  }
  return layers;
}

// The caller owns the geometry returned and must destroy it. It is null when the file does not
// open or the layer or name is not found.
OGRGeometryH kmz_geometry(const std::string& path, const std::string& layer, const std::string& name) {
  gdal_ready();
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  EXPECT_NE(ds, nullptr);
  if (ds == nullptr) return nullptr;
  OGRLayerH l = GDALDatasetGetLayerByName(ds, layer.c_str());
  OGRGeometryH found = nullptr;
  // Each feature is destroyed as the loop advances, and its geometry with it, which is why the
  // match is cloned. The first feature of that name wins.
  for (OGRFeatureH f; l != nullptr && (f = OGR_L_GetNextFeature(l)) != nullptr; OGR_F_Destroy(f))
    if (found == nullptr && name == OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "name")))
      found = OGR_G_Clone(OGR_F_GetGeometryRef(f));
  GDALClose(ds);
  return found;
}

void expect_region_where_the_map_reaches(const std::string& kmz, const std::string& layer,
                                         const std::string& placemark, const char* projection,
                                         const MapGrid& grid, const std::vector<double>& map,
                                         double level, const double inside[2],
                                         const double outside[2]) {
  OGRGeometryH region = kmz_geometry(kmz, layer, placemark);
  ASSERT_NE(region, nullptr) << layer << " " << placemark;
  // A centroid could fall outside a ring or crescent; this point is on the region itself.
  OGRGeometryH on = OGR_G_PointOnSurface(region);
  LonLat where = {OGR_G_GetX(on, 0), OGR_G_GetY(on, 0)};
  double x, y;
  ASSERT_EQ(project_lonlat(projection, &where, 1, &x, &y), STATUS_OK);
  const int32_t i = (int32_t)lround((x - grid.west) / grid.spacing);
  const int32_t j = (int32_t)lround((y - grid.south) / grid.spacing);
  // The region's edge runs between nodes, so the nearest node may be under the level while a
  // neighbour reaches it; hence the 3 x 3 search. NaN nodes never replace `best`, and if no
  // neighbour lies on the grid it stays at minus infinity and the check fails.
  double best = -INFINITY;
  for (int32_t dj = -1; dj <= 1; dj++)
    for (int32_t di = -1; di <= 1; di++)
      if (i + di >= 0 && i + di < grid.ncols && j + dj >= 0 && j + dj < grid.nrows)
        best = std::max(best, map[(size_t)(j + dj) * grid.ncols + (i + di)]);
  EXPECT_GE(best, level) << layer << " " << placemark << " at " << x << ", " << y;
  // And the region is where the map says: `inside` in it, `outside` not.
  OGRGeometryH in = OGR_G_CreateGeometry(wkbPoint), out = OGR_G_CreateGeometry(wkbPoint);
  LonLat a, b;
  ASSERT_EQ(lonlat_of(projection, inside[0], inside[1], &a), STATUS_OK);
  ASSERT_EQ(lonlat_of(projection, outside[0], outside[1], &b), STATUS_OK);
  // The region is in longitude and latitude, so the projected points are converted first, with
  // longitude as x.
  OGR_G_SetPoint_2D(in, 0, a.longitude, a.latitude);
  OGR_G_SetPoint_2D(out, 0, b.longitude, b.latitude);
  EXPECT_TRUE(OGR_G_Contains(region, in)) << layer << " " << placemark;
  EXPECT_FALSE(OGR_G_Contains(region, out)) << layer << " " << placemark;
  // All four are owned here, the region being the clone from kmz_geometry.
  for (OGRGeometryH g : {region, on, in, out}) OGR_G_DestroyGeometry(g);
}
