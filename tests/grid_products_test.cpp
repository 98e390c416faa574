// Map products for GIS programs, xarray and Google Earth: the list of formats and its refusals,
// then a forward-like map and hazard-like maps written in every format at once and read back
// with GDAL, netCDF-C, ncdump, ogrinfo and xarray: the GeoTIFF against the .asc node by node,
// the netCDF's CF frame and values, the KMZ's layers, levels and polygons against the grid.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "map_readers.hpp"
#include "support.hpp"

namespace {

// --- The list of formats ---------------------------------------------------------------------

struct ListCase {
  const char* list;
  uint32_t bits;        // when accepted
  const char* refusal;  // the reason in the line, or null: accepted
};

// A name must match exactly: upper case, a longer spelling and a leading blank are refused, so the
// list is not trimmed. The repeat in "nc,tif,nc" shows that a second use is found even when the
// two are not neighbours.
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
    // Fresh for each case, so no bits carry over from the list before. After a refusal the bits
    // are not looked at.
    GridFormats formats;
    const Refusal got = parse_grid_formats(c.list, &formats);
    if (c.refusal == nullptr) {
      EXPECT_EQ(got.status, STATUS_OK) << c.list;
      EXPECT_EQ(formats.bits, c.bits) << c.list;
    } else {
      EXPECT_EQ(got.status, STATUS_FAILED) << c.list;
      // The whole line is compared, newline included, so the table holds only the middle part. A
      // change to the option's name or to the closing advice has to be made here too.
      EXPECT_EQ(got.line,
                std::string("vulmar: option '--grid-format': ") + c.refusal +
                    "; give asc, tif, nc or kmz, comma-separated, each at most once.\n")
          << c.list;
    }
  }
}

// --- Fixtures ------------------------------------------------------------------------------

// A map around the example's vent in UTM zone 33N: 27 x 25 nodes, a wider than tall grid so
// that x and y cannot be swapped unseen.
constexpr double VENT_E = 496500, VENT_N = 4178500;
// The nodes run from 490000 to 503000 east and from 4172000 to 4184000 north. The vent falls
// exactly on node i = 13, j = 13, since (496500 - 490000) / 500 = 13 and (4178500 - 4172000) / 500
// = 13, so the maps below take their peak value at a node.
const MapGrid GRID = {490000.0, 4172000.0, 500.0, 0.0, 27, 25};

// 27 * 25 = 675 values. Both factors are widened before the product, so it is not formed in 32
// bits.
size_t nodes() { return (size_t)GRID.ncols * (size_t)GRID.nrows; }
double node_x(int32_t i) { return GRID.west + (double)i * GRID.spacing; }
// Row 0 is the southernmost, and arrays are stored row by row going north. The ASCII grid's text
// begins with the northernmost row instead, so its order is the reverse of the one in memory.
double node_y(int32_t j) { return GRID.south + (double)j * GRID.spacing; }

// The run's coordinate system as start-up settles it from PROJECTION EPSG:32633.
CoordinateSystem utm33() {
  // Only the projection's text and the vent are set; the other settings keep their defaults.
  Configuration config;
  snprintf(config.projection.text, sizeof config.projection.text, "EPSG:32633");
  // The text's length is kept beside it and has to follow it: "EPSG:32633" is 10 characters.
  config.projection.length = 10;
  config.eruption.vent_easting = VENT_E;
  config.eruption.vent_northing = VENT_N;
  CoordinateSystem cs;
  // What start-up logs goes to a temporary file that disappears when it is closed, so it does not
  // mix with the test's output.
  FILE* log = tmpfile();
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. After a failure the system is still returned, so a caller that needs its
  // text has to check it.
  EXPECT_EQ(settle_coordinate_system(config, log, cs), STATUS_OK);
  fclose(log);
  return cs;
}

// A deposit elongated east-west, up to 500 kg/m2 at the vent; one node not finite.
std::vector<double> deposit_map() {
  // A Gaussian with standard deviations of 3000 m in x and 2000 m in y. The highest value is 500
  // at the vent's node; the lowest is about 0.24 at the southern corners, where the exponent is
  // -(4.69 + 10.56) / 2 = -7.63. So the whole grid lies above 0.1 kg/m2, which the isomass levels
  // expected below depend on.
  std::vector<double> v(nodes());
  for (int32_t j = 0; j < GRID.nrows; j++)
    for (int32_t i = 0; i < GRID.ncols; i++) {
      double dx = (node_x(i) - VENT_E) / 3000.0, dy = (node_y(j) - VENT_N) / 2000.0;
      v[(size_t)j * GRID.ncols + i] = 500.0 * exp(-(dx * dx + dy * dy) / 2.0);
    }
  // Column 25 of row 3, index 3 * 27 + 25 = 106. With only 25 rows there is no row 25, so a reader
  // that swaps the axes cannot find this node at the mirrored place.
  v[(size_t)3 * GRID.ncols + 25] = NAN;
  return v;
}

// The next two arrays go with this one index by index: RADII[t] and HIGHEST[t] shape the map of
// THRESHOLDS[t]. A threshold added here needs an entry in both, and the file names, layers and
// array sizes expected below change with it.
const std::vector<double> THRESHOLDS = {1, 10, 100};
const std::vector<double> RADII = {6000, 3000, 3000};
const std::vector<double> HIGHEST = {1.0, 1.0, 0.3};  // the last never reaches 50 %

// Probabilities falling off from the vent, over a radius that shrinks as the threshold grows.
std::vector<double> exceedance_map(size_t t) {
  // The value is HIGHEST[t] out to 0.2 radii, then falls linearly to 0 at 1.2 radii. For t = 0
  // that is 1.0 up to 1200 m, 0.9 at 1800 m and 0 from 7200 m, so the grid's south-west corner,
  // 9192 m from the vent, holds exactly 0.
  std::vector<double> v(nodes());
  for (int32_t j = 0; j < GRID.nrows; j++)
    for (int32_t i = 0; i < GRID.ncols; i++) {
      double r = hypot(node_x(i) - VENT_E, node_y(j) - VENT_N);
      v[(size_t)j * GRID.ncols + i] = HIGHEST[t] * std::min(1.0, std::max(0.0, 1.2 - r / RADII[t]));
    }
  return v;
}
// In percent, not fractions: these numbers go into the file names, such as quantile_10, and into
// the netCDF coordinate.
const std::vector<double> PERCENTS = {10, 50, 90};

// The deposit divided by 1, 2 and 3 for p = 0, 1 and 2, so the three maps differ at each finite
// node. The node that is not finite stays so in all of them.
std::vector<double> quantile_map(size_t p) {
  std::vector<double> v = deposit_map();
  for (double& x : v) x = x / (double)(p + 1);
  return v;
}

// The maps are given as callbacks, which fill a buffer the caller provides with room for nodes()
// values. The coordinate system is kept as a pointer, so it has to outlive the returned products.
HazardGridProducts hazard_products(const CoordinateSystem* cs) {
  HazardGridProducts p;
  p.grid = GRID;
  p.thresholds = THRESHOLDS;
  p.probabilities = PERCENTS;
  p.runs = 1000;
  // The argument is the index into the thresholds, not the threshold itself; the quantiles below
  // work the same way with the percents.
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

// --- The forward map in every format -----------------------------------------------------------

TEST(ForwardGridProducts, EveryFormatHoldsTheAsciiGridsNodes) {
  TempDir dir;
  const CoordinateSystem cs = utm33();
  // The .prj is written from this text, so the test stops here if the system was not settled.
  ASSERT_NE(cs.wkt_esri, nullptr);
  const std::vector<double> deposit = deposit_map();
  const std::string asc = dir.file("deposit.asc");
  // The .asc and .prj as the forward mode writes them.
  FILE* out;
  ASSERT_EQ(open_grid_file(asc.c_str(), &out), STATUS_OK);
  ASSERT_EQ(write_prj_beside(asc.c_str(), cs.wkt_esri), STATUS_OK);
  // The stream opened above is handed over here; the test does not close it itself, and reads the
  // file back by name later.
  ASSERT_EQ(write_ascii_grid(out, asc.c_str(), GRID, deposit.data()), STATUS_OK);
  // Three classes, the aggregates apart.
  const double phi[3] = {-1.0, 1.0, 3.0};
  std::vector<double> classes(3 * nodes()), aggregates(nodes());
  // Class after class, each a full map of 675 nodes. As 997 is not a multiple of 675, the pattern
  // does not repeat from one class to the next: node 0 holds 0 in class 0, 0.25 * 675 + 1 = 169.75
  // in class 1 and 0.25 * 353 + 2 = 90.25 in class 2. Classes written in the wrong order would
  // show.
  for (size_t k = 0; k < classes.size(); k++) classes[k] = 0.25 * (double)(k % 997) + (double)(k / nodes());
  for (size_t k = 0; k < nodes(); k++) aggregates[k] = deposit[k] / 7.0;

  ForwardGridProducts p;
  // The products hold a bare pointer to the name, so this string has to live until they are
  // written.
  const std::string file = asc;
  // The name carries .asc, and the products replace that ending with their own: deposit.asc gives
  // deposit.tif, deposit.nc and deposit.kmz.
  p.grid_file = file.c_str();
  p.grid = GRID;
  // Pointers into the vectors above, which must neither be resized nor go away before the write.
  p.maps = {deposit.data(), 3, phi, classes.data(), aggregates.data()};
  p.cs = &cs;
  p.vent_easting = VENT_E;
  p.vent_northing = VENT_N;
  p.settings = {{"version", "0.2.0"}, {"configuration", {{"PLUME_MODEL", 2}, {"ALPHA", 3.5}}}};
  GridFormats all;
  // The ASCII bit is left out, since the test has already written that file above.
  all.bits = GRID_TIF | GRID_NC | GRID_KMZ;
  ASSERT_EQ(write_forward_grid_products(all, p), STATUS_OK);
  // Renamed into place, nothing beside them.
  EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"deposit.asc", "deposit.prj", "deposit.tif",
                                                        "deposit.nc", "deposit.kmz"}));

  // The text holds 17 significant digits, enough to give back each double exactly, so the ASCII
  // grid can serve as the reference for the other formats.
  expect_geotiff_is_the_ascii_grid(dir.file("deposit.tif"), asc);

  const std::string prj = read_file(dir.file("deposit.prj"));
  int nc;
  ASSERT_EQ(nc_open(dir.file("deposit.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  int format;
  nc_inq_format(nc, &format);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  expect_cf_frame(nc, GRID, "EPSG:32633", prj, {"deposit", "class_load", "aggregates"});
  EXPECT_EQ(dims_of(nc, var_of(nc, "deposit")), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(dims_of(nc, var_of(nc, "class_load")), (std::vector<std::string>{"class", "y", "x"}));
  EXPECT_EQ(text_attribute(nc, var_of(nc, "deposit"), "units"), "kg m-2");
  // The -1 is for a variable without a leading dimension; for class_load the same argument picks
  // the class.
  expect_map(nc_map(nc, GRID, "deposit", -1), read_ascii(asc).values, "deposit");
  for (int64_t k = 0; k < 3; k++)
    expect_map(nc_map(nc, GRID, "class_load", k),
               std::vector<double>(classes.begin() + k * nodes(), classes.begin() + (k + 1) * nodes()),
               "class_load");
  expect_map(nc_map(nc, GRID, "aggregates", -1), aggregates, "aggregates");
  double got_phi[3];
  nc_get_var_double(nc, var_of(nc, "class"), got_phi);
  // The class coordinate has to keep the order in which the classes were given, or the maps
  // compared above would carry the wrong phi.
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
  expect_gdal_reads_netcdf(dir.file("deposit.nc"), GRID, "deposit", 1, prj);
  // The shape is classes, rows, columns. The single null is the node set to NAN in deposit_map,
  // which xarray must see as missing and not as a number.
  expect_ncdump_and_xarray(dir.file("deposit.nc"),
                           "ds.deposit.dims == ('y', 'x') and ds.class_load.shape == (3, 25, 27) "
                           "and ds.deposit.attrs['grid_mapping'] == 'crs' and "
                           "float(ds.deposit.isnull().sum()) == 1");

  // Isomass regions of 0.1, 1, 10 and 100 kg/m2 (the map reaches 500), and the vent.
  std::map<std::string, std::vector<std::string>> layers = kmz_layers(dir.file("deposit.kmz"));
  // The 0.1 region is expected although no node lies below that level: the lowest finite value is
  // about 0.24.
  EXPECT_EQ(layers["deposit"], (std::vector<std::string>{"0.1 kg/m2", "1 kg/m2", "10 kg/m2", "100 kg/m2"}));
  EXPECT_EQ(layers["vent"], (std::vector<std::string>{"vent"}));
  // The deposit and the vent only: the classes and the aggregates go into the netCDF but get no
  // layer here.
  EXPECT_EQ(layers.size(), 2u);
}

// Only what was asked for is written: without classes the netCDF holds the deposit alone, and
// a faint deposit's KMZ only the isomass regions it reaches.
TEST(ForwardGridProducts, OnlyWhatWasAskedForAndReached) {
  TempDir dir;
  const CoordinateSystem cs = utm33();
  std::vector<double> deposit = deposit_map();
  // The peak falls from 500 to 5, so the 1 kg/m2 level is still reached and the 10 kg/m2 level is
  // not.
  for (double& v : deposit) v = v / 100.0;  // up to 5 kg/m2
  ForwardGridProducts p;
  // A name without an ending: the products then add theirs to it, giving map.nc and map.kmz.
  const std::string file = dir.file("map");
  p.grid_file = file.c_str();
  p.grid = GRID;
  // The other members of maps keep their defaults, which stand for a run without classes or
  // aggregates.
  p.maps.deposit = deposit.data();
  p.cs = &cs;
  p.vent_easting = VENT_E;
  p.vent_northing = VENT_N;
  GridFormats asked;
  asked.bits = GRID_NC | GRID_KMZ;
  ASSERT_EQ(write_forward_grid_products(asked, p), STATUS_OK);
  // The exact set of files also shows that no .prj is written along with these two formats.
  EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"map.nc", "map.kmz"}));
  int id, var;
  ASSERT_EQ(nc_open(dir.file("map.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(id, "deposit", &var), NC_NOERR);
  // NC_ENOTVAR is the library's answer for a name the file does not have, so the variable is
  // absent and not merely empty.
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
  // In the order the maps are written: thresholds, percents, mean. The comparisons below index
  // into it, with stems[k] for a threshold and stems[3 + k] for a percent.
  const std::vector<std::string> stems = {"exceedance_1", "exceedance_10", "exceedance_100",
                                          "quantile_10", "quantile_50", "quantile_90", "mean"};
  std::vector<std::string> want;
  std::set<std::string> files = {"hazard.nc", "hazard.kmz"};
  for (const std::string& s : stems) {
    // The returned names go map by map, .asc before .tif, and end with the two files that hold all
    // maps, 7 * 2 + 2 = 16 names. The .prj files are on disk but not among the names, hence the
    // separate set of 7 * 3 + 2 = 23 files.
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
  expect_cf_frame(nc, GRID, "EPSG:32633", prj, {"exceedance", "quantile", "mean"});
  EXPECT_EQ(dims_of(nc, var_of(nc, "exceedance")), (std::vector<std::string>{"threshold", "y", "x"}));
  EXPECT_EQ(dims_of(nc, var_of(nc, "quantile")), (std::vector<std::string>{"probability", "y", "x"}));
  EXPECT_EQ(dims_of(nc, var_of(nc, "mean")), (std::vector<std::string>{"y", "x"}));
  double t[3], q[3];
  // Reads the whole variable, so the arrays have room only as long as there are three thresholds
  // and three percents.
  nc_get_var_double(nc, var_of(nc, "threshold"), t);
  nc_get_var_double(nc, var_of(nc, "probability"), q);
  EXPECT_EQ(std::vector<double>(t, t + 3), THRESHOLDS);
  EXPECT_EQ(std::vector<double>(q, q + 3), PERCENTS);
  EXPECT_EQ(text_attribute(nc, var_of(nc, "threshold"), "units"), "kg m-2");
  EXPECT_EQ(text_attribute(nc, var_of(nc, "probability"), "units"), "percent");
  // The netCDF holds probabilities as fractions from 0 to 1, while the KMZ names its regions in
  // percent and the quantiles' coordinate is in percent too.
  EXPECT_EQ(text_attribute(nc, var_of(nc, "exceedance"), "units"), "1");
  for (const char* v : {"threshold", "probability", "exceedance", "quantile", "mean"})
    EXPECT_NE(text_attribute(nc, var_of(nc, v), "long_name"), "(none)") << v;
  // Exceedance and mean are compared with the ASCII grids, the quantiles with the function that
  // made them, so the netCDF is held both to the other format and to the source.
  for (size_t k = 0; k < 3; k++)
    expect_map(nc_map(nc, GRID, "exceedance", (int64_t)k), read_ascii(dir.file(stems[k] + ".asc")).values,
               stems[k]);
  for (size_t k = 0; k < 3; k++)
    expect_map(nc_map(nc, GRID, "quantile", (int64_t)k), quantile_map(k), stems[3 + k]);
  expect_map(nc_map(nc, GRID, "mean", -1), read_ascii(dir.file("mean.asc")).values, "mean");
  long long runs = 0;
  EXPECT_EQ(nc_get_att_longlong(nc, NC_GLOBAL, "runs", &runs), NC_NOERR);
  EXPECT_EQ(runs, 1000);
  nc_close(nc);
  expect_gdal_reads_netcdf(dir.file("hazard.nc"), GRID, "exceedance", 3, prj);
  // Selecting by probability=50 works on the coordinate's value, not its position, so it also
  // shows that xarray takes the variable as the dimension's index.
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
  // The highest value of this map is 0.3, so the regions for 50 and 90 % would be empty and are
  // left out.
  EXPECT_EQ(layers["P(load >= 100 kg/m2)"], std::vector<std::string>{"10 %"});
  EXPECT_EQ(layers["vent"], (std::vector<std::string>{"vent"}));
  // Three thresholds and the vent: the quantiles and the mean have no layer.
  EXPECT_EQ(layers.size(), 4u);
  int status;
  std::string members = command_output("unzip -Z1 '" + dir.file("hazard.kmz") + "'", &status);
  EXPECT_EQ(members, "doc.kml\n");

  // A point inside each 90 % region lies within one node of a node of at least 0.9; the vent's
  // node (1.0) is inside, a corner (0) outside.
  const double vent[2] = {VENT_E, VENT_N}, corner[2] = {GRID.west, GRID.south};
  // Only the first two thresholds, as the third never comes to 0.9. The regions are small: 0.9 is
  // reached within 1800 m of the vent for the first map and 900 m for the second, where only the
  // vent's node and its eight neighbours qualify, the farthest of them 707 m away.
  for (size_t k = 0; k < 2; k++)
    expect_region_where_the_map_reaches(dir.file("hazard.kmz"),
                                        "P(load >= " + product_number(THRESHOLDS[k]) + " kg/m2)",
                                        "90 %", "EPSG:32633", GRID, exceedance_map(k), 0.9, vent,
                                        corner);
}

// The .asc and .prj the hazard's products take today, byte for byte, when asc alone is asked.
TEST(HazardGridProducts, AsciiAloneAreTodaysFiles) {
  // The same maps are written into two directories by two routes, so that names and bytes can be
  // compared.
  TempDir mine, today;
  const CoordinateSystem cs = utm33();
  HazardGridProducts p = hazard_products(&cs);
  std::vector<std::string> names;
  // A default GridFormats stands for the ASCII grids alone.
  ASSERT_EQ(write_hazard_grid_products(GridFormats{}, p, renaming_place(mine.path), names), STATUS_OK);

  ProductFiles files;
  files.dir = today.path;
  std::vector<std::string> want;
  std::vector<double> values(nodes());
  // The same order as the products' own, thresholds, percents, mean, because the list of names is
  // compared in order. One buffer serves all maps, since each is written before the next is filled
  // in.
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
  // The grids are published together once all are written; until then they are not under their
  // final names.
  ASSERT_EQ(publish_products(files), STATUS_OK);

  EXPECT_EQ(names, want);
  EXPECT_EQ(files_in(mine.path), files_in(today.path));
  // Goes through the directory and not through the names, so the .prj files are compared as well.
  for (const std::string& name : files_in(today.path))
    EXPECT_EQ(read_file(mine.file(name)), read_file(today.file(name))) << name;
}

// --- Refusals and failures ----------------------------------------------------------------------

TEST(GridProductRefusals, OneLineAndNothingLeft) {
  TempDir dir;
  const CoordinateSystem known = utm33();
  // Left as constructed, which stands for a run whose coordinate system is not known.
  const CoordinateSystem none;
  const std::vector<double> deposit = deposit_map();
  // A path that goes through a regular file cannot be opened by any user, whereas a directory
  // without write permission would not stop root.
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
  // The first case also asks for a GeoTIFF, which needs no system here; the empty directory
  // afterwards shows that the KMZ is refused before that file is begun. In the others the path is
  // the temporary one, with .part before the ending, and the system's reason after "]:[" is not
  // compared.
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
    // EXPECT, so that the capture is always ended on the next line; an ASSERT would leave the test
    // with stderr still captured.
    EXPECT_EQ(write_forward_grid_products(formats, p), STATUS_FAILED) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(err), 1) << c.name << ": " << err;
    EXPECT_EQ(err.substr(0, c.line_begins.size()), c.line_begins) << c.name;
    // Checked after each case, so the next one starts from the same directory.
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
  // No name is returned either, so a caller does not go on to list a map that was not written.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"plain"}));
}

// As the hazard's products, the maps noted before each is begun: a failure halfway leaves,
// once discarded, no file of them under either name.
TEST(GridProductRefusals, HazardMapsDiscardedWithTheProducts) {
  TempDir dir;
  const CoordinateSystem cs = utm33();
  HazardGridProducts p = hazard_products(&cs);
  // The obstacle is a directory under the GeoTIFF's temporary name, and the file inside it
  // matters: remove() would take away an empty directory, but not this one.
  std::filesystem::create_directory(dir.file("mean.part.tif"));
  write_file(dir.file("mean.part.tif/in the way"), "so that the GeoTIFF cannot take its name\n");
  ProductFiles files;
  files.dir = dir.path;
  GridFormats all;
  all.bits = GRID_ASC | GRID_TIF | GRID_NC | GRID_KMZ;
  std::vector<std::string> names;
  testing::internal::CaptureStderr();
  // The place notes the files in this object as they are begun, and discard_products below works
  // from those notes, so both must be given the same one.
  EXPECT_EQ(write_hazard_grid_products(all, p, product_place(files), names), STATUS_FAILED);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(err), 1) << err;
  EXPECT_EQ(err.rfind("Cannot write map file=[" + dir.file("mean.part.tif") + "]:[", 0), 0u) << err;
  EXPECT_EQ(names.back(), "mean.asc");  // every file before the mean's GeoTIFF was written
  discard_products(files);
  // What remains is the test's own obstacle; the maps finished before the failure are gone too.
  EXPECT_EQ(files_in(dir.path), std::set<std::string>{"mean.part.tif"});
}

TEST(GridProductRefusals, LoadsPerClassUpTo4GiB) {
  // Only the dimensions are enlarged and no map is allocated. One class takes 2^26 * 8 bytes = 512
  // MiB, so 8 classes come to exactly 2^32 bytes, which is still accepted, and 9 to 4.5 GiB. The
  // limit itself no longer fits in 32 bits, so the size has to be worked out in a wider type.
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
