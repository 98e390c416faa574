// Forward mode, run as a user runs it: the point table against the straightforward model at the
// configured eruption, the grid against the point table, mass on a grid, the file GDAL reads,
// what start-up refuses and what it no longer refuses, the streams and files of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "input/config.hpp"
#include "input/points.hpp"
#include "input/wind.hpp"
#include "inversion/misfit.hpp"
#include "model/deposit.hpp"
#include "model/plume.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

// The inputs of `dir` as the readers give them, and each point's deposit by the straightforward
// computation: a set-up of its own, then the sum over the cells.
struct Reference {
  Configuration config;
  PointSet points;
  WindProfile wind;
};

Reference reference(const TempDir& dir) {
  Reference r;
  FILE* log = tmpfile();
  EXPECT_EQ(read_config(dir.file("config.txt").c_str(), PLUME_MODELS, log, r.config), STATUS_OK);
  const Eruption& er = r.config.eruption;
  FILE* points = fopen(dir.file("points.txt").c_str(), "r");
  EXPECT_EQ(read_points(points, "points.txt", er.part_steps, log, r.points), STATUS_OK);
  FILE* wind = fopen(dir.file("wind.txt").c_str(), "r");
  EXPECT_EQ(read_wind(wind, er, log, r.wind), STATUS_OK);
  fclose(points);
  fclose(wind);
  DiscardedText reports;
  for (int32_t i = 0; i < r.points.count; i++) {
    ModelSetup s(log);
    EXPECT_EQ(build_setup(s, er, r.wind.levels, reports), STATUS_OK);
    deposit_at_point(s, er, r.points.points[i], r.wind.levels);
  }
  fclose(log);
  return r;
}

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// The values of a line separated by single spaces, each read back with strtod; `ok` is false
// when a value is not wholly a number or the spacing is other than single spaces.
std::vector<double> values_of(const std::string& line, bool* ok) {
  std::vector<double> v;
  *ok = !line.empty() && line.front() != ' ' && line.back() != ' ' &&
        line.find("  ") == std::string::npos;
  std::istringstream in(line);
  for (std::string word; std::getline(in, word, ' ');) {
    char* end = nullptr;
    v.push_back(strtod(word.c_str(), &end));
    *ok = *ok && !word.empty() && *end == '\0';
  }
  return v;
}

// An ESRI ASCII grid read back: its header lines and its rows, north first.
struct AsciiGrid {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
  bool well_formed = true;
  // The value of node (i, j), j counted from the south.
  double node(int i, int j) const { return rows[rows.size() - 1 - (size_t)j][(size_t)i]; }
};

AsciiGrid read_grid(const std::string& path) {
  AsciiGrid g;
  std::vector<std::string> lines = lines_of(read_file(path));
  for (size_t k = 0; k < lines.size(); k++) {
    if (k < 6) {
      g.header.push_back(lines[k]);
      continue;
    }
    bool ok;
    g.rows.push_back(values_of(lines[k], &ok));
    g.well_formed = g.well_formed && ok;
  }
  return g;
}

const std::string TABLE_HEADER =
    "# easting_m northing_m elevation_m observed_kg_m2 computed_kg_m2";

void write_inputs(const TempDir& dir, const std::string& config, const std::string& points) {
  write_file(dir.file("config.txt"), config);
  write_file(dir.file("points.txt"), points);
  write_file(dir.file("wind.txt"), WIND);
}

// The configuration of the small scenario with one keyword's line replaced.
std::string with_line(const std::string& keyword, const std::string& line) {
  std::string config = CONFIG;
  size_t at = config.find("\n" + keyword + " ");
  if (at == std::string::npos) return config + line + "\n";
  size_t end = config.find('\n', at + 1);
  return config.substr(0, at + 1) + line + config.substr(end);
}

TEST(ForwardPoints, TableIsTheStraightforwardModelAtTheConfiguredEruption) {
  TempDir dir;
  write_inputs(dir, CONFIG, POINTS);
  Reference ref = reference(dir);
  const int classes = ref.config.eruption.part_steps;

  for (bool with_classes : {false, true}) {
    RunResult r = run_vulmar(dir.path, with_classes ? "--forward --classes " + ARGS
                                                    : "--forward " + ARGS);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), (size_t)ref.points.count + 2) << r.out;
    std::string header = TABLE_HEADER;
    if (with_classes)
      for (int k = 1; k <= classes; k++) header += " class_" + std::to_string(k);
    EXPECT_EQ(lines[0], header);
    for (int32_t i = 0; i < ref.points.count; i++) {
      const Point& p = ref.points.points[i];
      bool ok;
      std::vector<double> v = values_of(lines[(size_t)i + 1], &ok);
      EXPECT_TRUE(ok) << lines[(size_t)i + 1];
      ASSERT_EQ(v.size(), 5u + (with_classes ? (size_t)classes : 0u));
      EXPECT_TRUE(same_bits(v[0], p.easting));
      EXPECT_TRUE(same_bits(v[1], p.northing));
      EXPECT_TRUE(same_bits(v[2], p.elevation));
      EXPECT_TRUE(same_bits(v[3], p.observed_mass));
      EXPECT_TRUE(same_bits(v[4], p.calculated_mass)) << v[4] << " " << p.calculated_mass;
      EXPECT_GT(v[4], 0.0);
      for (int k = 0; with_classes && k < classes; k++)
        EXPECT_TRUE(same_bits(v[5 + (size_t)k], p.class_mass[k])) << "class " << k + 1;
    }
    char misfit[64];
    snprintf(misfit, sizeof misfit, "# misfit %.17g",
             calculate_rmse(ref.points.points, ref.points.count));
    EXPECT_EQ(lines.back(), misfit);
  }
}

TEST(ForwardPoints, StreamsAndFilesOfARun) {
  TempDir inversion, forward;
  write_inputs(inversion, CONFIG, POINTS);
  write_inputs(forward, CONFIG, POINTS);
  RunResult inverted = run_vulmar(inversion.path, ARGS, "VULMAR_SEED=1");
  ASSERT_EQ(inverted.status, 0);
  // plume2.dat is left as it was, present or absent.
  write_file(forward.file("plume2.dat"), "kept\n");
  RunResult r = run_vulmar(forward.path, "--forward " + ARGS, "VULMAR_SEED=not-a-seed");
  EXPECT_EQ(r.status, 0) << r.err;
  // The inversion of this scenario writes start-up's lines alone on standard error.
  EXPECT_EQ(r.err, inverted.err);
  EXPECT_EQ(read_file(forward.file("node_")), LOG_WIND + "Finished.\n");
  EXPECT_EQ(read_file(forward.file("plume2.dat")), "kept\n");
  EXPECT_FALSE(file_exists(forward.file("deposit.asc")));
  std::remove(forward.file("plume2.dat").c_str());
  EXPECT_EQ(run_vulmar(forward.path, "--forward " + ARGS).status, 0);
  EXPECT_FALSE(file_exists(forward.file("plume2.dat")));
}

// Nodes of the grid given by `grid_values` "W,E,S,N,SPACING" with the points at some of them
// (every corner, the vent's node, one inside) at `elevation`; the grid's values must be the
// point table's to within 1e-11 relative (the grid's product of row and column factors rounds
// otherwise than the sum at a point).
struct NodeCase {
  const char* name;
  double west, east, south, north, spacing;
  double elevation;  // of the points; the grid's when set
  bool elevation_given;
};

class GridNodes : public ::testing::TestWithParam<NodeCase> {};

TEST_P(GridNodes, EqualThePointTableWithinTolerance) {
  const NodeCase& c = GetParam();
  const int ncols = (int)floor((c.east - c.west) / c.spacing) + 1;
  const int nrows = (int)floor((c.north - c.south) / c.spacing) + 1;
  std::vector<std::pair<int, int>> picked = {{0, 0},         {ncols - 1, 0},        {0, nrows - 1},
                                             {ncols - 1, nrows - 1}, {ncols / 2, nrows / 2},
                                             {1, nrows - 2}};
  std::string points;
  char line[256];
  for (auto [i, j] : picked) {
    snprintf(line, sizeof line, "%.17g %.17g %.17g 1\n", c.west + (double)i * c.spacing,
             c.south + (double)j * c.spacing, c.elevation);
    points += line;
  }
  TempDir dir;
  write_inputs(dir, CONFIG, points);
  char grid[256];
  snprintf(grid, sizeof grid, "%.17g,%.17g,%.17g,%.17g,%.17g", c.west, c.east, c.south, c.north,
           c.spacing);
  std::string option = std::string("--grid ") + grid;
  if (c.elevation_given) {
    snprintf(line, sizeof line, ",%.17g", c.elevation);
    option += line;
  }
  RunResult r = run_vulmar(dir.path, "--forward " + option + " --grid-file map.asc " + ARGS);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(dir.file("deposit.asc")));

  AsciiGrid g = read_grid(dir.file("map.asc"));
  char header[6][128];
  snprintf(header[0], 128, "ncols %d", ncols);
  snprintf(header[1], 128, "nrows %d", nrows);
  snprintf(header[2], 128, "xllcenter %.17g", c.west);
  snprintf(header[3], 128, "yllcenter %.17g", c.south);
  snprintf(header[4], 128, "cellsize %.17g", c.spacing);
  snprintf(header[5], 128, "NODATA_value -9999");
  ASSERT_EQ(g.header.size(), 6u);
  for (int k = 0; k < 6; k++) EXPECT_EQ(g.header[k], header[k]);
  EXPECT_TRUE(g.well_formed);
  ASSERT_EQ(g.rows.size(), (size_t)nrows);
  for (const auto& row : g.rows) ASSERT_EQ(row.size(), (size_t)ncols);

  std::vector<std::string> table = lines_of(r.out);
  ASSERT_EQ(table.size(), picked.size() + 2);
  for (size_t k = 0; k < picked.size(); k++) {
    bool ok;
    std::vector<double> v = values_of(table[k + 1], &ok);
    double node = g.node(picked[k].first, picked[k].second);
    EXPECT_LE(fabs(node - v[4]), 1e-11 * v[4]) << "node " << picked[k].first << ","
                                                << picked[k].second << ": " << node << " against "
                                                << v[4];
    EXPECT_GT(node, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridNodes,
    ::testing::Values(
        // The default ground, the vent's plane: every node from the shapes above the vent.
        NodeCase{"vent_plane", 526000, 538000, 1372000, 1384000, 1000, 750, false},
        // The same ground named.
        NodeCase{"vent_plane_named", 526000, 538000, 1372000, 1384000, 1000, 750, true},
        // Below the vent: one set of shapes for the grid's elevation.
        NodeCase{"below_vent", 526000, 538000, 1372000, 1384000, 1000, 300, true},
        // Above the vent, and a spacing whose nodes are not whole metres; the east and north
        // edges fall between nodes.
        NodeCase{"above_vent_odd_spacing", 527000.25, 537010, 1373000.5, 1383333, 733.3, 1200,
                 true}),
    [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

// A grid large enough to be computed over every thread: the same file on 1, 3 and 8 threads.
TEST(ForwardGrid, SameBytesOnOneThreeAndEightThreads) {
  TempDir dir;
  write_inputs(dir, CONFIG, POINTS);
  std::string one;
  for (const char* threads : {"1", "3", "8"}) {
    RunResult r = run_vulmar(dir.path, "--forward --grid 522000,542000,1368000,1388000,500 " + ARGS,
                             std::string("OMP_NUM_THREADS=") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = read_file(dir.file("deposit.asc"));
    ASSERT_EQ(lines_of(file).size(), 6u + 41u);
    if (one.empty())
      one = file;
    else
      EXPECT_EQ(file, one) << threads << " threads";
  }
}

// A compact deposit: coarse grains from a low column in a light wind, so that a grid 40 km
// across holds all of it; the spacing is well below the narrowest Gaussian's width.
const std::string COMPACT =
    "PLUME_MODEL %d\nPLUME_RATIO 0\nALPHA 3\nBETA 2\nPLUME_HEIGHT 4750\nERUPTION_MASS 2e10\n"
    "MAX_GRAINSIZE -4\nMIN_GRAINSIZE 0\nMEDIAN_GRAINSIZE -2\nSTD_GRAINSIZE 1.6\n"
    "VENT_EASTING 532000\nVENT_NORTHING 1378000\nVENT_ELEVATION 750\nEDDY_CONST 0.04\n"
    "DIFFUSION_COEFFICIENT 1000\nFALL_TIME_THRESHOLD 350\nLITHIC_DENSITY 2650\n"
    "PUMICE_DENSITY 1050\nCOL_STEPS 5\nPART_STEPS 4\n";

TEST(ForwardGrid, LoadTimesCellAreaReturnsTheEruptedMass) {
  // The beta model, and the uniform model with a threshold of 0, put the whole ERUPTION_MASS
  // into the column's cells; each cell's Gaussian integrates to its mass over the plane (with
  // the model's 3.141592654 for pi, 1.3e-10 relative under it), and a lattice sum of a Gaussian
  // whose width is several spacings equals its integral far below 1e-9.
  for (int model : {2, 0}) {
    TempDir dir;
    char config[1024];
    snprintf(config, sizeof config, COMPACT.c_str(), model);
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), "# none\n");
    write_file(dir.file("wind.txt"), "1000 2 230\n3000 4 240\n6000 5 250\n");
    RunResult r =
        run_vulmar(dir.path, "--forward --grid 512000,552000,1358000,1398000,100 " + ARGS);
    ASSERT_EQ(r.status, 0) << r.err;
    AsciiGrid g = read_grid(dir.file("deposit.asc"));
    ASSERT_EQ(g.rows.size(), 401u);
    double sum = 0.0;
    for (const auto& row : g.rows)
      for (double v : row) sum += v;
    double mass = sum * 100.0 * 100.0;
    EXPECT_NEAR(mass / 2e10, 1.0, 1e-9) << "model " << model << ": " << mass;
    // The edges hold nothing that counts: the grid is wide enough.
    double edge = 0.0;
    for (double v : g.rows.front()) edge = std::max(edge, v);
    for (double v : g.rows.back()) edge = std::max(edge, v);
    EXPECT_LT(edge * 401 * 4 * 1e4, 1e-12 * 2e10) << "model " << model;
  }
}

TEST(ForwardGrid, GdalReadsTheFile) {
  if (std::system("command -v gdalinfo >/dev/null 2>&1 && command -v gdallocationinfo "
                  ">/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gdalinfo is not installed";
  TempDir dir;
  write_inputs(dir, CONFIG, POINTS);
  RunResult r = run_vulmar(dir.path, "--forward --grid 520000,540000,1370000,1385000,500 " + ARGS);
  ASSERT_EQ(r.status, 0) << r.err;
  AsciiGrid g = read_grid(dir.file("deposit.asc"));
  ASSERT_EQ(g.rows.size(), 31u);

  std::string info_cmd = "cd '" + dir.path + "' && gdalinfo deposit.asc > info.txt 2>&1";
  ASSERT_EQ(std::system(info_cmd.c_str()), 0) << read_file(dir.file("info.txt"));
  std::string info = read_file(dir.file("info.txt"));
  EXPECT_NE(info.find("Driver: AAIGrid/"), std::string::npos) << info;
  EXPECT_NE(info.find("Size is 41, 31"), std::string::npos) << info;
  // The corner of the north-west cell: half a spacing beyond the node.
  EXPECT_NE(info.find("Origin = (519750.000000000000000,1385250.000000000000000)"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Pixel Size = (500.000000000000000,-500.000000000000000)"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("NoData Value=-9999"), std::string::npos) << info;

  // GDAL's pixel (column, line) counts lines from the north: the nodes of the corners.
  struct Probe {
    int column, line, i, j;
  } probes[] = {{0, 0, 0, 30}, {40, 30, 40, 0}, {24, 16, 24, 14}};
  for (const Probe& p : probes) {
    std::string cmd = "cd '" + dir.path +
                      "' && gdallocationinfo --config AAIGRID_DATATYPE Float64 -valonly "
                      "deposit.asc " +
                      std::to_string(p.column) + " " + std::to_string(p.line) + " > value.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    double gdal = strtod(read_file(dir.file("value.txt")).c_str(), nullptr);
    double ours = g.node(p.i, p.j);
    EXPECT_NEAR(gdal, ours, 1e-14 * ours) << p.column << "," << p.line;
    EXPECT_GT(ours, 0.0);
  }
}

TEST(ForwardStartUp, NoPointsWithAGridOnly) {
  TempDir dir;
  write_inputs(dir, CONFIG, "# no points\n");
  RunResult grid = run_vulmar(dir.path, "--forward --grid 531000,533000,1377000,1379000,500 " + ARGS);
  EXPECT_EQ(grid.status, 0) << grid.err;
  EXPECT_EQ(grid.out, TABLE_HEADER + "\n");
  EXPECT_EQ(read_grid(dir.file("deposit.asc")).rows.size(), 5u);
  EXPECT_EQ(read_file(dir.file("node_")),
            LOG_MODEL + "EXIT[get_points]:Read 0 points.\nENTER[get_wind].\n" +
                LOG_WIND.substr(LOG_WIND_ENTER.size()) + "Finished.\n");

  RunResult points_only = run_vulmar(dir.path, "--forward " + ARGS);
  EXPECT_EQ(points_only.status, 1);
  EXPECT_TRUE(ends_with(points_only.err,
                        "Points file=[points.txt] holds no observation points. Exiting.\n"))
      << points_only.err;
  EXPECT_EQ(points_only.out, "");
}

TEST(ForwardStartUp, SearchChecksDoNotApplyModelChecksDo) {
  TempDir dir;
  // A vent above the lowest plume height searched, below the configured one.
  write_inputs(dir, with_line("VENT_ELEVATION", "VENT_ELEVATION 5600"), POINTS);
  RunResult inverted = run_vulmar(dir.path, ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(inverted.status, 1);
  EXPECT_NE(inverted.err.find("Configuration refused: VENT_ELEVATION = 5600"), std::string::npos);
  RunResult forward = run_vulmar(dir.path, "--forward " + ARGS);
  EXPECT_EQ(forward.status, 0) << forward.err;
  EXPECT_EQ(lines_of(forward.out).size(), 5u);

  struct Refusal {
    std::string keyword, line, message;
  } refusals[] = {
      {"PLUME_HEIGHT", "PLUME_HEIGHT 700",
       "Configuration refused: PLUME_HEIGHT = 700, must be above VENT_ELEVATION = 750.\n"},
      {"PART_STEPS", "PART_STEPS 0", "Configuration refused: PART_STEPS = 0, must be from 1 to 100.\n"},
      {"COL_STEPS", "COL_STEPS 0", "Configuration refused: COL_STEPS = 0, must be at least 1.\n"},
      {"STD_GRAINSIZE", "STD_GRAINSIZE 0",
       "Configuration refused: STD_GRAINSIZE = 0, must be a number other than 0.\n"},
      // The misfit and the switches concern the model's run too.
      {"MISFIT", "MISFIT 7", "Configuration refused: MISFIT = 7, must be 0, 1, 2 or 3.\n"},
      {"LOAD_FLOOR", "MISFIT 1\nLOAD_FLOOR 0",
       "Configuration refused: LOAD_FLOOR = 0, must be a finite number above 0 for MISFIT = 1.\n"},
      {"WIND_FOLLOWS_PLUME", "WIND_FOLLOWS_PLUME 3",
       "Configuration refused: WIND_FOLLOWS_PLUME = 3, must be 0 or 1.\n"},
      {"RANDOM_START", "RANDOM_START 2", "Configuration refused: RANDOM_START = 2, must be 0 or 1.\n"},
      {"LOG_MASS", "LOG_MASS -1", "Configuration refused: LOG_MASS = -1, must be 0 or 1.\n"},
  };
  for (const Refusal& c : refusals) {
    write_file(dir.file("config.txt"), with_line(c.keyword, c.line));
    for (std::string args : {"--forward " + ARGS, ARGS}) {
      RunResult r = run_vulmar(dir.path, args, "VULMAR_SEED=1");
      EXPECT_EQ(r.status, 1) << c.line;
      EXPECT_TRUE(ends_with(r.err, c.message)) << c.line << "\n" << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// Under a weighted misfit a negative observed load is refused forwards as well, after the points
// reader's log line; the misfit line is the configured misfit of the printed loads.
TEST(ForwardStartUp, ConfiguredMisfitAndItsRefusal) {
  TempDir dir;
  write_inputs(dir, with_line("MISFIT", "MISFIT 3\nLOAD_FLOOR 0.5"),
               "531108.2 1365970.0 1016.8 19.782\n529381.0 1380621.6 776.0 -2\n");
  RunResult refused = run_vulmar(dir.path, "--forward " + ARGS);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("data line 2: observed load -2 is below 0, which MISFIT = 3"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(ends_with(read_file(dir.file("node_")), "EXIT[get_points]:Read 2 points.\n"));
  EXPECT_EQ(refused.out, "");

  write_file(dir.file("points.txt"), POINTS);
  RunResult r = run_vulmar(dir.path, "--forward " + ARGS);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u);
  double sum = 0.0;
  for (size_t i = 1; i <= 3; i++) {
    double e, n, z, o, c;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%lf %lf %lf %lf %lf", &e, &n, &z, &o, &c), 5);
    double q = log10((c + 0.5) / (o + 0.5));
    sum = sum + q * q;
  }
  char expected[64];
  snprintf(expected, sizeof expected, "# misfit %.17g", sqrt(sum / 3.0));
  EXPECT_EQ(lines[4], expected);
}

TEST(ForwardReports, OneEvaluationOfThePointsAndOnceMoreForAGrid) {
  // ALPHA nan: every density of the beta model is NaN and reported; every load is NaN.
  TempDir dir;
  write_inputs(dir, with_line("ALPHA", "ALPHA nan"), "# none\n");
  const std::string grid = "--grid 531000,533000,1377000,1379000,1000 ";
  RunResult once = run_vulmar(dir.path, "--forward " + grid + ARGS);
  ASSERT_EQ(once.status, 0) << once.err;
  size_t first = once.err.find("ERROR: x_norm=");
  ASSERT_NE(first, std::string::npos) << once.err;
  const std::string start_up = once.err.substr(0, first);
  const std::string reports = once.err.substr(first);
  EXPECT_EQ(count_lines(reports), 1 + 4 * 5);  // the normaliser, then every cell
  AsciiGrid g = read_grid(dir.file("deposit.asc"));
  ASSERT_EQ(g.rows.size(), 3u);
  std::vector<std::string> asc = lines_of(read_file(dir.file("deposit.asc")));
  ASSERT_EQ(asc.size(), 9u);
  for (size_t k = 6; k < asc.size(); k++) EXPECT_EQ(asc[k], "-9999 -9999 -9999");

  write_file(dir.file("points.txt"), POINTS);
  RunResult points = run_vulmar(dir.path, "--forward " + ARGS);
  EXPECT_EQ(points.status, 0);
  EXPECT_EQ(points.err, start_up + reports + reports + reports);
  RunResult both = run_vulmar(dir.path, "--forward " + grid + ARGS);
  EXPECT_EQ(both.err, start_up + reports + reports + reports + reports);
  std::vector<std::string> table = lines_of(both.out);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_TRUE(ends_with(table[1], "nan")) << table[1];
  EXPECT_TRUE(table[4] == "# misfit nan" || table[4] == "# misfit -nan") << table[4];
}

TEST(ForwardFailures, GridFileAndStandardOutput) {
  TempDir dir;
  write_inputs(dir, CONFIG, POINTS);
  const std::string grid = "--forward --grid 531000,533000,1377000,1379000,500 ";

  // Opened before any computation: nothing on standard output, no "Finished.".
  RunResult missing = run_vulmar(dir.path, grid + "--grid-file no/such/dir.asc " + ARGS);
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(ends_with(missing.err,
                        "Cannot open grid file=[no/such/dir.asc]:[No such file or directory]. "
                        "Exiting.\n"))
      << missing.err;
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(read_file(dir.file("node_")), LOG_WIND);

  RunResult full = run_vulmar(dir.path, grid + "--grid-file /dev/full " + ARGS);
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(ends_with(full.err,
                        "Cannot write grid file=[/dev/full]:[No space left on device]. Exiting.\n"))
      << full.err;
  EXPECT_EQ(read_file(dir.file("node_")), LOG_WIND);

  std::string cmd = "cd '" + dir.path + "' && '" VULMAR_BINARY "' --forward " + ARGS +
                    " >/dev/full 2>stderr.txt";
  int raw = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
  EXPECT_TRUE(ends_with(read_file(dir.file("stderr.txt")),
                        "Cannot write the point table to standard output:[No space left on "
                        "device]. Exiting.\n"))
      << read_file(dir.file("stderr.txt"));
  EXPECT_EQ(read_file(dir.file("node_")), LOG_WIND);
}

}  // namespace
