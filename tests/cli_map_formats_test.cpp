// --grid-format run as a user runs it: a forward map, a hazard and a report's map in every
// format at once, read back with GDAL, netCDF-C, ncdump, ogrinfo and xarray against the ESRI
// ASCII grids the same runs write, the other files the same bytes as without the option; only
// the formats asked for written; the refusals, each in one line before any work; the map
// writers' module found beside the program, and the program itself without GDAL.
#include <netcdf.h>
#include <signal.h>
#include <sys/wait.h>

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

#include "map_readers.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

// The small scenario in UTM zone 33N, with aggregates, mapped on 21 x 21 nodes around its vent.
const std::string MAPPED = CONFIG + "PROJECTION EPSG:32633\nAGGREGATE_FRACTION 0.4\nAGGREGATE_FROM_PHI 2\n";
const char* const UTM = "EPSG:32633";
const std::string GRID = "527000,537000,1373000,1383000,500";
const MapGrid MAP = {527000, 1373000, 500, 750, 21, 21};
const double VENT[2] = {532000, 1378000};
// A point on node (4, 11), on the vent's plane as the map's nodes are.
const int32_t NODE_I = 4, NODE_J = 11;
const std::string ON_A_NODE = "529000 1378500 750 1\n";
const std::set<std::string> INPUTS = {"config.txt", "points.txt", "wind.txt", "node_"};

// A directory with the three input files.
struct Inputs {
  TempDir dir;
  explicit Inputs(const std::string& config = MAPPED, const std::string& extra_points = ON_A_NODE) {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), POINTS + extra_points);
    write_file(dir.file("wind.txt"), WIND);
  }
  RunResult run(const std::string& options, const std::string& env = "") const {
    return run_vulmar(dir.path, options + " " + ARGS, env);
  }
  std::string read(const std::string& name) const { return read_file(dir.file(name)); }
};

std::set<std::string> with_inputs(std::set<std::string> names) {
  names.insert(INPUTS.begin(), INPUTS.end());
  return names;
}

// The node of the smallest value of a map, as (easting, northing).
std::vector<double> lowest_node(const std::vector<double>& map) {
  size_t k = (size_t)(std::min_element(map.begin(), map.end()) - map.begin());
  return {MAP.west + (double)(k % (size_t)MAP.ncols) * MAP.spacing,
          MAP.south + (double)(k / (size_t)MAP.ncols) * MAP.spacing};
}

// The names of the contour levels that a map reaches somewhere, of `levels` named `names`.
std::vector<std::string> reached(const std::vector<double>& map, const std::vector<double>& levels,
                                 const std::vector<std::string>& names) {
  const double highest = *std::max_element(map.begin(), map.end());
  std::vector<std::string> out;
  for (size_t k = 0; k < levels.size(); k++)
    if (highest > levels[k]) out.push_back(names[k]);
  return out;
}

long long int_attribute(int nc, const char* name) {
  long long v = -1;
  EXPECT_EQ(nc_get_att_longlong(nc, NC_GLOBAL, name, &v), NC_NOERR) << name;
  return v;
}

// --- The forward mode ---------------------------------------------------------------------

TEST(CliMapFormats, ForwardMapInEveryFormatAtOnce) {
  Inputs all, today;
  RunResult r = all.run("--forward --classes --grid " + GRID + " --grid-format asc,tif,nc,kmz");
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult t = today.run("--forward --classes --grid " + GRID);
  ASSERT_EQ(t.status, 0) << t.err;
  // The same run as without the option, and its ESRI grid the same bytes.
  EXPECT_EQ(r.out, t.out);
  EXPECT_EQ(r.err, t.err);
  for (const char* name : {"node_", "deposit.asc", "deposit.prj"})
    EXPECT_EQ(all.read(name), today.read(name)) << name;
  EXPECT_EQ(files_in(all.dir.path), with_inputs({"deposit.asc", "deposit.prj", "deposit.tif",
                                                 "deposit.nc", "deposit.kmz"}));

  const std::string asc = all.dir.file("deposit.asc"), prj = all.read("deposit.prj");
  const std::vector<double> deposit = read_ascii(asc).values;
  expect_geotiff_is_the_ascii_grid(all.dir.file("deposit.tif"), asc);

  // The netCDF: its frame, the deposit of the .asc, and at the point on a node the point
  // table's loads of each class and of the aggregates, to the bit.
  int nc;
  ASSERT_EQ(nc_open(all.dir.file("deposit.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  expect_cf_frame(nc, MAP, UTM, prj, {"deposit", "class_load", "aggregates"});
  expect_map(nc_map(nc, MAP, "deposit", -1), deposit, "deposit");
  std::vector<std::string> rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 6u) << r.out;
  std::vector<std::string> at_node = split(rows[4], ' ');  // loads, classes 1 to 4, aggregates
  ASSERT_EQ(at_node.size(), 10u) << rows[4];
  const size_t node = (size_t)NODE_J * (size_t)MAP.ncols + (size_t)NODE_I;
  // The map's node as the point's load to 1e-11 (a product of factors, not the point's sum); the
  // classes, computed at the node as at a point, to the bit.
  const double at_point = strtod(at_node[4].c_str(), nullptr);
  EXPECT_NEAR(deposit[node], at_point, 1e-11 * at_point);
  for (int64_t k = 0; k < 4; k++)
    EXPECT_EQ(nc_map(nc, MAP, "class_load", k)[node], strtod(at_node[(size_t)(5 + k)].c_str(), nullptr))
        << "class " << k + 1;
  EXPECT_EQ(nc_map(nc, MAP, "aggregates", -1)[node], strtod(at_node[9].c_str(), nullptr));
  // At every node the classes add up to the deposit, the aggregates broken up into them (to
  // the map's 1e-11 and the sum's rounding).
  std::vector<double> sum(deposit.size(), 0.0);
  for (int64_t k = 0; k < 4; k++) {
    const std::vector<double> c = nc_map(nc, MAP, "class_load", k);
    for (size_t n = 0; n < sum.size(); n++) sum[n] += c[n];
  }
  for (size_t n = 0; n < sum.size(); n++) ASSERT_NEAR(sum[n], deposit[n], 2e-11 * deposit[n] + 1e-290) << "node " << n;
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "mode"), "forward");
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "inputs_config_path"), "config.txt");
  double mass = 0, fraction = 0;
  EXPECT_EQ(nc_get_att_double(nc, NC_GLOBAL, "configuration_ERUPTION_MASS", &mass), NC_NOERR);
  EXPECT_EQ(mass, 2e10);
  EXPECT_EQ(nc_get_att_double(nc, NC_GLOBAL, "aggregation_AGGREGATE_FRACTION", &fraction), NC_NOERR);
  EXPECT_EQ(fraction, 0.4);
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "coordinate_system_name"), UTM);
  nc_close(nc);
  expect_gdal_reads_netcdf(all.dir.file("deposit.nc"), MAP, "deposit", 1, prj);
  expect_ncdump_and_xarray(all.dir.file("deposit.nc"),
                           "ds.class_load.shape == (4, 21, 21) and ds.aggregates.dims == ('y', 'x')");

  // The KMZ: the isomass regions the map reaches, and the vent; the 1 kg/m2 region where the
  // map reaches 1 kg/m2.
  std::map<std::string, std::vector<std::string>> layers = kmz_layers(all.dir.file("deposit.kmz"));
  EXPECT_EQ(layers["deposit"], reached(deposit, {0.1, 1, 10, 100},
                                       {"0.1 kg/m2", "1 kg/m2", "10 kg/m2", "100 kg/m2"}));
  EXPECT_EQ(layers["vent"], std::vector<std::string>{"vent"});
  EXPECT_EQ(layers.size(), 2u);
  const std::vector<double> low = lowest_node(deposit);
  expect_region_where_the_map_reaches(all.dir.file("deposit.kmz"), "deposit", "1 kg/m2", UTM, MAP,
                                      deposit, 1.0, VENT, low.data());
}

// Only the formats asked for, named from --grid-file's stem.
TEST(CliMapFormats, OnlyTheFormatsAskedFor) {
  struct Case {
    std::string options;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"--grid-format nc", {"deposit.nc"}},
      {"--grid-format kmz,tif --grid-file run1.map", {"run1.tif", "run1.kmz"}},
      {"--grid-format tif,asc --grid-file out.grd", {"out.grd", "out.prj", "out.tif"}},
      {"--grid-format asc", {"deposit.asc", "deposit.prj"}},
  };
  Inputs today;
  RunResult t = today.run("--forward --grid " + GRID);
  ASSERT_EQ(t.status, 0) << t.err;
  for (const Case& c : cases) {
    Inputs in;
    RunResult r = in.run("--forward --grid " + GRID + " " + c.options);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    EXPECT_EQ(r.out, t.out) << c.options;
    EXPECT_EQ(files_in(in.dir.path), with_inputs(c.files)) << c.options;
  }
}

// A SIGTERM, SIGINT or SIGHUP while a map is written under its temporary name removes it (and
// GDAL's probe of the coordinate system beside a netCDF map) as the run ends by the signal; the
// maps already renamed to their own names are whole.
TEST(CliMapFormats, InterruptedWhileAMapIsWrittenLeavesNoTemporaryFile) {
  const std::vector<std::string> forward = {"--forward", "--grid", GRID, "--grid-format", "tif,nc,kmz"};
  const std::vector<std::string> report = {"--report", "rep", "--grid-format", "tif,nc,kmz"};
  struct Row {
    std::vector<std::string> options;
    const char* dir;      // where the maps go
    const char* awaited;  // the file at whose making the signal is sent
    int sig;
  };
  const Row rows[] = {
      {forward, ".", "deposit.part.tif", SIGTERM},
      {forward, ".", "deposit.part.nc", SIGINT},
      {forward, ".", "deposit.part.crs.nc", SIGHUP},
      {forward, ".", "deposit.part.kmz", SIGTERM},
      {report, "rep", "deposit.part.crs.nc", SIGTERM},
  };
  Inputs whole;
  ASSERT_EQ(whole.run("--forward --grid " + GRID + " --grid-format tif,nc,kmz").status, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.awaited + std::string(" in ") + row.dir);
    Inputs in;
    std::filesystem::create_directory(in.dir.file(row.dir));
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"config.txt", "points.txt", "wind.txt"});
    // A run that ends before the signal reaches it (a busy machine slow to send it) is run again.
    int status = 0;
    for (int attempt = 0; attempt < 5 && !WIFSIGNALED(status); attempt++) {
      bool appeared = false;
      status = run_vulmar_signalled_at(in.dir.path, args, {"VULMAR_SEED=3"}, row.dir, row.awaited, row.sig,
                                       &appeared);
      ASSERT_TRUE(appeared);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), row.sig);
    for (const std::string& name : files_in(in.dir.file(row.dir))) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      if (row.options == forward && (name == "deposit.tif" || name == "deposit.kmz")) {
        EXPECT_EQ(in.read(name), whole.read(name)) << name;
      }
    }
  }
}

// --- The hazard ---------------------------------------------------------------------------

TEST(CliMapFormats, HazardMapsInEveryFormatAtOnce) {
  Inputs all(MAPPED + "HAZARD_RUNS 20\n"), today(MAPPED + "HAZARD_RUNS 20\n");
  const std::string hazard = "--hazard hz --grid " + GRID + " --thresholds 0.5,5,50";
  RunResult r = all.run(hazard + " --grid-format kmz,nc,tif,asc", "VULMAR_SEED=5");
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult t = today.run(hazard, "VULMAR_SEED=5");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(r.err, t.err);
  EXPECT_EQ(all.read("node_"), today.read("node_"));

  const std::vector<std::string> thresholds = {"0.5", "5", "50"};
  std::vector<std::string> stems;
  for (const std::string& t : thresholds) stems.push_back("exceedance_" + t);
  for (const char* p : {"10", "50", "90"}) stems.push_back(std::string("quantile_") + p);
  stems.push_back("mean");
  // Today's products the same bytes (summary.json apart), the new ones beside them, listed in
  // summary.json each after its map's .asc.
  std::set<std::string> today_files = files_in(today.dir.file("hz")), files = today_files;
  for (const std::string& s : stems) files.insert(s + ".tif");
  files.insert("hazard.nc");
  files.insert("hazard.kmz");
  EXPECT_EQ(files_in(all.dir.file("hz")), files);
  for (const std::string& name : today_files) {
    if (name != "summary.json") {
      EXPECT_EQ(all.read("hz/" + name), today.read("hz/" + name)) << name;
    }
  }
  std::string listed;
  for (const std::string& s : stems) listed += "\"" + s + ".asc\",\n    \"" + s + ".tif\",\n    ";
  listed += "\"hazard.nc\",\n    \"hazard.kmz\",\n    \"hazard_curves.csv\"";
  EXPECT_NE(all.read("hz/summary.json").find(listed), std::string::npos) << all.read("hz/summary.json");

  for (const std::string& s : stems)
    expect_geotiff_is_the_ascii_grid(all.dir.file("hz/" + s + ".tif"), all.dir.file("hz/" + s + ".asc"));

  const std::string nc_path = all.dir.file("hz/hazard.nc"), prj = all.read("hz/mean.prj");
  int nc;
  ASSERT_EQ(nc_open(nc_path.c_str(), NC_NOWRITE, &nc), NC_NOERR);
  expect_cf_frame(nc, MAP, UTM, prj, {"exceedance", "quantile", "mean"});
  double t_values[3], p_values[3];
  nc_get_var_double(nc, var_of(nc, "threshold"), t_values);
  nc_get_var_double(nc, var_of(nc, "probability"), p_values);
  EXPECT_EQ(std::vector<double>(t_values, t_values + 3), (std::vector<double>{0.5, 5, 50}));
  EXPECT_EQ(std::vector<double>(p_values, p_values + 3), (std::vector<double>{10, 50, 90}));
  for (size_t k = 0; k < 3; k++) {
    expect_map(nc_map(nc, MAP, "exceedance", (int64_t)k),
               read_ascii(all.dir.file("hz/" + stems[k] + ".asc")).values, stems[k]);
    expect_map(nc_map(nc, MAP, "quantile", (int64_t)k),
               read_ascii(all.dir.file("hz/" + stems[3 + k] + ".asc")).values, stems[3 + k]);
  }
  expect_map(nc_map(nc, MAP, "mean", -1), read_ascii(all.dir.file("hz/mean.asc")).values, "mean");
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "mode"), "hazard");
  EXPECT_EQ(int_attribute(nc, "runs"), 20);
  EXPECT_EQ(int_attribute(nc, "sampling_seed"), 5);
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "products"), "(none)");  // what came of the runs is not said
  nc_close(nc);
  expect_gdal_reads_netcdf(nc_path, MAP, "exceedance", 3, prj);
  expect_ncdump_and_xarray(nc_path, "list(ds.threshold.values) == [0.5, 5.0, 50.0] and "
                                    "ds.exceedance.dims == ('threshold', 'y', 'x')");

  // The KMZ: for each threshold the 10, 50 and 90 % regions its map reaches, and the vent; the
  // first threshold's 90 % region where its map reaches 0.9.
  const std::string kmz = all.dir.file("hz/hazard.kmz");
  int status;
  EXPECT_EQ(command_output("unzip -Z1 '" + kmz + "'", &status), "doc.kml\n");
  std::map<std::string, std::vector<std::string>> layers = kmz_layers(kmz);
  EXPECT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers["vent"], std::vector<std::string>{"vent"});
  for (size_t k = 0; k < 3; k++)
    EXPECT_EQ(layers["P(load >= " + thresholds[k] + " kg/m2)"],
              reached(read_ascii(all.dir.file("hz/" + stems[k] + ".asc")).values, {0.1, 0.5, 0.9},
                      {"10 %", "50 %", "90 %"}))
        << thresholds[k];
  const std::vector<double> first = read_ascii(all.dir.file("hz/exceedance_0.5.asc")).values;
  const std::vector<double> low = lowest_node(first);
  expect_region_where_the_map_reaches(kmz, "P(load >= 0.5 kg/m2)", "90 %", UTM, MAP, first, 0.9,
                                      VENT, low.data());
}

// --- The report ---------------------------------------------------------------------------

TEST(CliMapFormats, ReportMapBesideItsDepositAsc) {
  Inputs all, today;
  RunResult r = all.run("--report rep --grid-format nc,kmz,tif", "VULMAR_SEED=3");
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult t = today.run("--report rep", "VULMAR_SEED=3");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(r.out, t.out);
  std::set<std::string> files = files_in(today.dir.file("rep"));
  for (const char* name : {"results.csv", "fit.csv", "deposit.asc", "deposit.prj"})
    EXPECT_EQ(all.read(std::string("rep/") + name), today.read(std::string("rep/") + name)) << name;
  files.insert({"deposit.tif", "deposit.nc", "deposit.kmz"});
  EXPECT_EQ(files_in(all.dir.file("rep")), files);
  const std::string asc = all.dir.file("rep/deposit.asc");
  expect_geotiff_is_the_ascii_grid(all.dir.file("rep/deposit.tif"), asc);
  int nc;
  ASSERT_EQ(nc_open(all.dir.file("rep/deposit.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  AsciiGrid g = read_ascii(asc);
  const MapGrid grid = {g.header["xllcenter"], g.header["yllcenter"], g.header["cellsize"], 750,
                        (int32_t)g.header["ncols"], (int32_t)g.header["nrows"]};
  expect_map(nc_map(nc, grid, "deposit", -1), g.values, "deposit");
  EXPECT_EQ(text_attribute(nc, NC_GLOBAL, "mode"), "report");
  // The best search as summary.json gives it.
  const std::string summary = all.read("rep/summary.json");
  const std::string seed = "\"seed\": " + std::to_string(int_attribute(nc, "best_seed")) + ",";
  EXPECT_NE(summary.find("\"best\": {\n    \"search\": " + std::to_string(int_attribute(nc, "best_search")) +
                         ",\n    " + seed),
            std::string::npos)
      << summary;
  nc_close(nc);
  EXPECT_EQ(kmz_layers(all.dir.file("rep/deposit.kmz"))["vent"], std::vector<std::string>{"vent"});
}

// --- Refusals -----------------------------------------------------------------------------

TEST(CliMapFormats, RefusedInOneLineBeforeAnyWork) {
  const std::string unmapped = CONFIG;
  std::string wide = MAPPED;
  wide.replace(wide.find("PART_STEPS 4"), 12, "PART_STEPS 12");
  const std::string kmz =
      "vulmar: a KMZ map needs the grid's coordinate system: name it with PROJECTION in the "
      "configuration, or give the vent and points in longitude and latitude with LONLAT 1.";
  const std::string list = "; give asc, tif, nc or kmz, comma-separated, each at most once.";
  struct Case {
    const char* name;
    std::string config;
    std::string options;
    std::string line;     // the refusal
    bool after_start_up;  // after the configuration's echo, else the only line
  };
  const Case cases[] = {
      {"unknown", MAPPED, "--forward --grid " + GRID + " --grid-format tiff",
       "vulmar: option '--grid-format': 'tiff' is not a grid format" + list, false},
      {"twice", MAPPED, "--hazard hz --grid " + GRID + " --grid-format nc,asc,nc",
       "vulmar: option '--grid-format': 'nc' given twice" + list, false},
      {"empty", MAPPED, "--report rep --grid-format=", "vulmar: option '--grid-format': an empty format name" + list,
       false},
      {"forward_without_grid", MAPPED, "--forward --grid-format tif",
       "vulmar: option '--grid-format' needs --grid.", false},
      {"hazard_without_grid", MAPPED, "--hazard hz --grid-format tif",
       "vulmar: option '--grid-format' needs --grid.", false},
      {"plain_inversion", MAPPED, "--grid-format tif", "vulmar: option '--grid-format' needs --report.",
       false},
      {"wind_profile", MAPPED, "--wind-profile --grid-format nc",
       "vulmar: option '--grid-format' does not go with --wind-profile.", false},
      {"forward_kmz_without_system", unmapped, "--forward --grid " + GRID + " --grid-format asc,kmz",
       kmz, true},
      {"hazard_kmz_without_system", unmapped, "--hazard hz --grid " + GRID + " --grid-format kmz", kmz,
       true},
      {"report_kmz_without_system", unmapped, "--report rep --grid-format kmz", kmz, true},
      {"classes_over_4_gib", wide, "--forward --classes --grid 0,7000,0,7000,1 --grid-format nc",
       "vulmar: the loads of 12 classes at 49014001 nodes would take 4.38 GiB, more than 4 GiB: give a "
       "coarser --grid or leave --classes out of the netCDF map. Exiting.",
       true},
      {"esri_grid_named_as_the_geotiff", MAPPED,
       "--forward --grid " + GRID + " --grid-file deposit.tif --grid-format asc,tif",
       "vulmar: option '--grid-file' deposit.tif is also the name of the tif map: give the ESRI "
       "ASCII grid another extension (.asc), or leave tif out of --grid-format.",
       true},
  };
  for (const Case& c : cases) {
    Inputs in(c.config);
    RunResult r = in.run(c.options, "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    if (c.after_start_up) {
      std::vector<std::string> lines = lines_of(r.err);
      ASSERT_FALSE(lines.empty()) << c.name;
      EXPECT_EQ(lines.back(), c.line) << c.name;
      EXPECT_NE(r.err.find("VENT_ELEVATION = 750\n"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(r.err, c.line + "\n") << c.name;
    }
    // Nothing written: no map, no directory.
    std::set<std::string> left = files_in(in.dir.path);
    left.erase("node_");
    EXPECT_EQ(left, (std::set<std::string>{"config.txt", "points.txt", "wind.txt"})) << c.name;
  }
}

// --- The module -----------------------------------------------------------------------------

// The program loads no GDAL itself: a copy of it alone maps in ESRI ASCII grids as before, and
// refuses the formats of the map writers, which it does not find beside it, before any work.
TEST(CliMapFormats, MapWritersFromBesideTheProgram) {
  int status;
  std::string needed = command_output("readelf -d '" VULMAR_BINARY "' 2>&1", &status);
  ASSERT_EQ(status, 0) << needed;
  EXPECT_NE(needed.find("libproj"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libgdal"), std::string::npos) << needed;

  TempDir alone;
  std::filesystem::copy_file(VULMAR_BINARY, alone.file("vulmar"));
  std::filesystem::permissions(alone.file("vulmar"), std::filesystem::perms::owner_all);
  Inputs in, today;
  const std::string run = "cd '" + in.dir.path + "' && '" + alone.file("vulmar") + "' --forward --grid " +
                          GRID + " ";
  std::string out = command_output(run + "--grid-format asc " + ARGS + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  RunResult t = today.run("--forward --grid " + GRID);
  EXPECT_EQ(out, t.out);
  EXPECT_EQ(in.read("deposit.asc"), today.read("deposit.asc"));

  std::filesystem::remove(in.dir.file("deposit.asc"));
  std::filesystem::remove(in.dir.file("deposit.prj"));
  std::string err = command_output(run + "--grid-format asc,tif " + ARGS + " 2>&1 >/dev/null", &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::vector<std::string> lines = lines_of(err);
  ASSERT_FALSE(lines.empty());
  const std::string begins = "Cannot load the map writers=[" + alone.file("vulmar-maps.so") + "]:[";
  EXPECT_EQ(lines.back().substr(0, begins.size()), begins) << err;
  EXPECT_TRUE(ends_with(err, "]: GeoTIFF, netCDF and KMZ maps need them beside the program. Exiting.\n"))
      << err;
  EXPECT_FALSE(file_exists(in.dir.file("deposit.asc")));
}

}  // namespace
