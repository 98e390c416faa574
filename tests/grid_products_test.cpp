// Map products for GIS programs, xarray and Google Earth: the list of formats and its refusals,
// then a forward-like map and hazard-like maps written in every format at once and read back
// with GDAL, netCDF-C, ncdump, ogrinfo and xarray: the GeoTIFF against the .asc node by node,
// the netCDF's CF frame and values, the KMZ's layers, levels and polygons against the grid.
#include <gdal.h>
#include <netcdf.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/projection.hpp"
#include "output/grid_file.hpp"
#include "output/grid_products.hpp"
#include "output/hazard_files.hpp"
#include "output/map_checks.hpp"
#include "output/prj_file.hpp"
#include "support.hpp"

namespace {

// --- The list of formats ---------------------------------------------------------------------

struct ListCase {
  const char* list;
  uint32_t bits;        // when accepted
  const char* refusal;  // the reason in the line, or null: accepted
};

TEST(GridFormatList, EachNameAtMostOnceInAnyOrder) {
  const ListCase cases[] = {
      {"asc", GRID_ASC, nullptr},
      {"nc", GRID_NC, nullptr},
      {"kmz,tif", GRID_KMZ | GRID_TIF, nullptr},
      {"asc,tif,nc,kmz", GRID_ASC | GRID_TIF | GRID_NC | GRID_KMZ, nullptr},
      {"", 0, "an empty format name"},
      {"asc,", 0, "an empty format name"},
      {",tif", 0, "an empty format name"},
      {"asc,,nc", 0, "an empty format name"},
      {"TIF", 0, "'TIF' is not a grid format"},
      {"tiff", 0, "'tiff' is not a grid format"},
      {"asc, tif", 0, "' tif' is not a grid format"},
      {"asc,asc", 0, "'asc' given twice"},
      {"nc,tif,nc", 0, "'nc' given twice"},
  };
  for (const ListCase& c : cases) {
    GridFormatList got = parse_grid_formats(c.list);
    if (c.refusal == nullptr) {
      EXPECT_EQ(got.status, STATUS_OK) << c.list;
      EXPECT_EQ(got.formats.bits, c.bits) << c.list;
    } else {
      EXPECT_EQ(got.status, STATUS_FAILED) << c.list;
      EXPECT_EQ(got.refusal, std::string("vulmar: option '--grid-format': ") + c.refusal +
                                 "; give asc, tif, nc or kmz, comma-separated, each at most once.")
          << c.list;
    }
  }
}

// --- Fixtures ------------------------------------------------------------------------------

// A map around the example's vent in UTM zone 33N: 27 x 25 nodes, a wider than tall grid so
// that x and y cannot be swapped unseen.
constexpr double VENT_E = 496500, VENT_N = 4178500;
const MapGrid GRID = {490000.0, 4172000.0, 500.0, 0.0, 27, 25};

size_t nodes() { return (size_t)GRID.ncols * (size_t)GRID.nrows; }
double node_x(int32_t i) { return GRID.west + (double)i * GRID.spacing; }
double node_y(int32_t j) { return GRID.south + (double)j * GRID.spacing; }

// The run's coordinate system as start-up settles it from PROJECTION EPSG:32633.
CoordinateSystem utm33() {
  Configuration config;
  snprintf(config.projection.text, sizeof config.projection.text, "EPSG:32633");
  config.projection.length = 10;
  config.eruption.vent_easting = VENT_E;
  config.eruption.vent_northing = VENT_N;
  CoordinateSystem cs;
  FILE* log = tmpfile();
  EXPECT_EQ(settle_coordinate_system(config, log, cs), STATUS_OK);
  fclose(log);
  return cs;
}

// A deposit elongated east-west, up to 500 kg/m2 at the vent; one node not finite.
std::vector<double> deposit_map() {
  std::vector<double> v(nodes());
  for (int32_t j = 0; j < GRID.nrows; j++)
    for (int32_t i = 0; i < GRID.ncols; i++) {
      double dx = (node_x(i) - VENT_E) / 3000.0, dy = (node_y(j) - VENT_N) / 2000.0;
      v[(size_t)j * GRID.ncols + i] = 500.0 * exp(-(dx * dx + dy * dy) / 2.0);
    }
  v[(size_t)3 * GRID.ncols + 25] = NAN;
  return v;
}

const std::vector<double> THRESHOLDS = {1, 10, 100};
const std::vector<double> RADII = {6000, 3000, 3000};
const std::vector<double> HIGHEST = {1.0, 1.0, 0.3};  // the last never reaches 50 %

// Probabilities falling off from the vent, over a radius that shrinks as the threshold grows.
std::vector<double> exceedance_map(size_t t) {
  std::vector<double> v(nodes());
  for (int32_t j = 0; j < GRID.nrows; j++)
    for (int32_t i = 0; i < GRID.ncols; i++) {
      double r = hypot(node_x(i) - VENT_E, node_y(j) - VENT_N);
      v[(size_t)j * GRID.ncols + i] = HIGHEST[t] * std::min(1.0, std::max(0.0, 1.2 - r / RADII[t]));
    }
  return v;
}
const std::vector<double> PERCENTS = {10, 50, 90};

std::vector<double> quantile_map(size_t p) {
  std::vector<double> v = deposit_map();
  for (double& x : v) x = x / (double)(p + 1);
  return v;
}

HazardGridProducts hazard_products(const CoordinateSystem* cs) {
  HazardGridProducts p;
  p.grid = GRID;
  p.thresholds = THRESHOLDS;
  p.probabilities = PERCENTS;
  p.runs = 1000;
  p.exceedance = [](size_t t, double* out) {
    std::vector<double> v = exceedance_map(t);
    std::copy(v.begin(), v.end(), out);
  };
  p.quantile = [](size_t k, double* out) {
    std::vector<double> v = quantile_map(k);
    std::copy(v.begin(), v.end(), out);
  };
  p.mean = [](double* out) {
    std::vector<double> v = deposit_map();
    for (size_t k = 0; k < v.size(); k++) out[k] = v[k] / 3.0;
  };
  p.cs = cs;
  p.vent_easting = VENT_E;
  p.vent_northing = VENT_N;
  p.settings = {{"version", "0.2.0"}, {"runs", 1000}, {"model", {{"ALPHA", 3}, {"BETA", 2.5}}}};
  return p;
}

// An ESRI ASCII grid read back: the header's numbers and the values, row 0 in the south.
struct AsciiGrid {
  std::map<std::string, double> header;
  std::vector<double> values;
};

AsciiGrid read_ascii(const std::string& path) {
  AsciiGrid g;
  std::vector<std::string> lines = lines_of(read_file(path));
  for (int k = 0; k < 6; k++) {
    std::vector<std::string> f = split(lines[(size_t)k], ' ');
    g.header[f[0]] = strtod(f[1].c_str(), nullptr);
  }
  const int32_t ncols = (int32_t)g.header["ncols"], nrows = (int32_t)g.header["nrows"];
  g.values.resize((size_t)ncols * (size_t)nrows);
  for (int32_t r = 0; r < nrows; r++) {
    std::vector<std::string> f = split(lines[(size_t)(6 + r)], ' ');
    for (int32_t i = 0; i < ncols; i++)
      g.values[(size_t)(nrows - 1 - r) * ncols + i] = strtod(f[(size_t)i].c_str(), nullptr);
  }
  return g;
}

// The spatial reference of a WKT (a .prj's ESRI flavour included).
struct Srs {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  explicit Srs(const std::string& text) { EXPECT_EQ(OSRSetFromUserInput(srs, text.c_str()), OGRERR_NONE) << text; }
  ~Srs() { OSRDestroySpatialReference(srs); }
};

// What a command prints on standard output, and its status.
std::string command_output(const std::string& cmd, int* status) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// --- The GeoTIFF ------------------------------------------------------------------------------

// Expects the GeoTIFF at `path` to hold the .asc at `asc` node for node, in the system of the
// .prj beside it, its corner the .asc header's.
void expect_geotiff_is_the_ascii_grid(const std::string& path, const std::string& asc) {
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
  EXPECT_DOUBLE_EQ(gt[0], g.header["xllcenter"] - cell / 2);
  EXPECT_DOUBLE_EQ(gt[3], g.header["yllcenter"] + (nrows - 0.5) * cell);
  EXPECT_EQ(gt[1], cell);
  EXPECT_EQ(gt[5], -cell);
  EXPECT_EQ(gt[2], 0.0);
  EXPECT_EQ(gt[4], 0.0);
  Srs prj(read_file(prj_path_beside(asc.c_str())));
  OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
  ASSERT_NE(srs, nullptr);
  EXPECT_TRUE(OSRIsSame(srs, prj.srs));
  std::vector<double> values((size_t)ncols * nrows);
  ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, ncols, nrows, values.data(), ncols, nrows,
                         GDT_Float64, 0, 0),
            CE_None);
  for (int r = 0; r < nrows; r++)
    for (int i = 0; i < ncols; i++)
      ASSERT_EQ(values[(size_t)r * ncols + i], g.values[(size_t)(nrows - 1 - r) * ncols + i])
          << path << " row " << r << " column " << i;
  GDALClose(ds);
}

// --- netCDF ---------------------------------------------------------------------------------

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

// The dimension names of `var`, in order.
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

// Expects the frame of a map file: CF 1.8, x and y of the grid, the crs of EPSG:32633 as the
// .prj has it, lon and lat as PROJ turns the nodes, and `maps` naming the grid mapping.
void expect_cf_frame(int nc, const std::string& prj, const std::vector<std::string>& maps) {
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "Conventions"), "CF-1.8");
  std::vector<double> x((size_t)GRID.ncols), y((size_t)GRID.nrows);
  int xv = var_of(nc, "x"), yv = var_of(nc, "y");
  ASSERT_EQ(nc_get_var_double(nc, xv, x.data()), NC_NOERR);
  ASSERT_EQ(nc_get_var_double(nc, yv, y.data()), NC_NOERR);
  for (int32_t i = 0; i < GRID.ncols; i++) EXPECT_EQ(x[(size_t)i], node_x(i));
  for (int32_t j = 0; j < GRID.nrows; j++) EXPECT_EQ(y[(size_t)j], node_y(j));
  EXPECT_EQ(text_attribute(nc, xv, "standard_name"), "projection_x_coordinate");
  EXPECT_EQ(text_attribute(nc, yv, "standard_name"), "projection_y_coordinate");
  EXPECT_EQ(text_attribute(nc, xv, "units"), "m");
  EXPECT_EQ(text_attribute(nc, yv, "units"), "m");
  int crs = var_of(nc, "crs");
  EXPECT_EQ(text_attribute(nc, crs, "grid_mapping_name"), "transverse_mercator");
  double meridian = 0;
  EXPECT_EQ(nc_get_att_double(nc, crs, "longitude_of_central_meridian", &meridian), NC_NOERR);
  EXPECT_EQ(meridian, 15.0);
  Srs wkt(text_attribute(nc, crs, "crs_wkt")), from_prj(prj);
  EXPECT_TRUE(OSRIsSame(wkt.srs, from_prj.srs));
  int lon = var_of(nc, "lon"), lat = var_of(nc, "lat");
  EXPECT_EQ(dims_of(nc, lon), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(text_attribute(nc, lon, "units"), "degrees_east");
  EXPECT_EQ(text_attribute(nc, lat, "units"), "degrees_north");
  const size_t at[2] = {17, 4};  // (j, i)
  double got_lon, got_lat;
  nc_get_var1_double(nc, lon, at, &got_lon);
  nc_get_var1_double(nc, lat, at, &got_lat);
  LonLat want;
  ASSERT_EQ(lonlat_of("EPSG:32633", node_x(4), node_y(17), &want), STATUS_OK);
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

// The slab `index` of map variable `name` (or the whole of a 2-D one with index -1), row 0 in
// the south.
std::vector<double> nc_map(int nc, const char* name, int64_t index) {
  std::vector<double> v(nodes());
  int var = var_of(nc, name);
  const size_t start[3] = {(size_t)index, 0, 0}, count[3] = {1, (size_t)GRID.nrows, (size_t)GRID.ncols};
  const bool lead = index >= 0;
  EXPECT_EQ(nc_get_vara_double(nc, var, lead ? start : start + 1, lead ? count : count + 1, v.data()),
            NC_NOERR);
  return v;
}

// Expects `got` to be `want` at every node, -9999 where `want` is not finite.
void expect_map(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); k++)
    ASSERT_EQ(got[k], std::isfinite(want[k]) ? want[k] : -9999.0) << what << " node " << k;
}

// Expects GDAL's netCDF driver to place subdataset `var` of `path` as the grid lies, in the
// .prj's system, with `bands` bands.
void expect_gdal_reads_netcdf(const std::string& path, const char* var, int bands, const std::string& prj) {
  const std::string name = "NETCDF:\"" + path + "\":" + var;
  // GDAL would warn that a band's dimension (the thresholds) is neither time nor height.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH ds = GDALOpen(name.c_str(), GA_ReadOnly);
  CPLPopErrorHandler();
  ASSERT_NE(ds, nullptr) << name;
  EXPECT_EQ(GDALGetRasterXSize(ds), GRID.ncols);
  EXPECT_EQ(GDALGetRasterYSize(ds), GRID.nrows);
  EXPECT_EQ(GDALGetRasterCount(ds), bands);
  double gt[6];
  ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
  EXPECT_DOUBLE_EQ(gt[0], GRID.west - GRID.spacing / 2);
  EXPECT_DOUBLE_EQ(gt[3], GRID.south + (GRID.nrows - 0.5) * GRID.spacing);
  EXPECT_DOUBLE_EQ(gt[1], GRID.spacing);
  EXPECT_DOUBLE_EQ(gt[5], -GRID.spacing);
  Srs from_prj(prj);
  ASSERT_NE(GDALGetSpatialRef(ds), nullptr);
  EXPECT_TRUE(OSRIsSame(GDALGetSpatialRef(ds), from_prj.srs));
  GDALClose(ds);
}

// Expects ncdump to read the header of `path` and xarray to open it without one warning, with
// `check` (Python, `ds` the dataset) holding.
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
  std::string said = command_output("/usr/bin/python3 -c \"" + script + "\" 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "ok\n");
}

// --- KMZ ------------------------------------------------------------------------------------

// The layers of a KMZ as ogrinfo lists them, each with its features' names.
std::map<std::string, std::vector<std::string>> kmz_layers(const std::string& path) {
  int status;
  std::string listing = command_output("ogrinfo -ro -al '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << listing;
  std::map<std::string, std::vector<std::string>> layers;
  std::string layer;
  for (const std::string& line : lines_of(listing)) {
    if (line.rfind("Layer name: ", 0) == 0) layers[layer = line.substr(12)];
    if (line.rfind("  Name (String) = ", 0) == 0) layers[layer].push_back(line.substr(18));
  }
  return layers;
}

// The geometry of placemark `name` of layer `layer` in the KMZ, in longitude and latitude.
OGRGeometryH kmz_geometry(const std::string& path, const std::string& layer, const std::string& name) {
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  EXPECT_NE(ds, nullptr);
  if (ds == nullptr) return nullptr;
  OGRLayerH l = GDALDatasetGetLayerByName(ds, layer.c_str());
  OGRGeometryH found = nullptr;
  for (OGRFeatureH f; l != nullptr && (f = OGR_L_GetNextFeature(l)) != nullptr; OGR_F_Destroy(f))
    if (found == nullptr && name == OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "name")))
      found = OGR_G_Clone(OGR_F_GetGeometryRef(f));
  GDALClose(ds);
  return found;
}

// --- The forward map in every format -----------------------------------------------------------

TEST(ForwardGridProducts, EveryFormatHoldsTheAsciiGridsNodes) {
  TempDir dir;
  const CoordinateSystem cs = utm33();
  ASSERT_NE(cs.wkt_esri, nullptr);
  const std::vector<double> deposit = deposit_map();
  const std::string asc = dir.file("deposit.asc");
  // The .asc and .prj as the forward mode writes them.
  FILE* out;
  ASSERT_EQ(open_grid_file(asc.c_str(), &out), STATUS_OK);
  ASSERT_EQ(write_prj_beside(asc.c_str(), cs.wkt_esri), STATUS_OK);
  ASSERT_EQ(write_ascii_grid(out, asc.c_str(), GRID, deposit.data()), STATUS_OK);
  // Three classes, the aggregates apart.
  const double phi[3] = {-1.0, 1.0, 3.0};
  std::vector<double> classes(3 * nodes()), aggregates(nodes());
  for (size_t k = 0; k < classes.size(); k++) classes[k] = 0.25 * (double)(k % 997) + (double)(k / nodes());
  for (size_t k = 0; k < nodes(); k++) aggregates[k] = deposit[k] / 7.0;

  ForwardGridProducts p;
  const std::string file = asc;
  p.grid_file = file.c_str();
  p.grid = GRID;
  p.maps = {deposit.data(), 3, phi, classes.data(), aggregates.data()};
  p.cs = &cs;
  p.vent_easting = VENT_E;
  p.vent_northing = VENT_N;
  p.settings = {{"version", "0.2.0"}, {"configuration", {{"PLUME_MODEL", 2}, {"ALPHA", 3.5}}}};
  GridFormats all;
  all.bits = GRID_TIF | GRID_NC | GRID_KMZ;
  ASSERT_EQ(write_forward_grid_products(all, p), STATUS_OK);
  // Renamed into place, nothing beside them.
  EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"deposit.asc", "deposit.prj", "deposit.tif",
                                                        "deposit.nc", "deposit.kmz"}));

  expect_geotiff_is_the_ascii_grid(dir.file("deposit.tif"), asc);

  const std::string prj = read_file(dir.file("deposit.prj"));
  int nc;
  ASSERT_EQ(nc_open(dir.file("deposit.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  int format;
  nc_inq_format(nc, &format);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  expect_cf_frame(nc, prj, {"deposit", "class_load", "aggregates"});
  EXPECT_EQ(dims_of(nc, var_of(nc, "deposit")), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(dims_of(nc, var_of(nc, "class_load")), (std::vector<std::string>{"class", "y", "x"}));
  EXPECT_EQ(text_attribute(nc, var_of(nc, "deposit"), "units"), "kg m-2");
  expect_map(nc_map(nc, "deposit", -1), read_ascii(asc).values, "deposit");
  for (int64_t k = 0; k < 3; k++)
    expect_map(nc_map(nc, "class_load", k),
               std::vector<double>(classes.begin() + k * nodes(), classes.begin() + (k + 1) * nodes()),
               "class_load");
  expect_map(nc_map(nc, "aggregates", -1), aggregates, "aggregates");
  double got_phi[3];
  nc_get_var_double(nc, var_of(nc, "class"), got_phi);
  EXPECT_EQ(std::vector<double>(got_phi, got_phi + 3), std::vector<double>(phi, phi + 3));
  // The settings: text, whole numbers and reals, a section's members under its name.
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "version"), "0.2.0");
  long long model = 0;
  double alpha = 0;
  EXPECT_EQ(nc_get_att_longlong(nc, NC_GLOBAL, "configuration_PLUME_MODEL", &model), NC_NOERR);
  EXPECT_EQ(model, 2);
  EXPECT_EQ(nc_get_att_double(nc, NC_GLOBAL, "configuration_ALPHA", &alpha), NC_NOERR);
  EXPECT_EQ(alpha, 3.5);
  nc_close(nc);
  expect_gdal_reads_netcdf(dir.file("deposit.nc"), "deposit", 1, prj);
  expect_ncdump_and_xarray(dir.file("deposit.nc"),
                           "ds.deposit.dims == ('y', 'x') and ds.class_load.shape == (3, 25, 27) "
                           "and ds.deposit.attrs['grid_mapping'] == 'crs' and "
                           "float(ds.deposit.isnull().sum()) == 1");

  // Isomass regions of 0.1, 1, 10 and 100 kg/m2 (the map reaches 500), and the vent.
  std::map<std::string, std::vector<std::string>> layers = kmz_layers(dir.file("deposit.kmz"));
  EXPECT_EQ(layers["deposit"], (std::vector<std::string>{"0.1 kg/m2", "1 kg/m2", "10 kg/m2", "100 kg/m2"}));
  EXPECT_EQ(layers["vent"], (std::vector<std::string>{"vent"}));
  EXPECT_EQ(layers.size(), 2u);
}

// Only what was asked for is written: without classes the netCDF holds the deposit alone, and
// a faint deposit's KMZ only the isomass regions it reaches.
TEST(ForwardGridProducts, OnlyWhatWasAskedForAndReached) {
  TempDir dir;
  const CoordinateSystem cs = utm33();
  std::vector<double> deposit = deposit_map();
  for (double& v : deposit) v = v / 100.0;  // up to 5 kg/m2
  ForwardGridProducts p;
  const std::string file = dir.file("map");
  p.grid_file = file.c_str();
  p.grid = GRID;
  p.maps.deposit = deposit.data();
  p.cs = &cs;
  p.vent_easting = VENT_E;
  p.vent_northing = VENT_N;
  GridFormats asked;
  asked.bits = GRID_NC | GRID_KMZ;
  ASSERT_EQ(write_forward_grid_products(asked, p), STATUS_OK);
  EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"map.nc", "map.kmz"}));
  int id, var;
  ASSERT_EQ(nc_open(dir.file("map.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(id, "deposit", &var), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(id, "class_load", &var), NC_ENOTVAR);
  EXPECT_EQ(nc_inq_varid(id, "aggregates", &var), NC_ENOTVAR);
  nc_close(id);
  std::map<std::string, std::vector<std::string>> layers = kmz_layers(dir.file("map.kmz"));
  EXPECT_EQ(layers["deposit"], (std::vector<std::string>{"0.1 kg/m2", "1 kg/m2"}));
}

// --- The hazard's maps in every format ----------------------------------------------------------

TEST(HazardGridProducts, EveryFormatEveryMapOnce) {
  TempDir dir;
  const CoordinateSystem cs = utm33();
  HazardGridProducts p = hazard_products(&cs);
  GridFormats all;
  all.bits = GRID_ASC | GRID_TIF | GRID_NC | GRID_KMZ;
  std::vector<std::string> names;
  ASSERT_EQ(write_hazard_grid_products(all, p, renaming_place(dir.path), names), STATUS_OK);
  const std::vector<std::string> stems = {"exceedance_1", "exceedance_10", "exceedance_100",
                                          "quantile_10", "quantile_50", "quantile_90", "mean"};
  std::vector<std::string> want;
  std::set<std::string> files = {"hazard.nc", "hazard.kmz"};
  for (const std::string& s : stems) {
    want.push_back(s + ".asc");
    want.push_back(s + ".tif");
    for (const char* ext : {".asc", ".tif", ".prj"}) files.insert(s + ext);
  }
  want.push_back("hazard.nc");
  want.push_back("hazard.kmz");
  EXPECT_EQ(names, want);
  EXPECT_EQ(files_in(dir.path), files);
  for (const std::string& s : stems)
    expect_geotiff_is_the_ascii_grid(dir.file(s + ".tif"), dir.file(s + ".asc"));

  const std::string prj = read_file(dir.file("mean.prj"));
  int nc;
  ASSERT_EQ(nc_open(dir.file("hazard.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  expect_cf_frame(nc, prj, {"exceedance", "quantile", "mean"});
  EXPECT_EQ(dims_of(nc, var_of(nc, "exceedance")), (std::vector<std::string>{"threshold", "y", "x"}));
  EXPECT_EQ(dims_of(nc, var_of(nc, "quantile")), (std::vector<std::string>{"probability", "y", "x"}));
  EXPECT_EQ(dims_of(nc, var_of(nc, "mean")), (std::vector<std::string>{"y", "x"}));
  double t[3], q[3];
  nc_get_var_double(nc, var_of(nc, "threshold"), t);
  nc_get_var_double(nc, var_of(nc, "probability"), q);
  EXPECT_EQ(std::vector<double>(t, t + 3), THRESHOLDS);
  EXPECT_EQ(std::vector<double>(q, q + 3), PERCENTS);
  EXPECT_EQ(text_attribute(nc, var_of(nc, "threshold"), "units"), "kg m-2");
  EXPECT_EQ(text_attribute(nc, var_of(nc, "probability"), "units"), "percent");
  EXPECT_EQ(text_attribute(nc, var_of(nc, "exceedance"), "units"), "1");
  for (const char* v : {"threshold", "probability", "exceedance", "quantile", "mean"})
    EXPECT_NE(text_attribute(nc, var_of(nc, v), "long_name"), "(none)") << v;
  for (size_t k = 0; k < 3; k++)
    expect_map(nc_map(nc, "exceedance", (int64_t)k), read_ascii(dir.file(stems[k] + ".asc")).values,
               stems[k]);
  for (size_t k = 0; k < 3; k++)
    expect_map(nc_map(nc, "quantile", (int64_t)k), quantile_map(k), stems[3 + k]);
  expect_map(nc_map(nc, "mean", -1), read_ascii(dir.file("mean.asc")).values, "mean");
  long long runs = 0;
  EXPECT_EQ(nc_get_att_longlong(nc, NC_GLOBAL, "runs", &runs), NC_NOERR);
  EXPECT_EQ(runs, 1000);
  nc_close(nc);
  expect_gdal_reads_netcdf(dir.file("hazard.nc"), "exceedance", 3, prj);
  expect_ncdump_and_xarray(dir.file("hazard.nc"),
                           "list(ds.threshold.values) == [1.0, 10.0, 100.0] and "
                           "ds.exceedance.dims == ('threshold', 'y', 'x') and "
                           "ds['quantile'].sel(probability=50).shape == (25, 27) and "
                           "ds['mean'].dims == ('y', 'x')");

  // A layer per threshold with its 10, 50 and 90 % regions, those reached, and the vent.
  std::map<std::string, std::vector<std::string>> layers = kmz_layers(dir.file("hazard.kmz"));
  const std::vector<std::string> percents = {"10 %", "50 %", "90 %"};
  EXPECT_EQ(layers["P(load >= 1 kg/m2)"], percents);
  EXPECT_EQ(layers["P(load >= 10 kg/m2)"], percents);
  EXPECT_EQ(layers["P(load >= 100 kg/m2)"], std::vector<std::string>{"10 %"});
  EXPECT_EQ(layers["vent"], (std::vector<std::string>{"vent"}));
  EXPECT_EQ(layers.size(), 4u);
  int status;
  std::string members = command_output("unzip -Z1 '" + dir.file("hazard.kmz") + "'", &status);
  EXPECT_EQ(members, "doc.kml\n");

  // A point inside each 90 % region lies within one node of a node of at least 0.9.
  for (size_t k = 0; k < 2; k++) {
    OGRGeometryH region = kmz_geometry(dir.file("hazard.kmz"), "P(load >= " +
                                       product_number(THRESHOLDS[k]) + " kg/m2)", "90 %");
    ASSERT_NE(region, nullptr);
    OGRGeometryH inside = OGR_G_PointOnSurface(region);
    LonLat where = {OGR_G_GetX(inside, 0), OGR_G_GetY(inside, 0)};
    double x, y;
    ASSERT_EQ(project_lonlat("EPSG:32633", &where, 1, &x, &y), STATUS_OK);
    const std::vector<double> map = exceedance_map(k);
    const int32_t i = (int32_t)lround((x - GRID.west) / GRID.spacing);
    const int32_t j = (int32_t)lround((y - GRID.south) / GRID.spacing);
    double best = 0;
    for (int32_t dj = -1; dj <= 1; dj++)
      for (int32_t di = -1; di <= 1; di++)
        best = std::max(best, map[(size_t)(j + dj) * GRID.ncols + (i + di)]);
    EXPECT_GE(best, 0.9) << "threshold " << THRESHOLDS[k] << " at " << x << ", " << y;
    // And the region is where the map says: the vent's node (1.0) inside, a corner (0) outside.
    OGRGeometryH vent = OGR_G_CreateGeometry(wkbPoint), corner = OGR_G_CreateGeometry(wkbPoint);
    LonLat v, c;
    ASSERT_EQ(lonlat_of("EPSG:32633", VENT_E, VENT_N, &v), STATUS_OK);
    ASSERT_EQ(lonlat_of("EPSG:32633", GRID.west, GRID.south, &c), STATUS_OK);
    OGR_G_SetPoint_2D(vent, 0, v.longitude, v.latitude);
    OGR_G_SetPoint_2D(corner, 0, c.longitude, c.latitude);
    EXPECT_TRUE(OGR_G_Contains(region, vent));
    EXPECT_FALSE(OGR_G_Contains(region, corner));
    for (OGRGeometryH g : {region, inside, vent, corner}) OGR_G_DestroyGeometry(g);
  }
}

// The .asc and .prj the hazard's products take today, byte for byte, when asc alone is asked.
TEST(HazardGridProducts, AsciiAloneAreTodaysFiles) {
  TempDir mine, today;
  const CoordinateSystem cs = utm33();
  HazardGridProducts p = hazard_products(&cs);
  std::vector<std::string> names;
  ASSERT_EQ(write_hazard_grid_products(GridFormats{}, p, renaming_place(mine.path), names), STATUS_OK);

  ProductFiles files;
  files.dir = today.path;
  std::vector<std::string> want;
  std::vector<double> values(nodes());
  for (size_t t = 0; t < THRESHOLDS.size(); t++) {
    p.exceedance(t, values.data());
    want.push_back("exceedance_" + product_number(THRESHOLDS[t]) + ".asc");
    ASSERT_EQ(write_product_grid(files, want.back(), GRID, values.data(), cs.wkt_esri), STATUS_OK);
  }
  for (size_t k = 0; k < PERCENTS.size(); k++) {
    p.quantile(k, values.data());
    want.push_back("quantile_" + product_number(PERCENTS[k]) + ".asc");
    ASSERT_EQ(write_product_grid(files, want.back(), GRID, values.data(), cs.wkt_esri), STATUS_OK);
  }
  p.mean(values.data());
  want.push_back("mean.asc");
  ASSERT_EQ(write_product_grid(files, want.back(), GRID, values.data(), cs.wkt_esri), STATUS_OK);
  ASSERT_EQ(publish_products(files), STATUS_OK);

  EXPECT_EQ(names, want);
  EXPECT_EQ(files_in(mine.path), files_in(today.path));
  for (const std::string& name : files_in(today.path))
    EXPECT_EQ(read_file(mine.file(name)), read_file(today.file(name))) << name;
}

// --- Refusals and failures ----------------------------------------------------------------------

TEST(GridProductRefusals, OneLineAndNothingLeft) {
  TempDir dir;
  const CoordinateSystem known = utm33();
  const CoordinateSystem none;
  const std::vector<double> deposit = deposit_map();
  write_file(dir.file("plain"), "a file, not a directory\n");
  const std::string kmz_refusal =
      "vulmar: a KMZ map needs the grid's coordinate system: name it with PROJECTION in the "
      "configuration, or give the vent and points in longitude and latitude with LONLAT 1.\n";
  struct Case {
    const char* name;
    uint32_t formats;
    const CoordinateSystem* cs;
    std::string grid_file;
    std::string line_begins;  // the one line, or its beginning
  };
  const Case cases[] = {
      {"kmz_without_system", GRID_TIF | GRID_KMZ, &none, dir.file("deposit.asc"), kmz_refusal},
      {"tif_in_a_file", GRID_TIF, &known, dir.file("plain/deposit.asc"),
       "Cannot write map file=[" + dir.file("plain/deposit.part.tif") + "]:["},
      {"nc_in_a_file", GRID_NC, &known, dir.file("plain/deposit.asc"),
       "Cannot write map file=[" + dir.file("plain/deposit.part.nc") + "]:["},
      {"kmz_in_a_file", GRID_KMZ, &known, dir.file("plain/deposit.asc"),
       "Cannot write map file=[" + dir.file("plain/deposit.part.kmz") + "]:["},
  };
  for (const Case& c : cases) {
    ForwardGridProducts p;
    p.grid_file = c.grid_file.c_str();
    p.grid = GRID;
    p.maps.deposit = deposit.data();
    p.cs = c.cs;
    GridFormats formats;
    formats.bits = c.formats;
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_forward_grid_products(formats, p), STATUS_FAILED) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(err), 1) << c.name << ": " << err;
    EXPECT_EQ(err.substr(0, c.line_begins.size()), c.line_begins) << c.name;
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"plain"})) << c.name;
  }
  // The hazard's KMZ is refused before any map is written.
  HazardGridProducts h = hazard_products(&none);
  GridFormats asc_kmz;
  asc_kmz.bits = GRID_ASC | GRID_KMZ;
  std::vector<std::string> names;
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_hazard_grid_products(asc_kmz, h, renaming_place(dir.path), names), STATUS_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kmz_refusal);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"plain"}));
}

TEST(GridProductRefusals, LoadsPerClassUpTo4GiB) {
  MapGrid big = GRID;
  big.ncols = 8192;
  big.nrows = 8192;  // 2^26 nodes: 8 classes are exactly 4 GiB
  EXPECT_EQ(check_class_maps_size(8, big), STATUS_OK);
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_class_maps_size(9, big), STATUS_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vulmar: the loads of 9 classes at 67108864 nodes would take 4.50 GiB, more than 4 GiB: "
            "give a coarser --grid or leave --classes out of the netCDF map. Exiting.\n");
}

}  // namespace
