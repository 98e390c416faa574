// Whole runs with field data as it comes: a survey in longitude and latitude gives the bytes of
// the same survey projected beforehand; a sounding given as where the wind blows from gives
// those of the same sounding turned by hand; and each bad value ends the run in one line,
// before any search.
#include <proj.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "input/projection.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

const std::string VENT_LINES = "VENT_EASTING 532000\nVENT_NORTHING 1378000\n";

// The small scenario with its vent lines replaced by `vent` and `extra` lines added.
std::string config_with(const std::string& vent, const std::string& extra = "") {
  std::string c = CONFIG;
  size_t at = c.find(VENT_LINES);
  EXPECT_NE(at, std::string::npos);
  return c.replace(at, VENT_LINES.size(), vent) + extra;
}

struct FieldRun {
  TempDir dir;
  RunResult result;
  FieldRun(const std::string& config, const std::string& points, const std::string& wind,
           const std::string& options = "") {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), wind);
    result = run_vulmar(dir.path, options + ARGS, "OMP_NUM_THREADS=2 VULMAR_SEED=7");
  }
  std::string log() const { return read_file(dir.file("node_")); }
  std::string summary() const { return read_file(dir.file("plume2.dat")); }
};

// A survey round Vesuvius, in degrees, with elevations and loads as a survey gives them.
const LonLat VENT = {14.426, 40.821};
const LonLat SITES[] = {{14.3712, 40.8275}, {14.4153, 40.7131}, {14.3951, 40.8452}};
const char* const SITE_REST[] = {"580.6 55.013", "1016.8 19.782", "776.0 78.285"};

std::string g17(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The survey as it comes, in degrees.
std::string survey_in_degrees() {
  std::string text = "# longitude latitude elevation kg/m2\n";
  for (int i = 0; i < 3; i++)
    text += g17(SITES[i].longitude) + " " + g17(SITES[i].latitude) + " " + SITE_REST[i] + "\n";
  return text;
}
const std::string DEGREES_CONFIG =
    config_with("VENT_EASTING 14.426\nVENT_NORTHING 40.821\n", "LONLAT 1\n");

// The same survey and vent in metres of the vent's zone, every value written so that it reads
// back to the same double.
struct ProjectedSurvey {
  std::string config, points;
  double x[4], y[4];  // the vent, then the sites
  ProjectedSurvey() {
    const LonLat all[4] = {VENT, SITES[0], SITES[1], SITES[2]};
    EXPECT_EQ(project_lonlat("EPSG:32633", all, 4, x, y), STATUS_OK);
    points = "# easting northing elevation kg/m2\n";
    for (int i = 0; i < 3; i++)
      points += g17(x[i + 1]) + " " + g17(y[i + 1]) + " " + SITE_REST[i] + "\n";
    config = config_with("VENT_EASTING " + g17(x[0]) + "\nVENT_NORTHING " + g17(y[0]) + "\n");
  }
};

TEST(GeographicInput, SameBytesAsTheSurveyProjectedBeforehand) {
  FieldRun geographic(DEGREES_CONFIG, survey_in_degrees(), WIND);
  ASSERT_EQ(geographic.result.status, 0) << geographic.result.err;
  const ProjectedSurvey metric;
  FieldRun projected(metric.config, metric.points, WIND);
  ASSERT_EQ(projected.result.status, 0) << projected.result.err;

  EXPECT_EQ(count_lines(geographic.result.out), 101);
  EXPECT_EQ(geographic.result.out, projected.result.out);
  EXPECT_EQ(geographic.summary(), projected.summary());
  // The log names the system and the vent after the configuration stage, then the points.
  EXPECT_EQ(geographic.log().substr(0, geographic.log().find("ENTER[get_wind]")),
            LOG_MODEL +
                "PROJECTION = EPSG:32633 (UTM zone 33N, from the vent)\n"
                "Vent projected: longitude 14.426, latitude 40.821 -> easting 451595.238 m, "
                "northing 4519045.174 m\n"
                "EXIT[get_points]:Read 3 points.\n"
                "Projected 3 points into EPSG:32633.\n");
  EXPECT_EQ(ends_with(geographic.log(), LOG_WIND.substr(LOG_POINTS.size()) + "Finished.\n"),
            true);
}

// The wind lines as a sounding gives them, and as the program's own convention does.
const std::string WIND_SOUNDING =
    "# height speed direction (from)\n1000 4 50\n2500 7 60\n4000 11 65\n6000 15 70\n"
    "8000 19 75\n11000 24 80\n";
const std::string WIND_TURNED =
    "# height speed direction (towards)\n1000 4 230\n2500 7 240\n4000 11 245\n6000 15 250\n"
    "8000 19 255\n11000 24 260\n";

TEST(WindFrom, SoundingAsGivenRunsAsTheSoundingTurned) {
  ASSERT_EQ(WIND_TURNED.substr(WIND_TURNED.find('\n')), WIND.substr(WIND.find('\n')));
  FieldRun from(config_with(VENT_LINES, "WIND_FROM 1\n"), POINTS, WIND_SOUNDING);
  FieldRun towards(CONFIG, POINTS, WIND_TURNED);
  ASSERT_EQ(from.result.status, 0) << from.result.err;
  ASSERT_EQ(towards.result.status, 0) << towards.result.err;
  EXPECT_EQ(from.result.out, towards.result.out);
  EXPECT_EQ(from.summary(), towards.summary());
  EXPECT_EQ(from.log(), LOG_WIND + "Finished.\n");  // the levels in the turned degrees
  EXPECT_EQ(from.log(), towards.log());
  // The sounding read the program's own way sends the ash the other way: another fit.
  FieldRun pasted(CONFIG, POINTS, WIND_SOUNDING);
  ASSERT_EQ(pasted.result.status, 0) << pasted.result.err;
  EXPECT_NE(pasted.result.out, towards.result.out);
}

// The words of a line, split at `separator` (white space when it is a space).
std::vector<std::string> fields(const std::string& line, char separator = ' ') {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string word;
  if (separator == ' ')
    while (in >> word) out.push_back(word);
  else
    while (std::getline(in, word, separator)) out.push_back(word);
  return out;
}

// A geographic table or CSV against the metric one: the coordinates as read first, the rest as
// the metric run gives it, and the metric run's coordinates as the last two columns.
void expect_as_read_then_metres(const std::string& geographic, const std::string& metric,
                                char separator, size_t header_lines) {
  std::vector<std::string> g = lines_of(geographic), m = lines_of(metric);
  ASSERT_EQ(g.size(), m.size());
  ASSERT_GE(g.size(), header_lines + 3);
  for (size_t row = header_lines; row < header_lines + 3; row++) {
    std::vector<std::string> gf = fields(g[row], separator), mf = fields(m[row], separator);
    ASSERT_EQ(gf.size(), mf.size() + 2) << g[row];
    const size_t site = row - header_lines;
    EXPECT_EQ(gf[0], g17(SITES[site].longitude));
    EXPECT_EQ(gf[1], g17(SITES[site].latitude));
    for (size_t k = 2; k < mf.size(); k++) EXPECT_EQ(gf[k], mf[k]) << "row " << row << " col " << k;
    EXPECT_EQ(gf[mf.size()], mf[0]);
    EXPECT_EQ(gf[mf.size() + 1], mf[1]);
  }
  for (size_t row = header_lines + 3; row < g.size(); row++) EXPECT_EQ(g[row], m[row]);
}

// The EPSG code that PROJ finds for the system a .prj file holds, or "" when it finds none.
std::string epsg_of_prj(const std::string& path) {
  std::string wkt = read_file(path);
  if (wkt.empty()) return "";
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* crs = proj_create(ctx, wkt.c_str());
  std::string code;
  if (crs != nullptr) {
    int* confidence = nullptr;
    PJ_OBJ_LIST* found = proj_identify(ctx, crs, "EPSG", nullptr, &confidence);
    if (found != nullptr && proj_list_get_count(found) > 0 && confidence[0] >= 70) {
      PJ* best = proj_list_get(ctx, found, 0);
      code = proj_get_id_code(best, 0);
      proj_destroy(best);
    }
    proj_int_list_destroy(confidence);
    proj_list_destroy(found);
    proj_destroy(crs);
  }
  proj_context_destroy(ctx);
  return code;
}

const std::string GRID = "--grid 440000,460000,4505000,4525000,500 ";

TEST(GeographicInput, ForwardTableAsReadThenMetresAndAGridAGisPlaces) {
  FieldRun geographic(DEGREES_CONFIG, survey_in_degrees(), WIND, "--forward --classes " + GRID);
  ASSERT_EQ(geographic.result.status, 0) << geographic.result.err;
  const ProjectedSurvey metric;
  FieldRun projected(metric.config, metric.points, WIND, "--forward --classes " + GRID);
  ASSERT_EQ(projected.result.status, 0) << projected.result.err;

  EXPECT_EQ(lines_of(geographic.result.out)[0],
            "# longitude_deg latitude_deg elevation_m observed_kg_m2 computed_kg_m2 class_1 "
            "class_2 class_3 class_4 x_m y_m");
  expect_as_read_then_metres(geographic.result.out, projected.result.out, ' ', 1);

  // The grid in the projected system, as from the metres; its system beside it.
  EXPECT_EQ(read_file(geographic.dir.file("deposit.asc")),
            read_file(projected.dir.file("deposit.asc")));
  EXPECT_EQ(epsg_of_prj(geographic.dir.file("deposit.prj")), "32633");
  EXPECT_FALSE(file_exists(projected.dir.file("deposit.prj")));  // no system known

  if (std::system("command -v gdalinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gdalinfo is not installed";
  std::string cmd = "cd '" + geographic.dir.path + "' && gdalinfo deposit.asc > info.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string info = read_file(geographic.dir.file("info.txt"));
  EXPECT_NE(info.find("deposit.prj"), std::string::npos) << info;
  EXPECT_NE(info.find("PROJCRS[\"WGS 84 / UTM zone 33N\""), std::string::npos) << info;
}

// Without LONLAT the points are in metres already; PROJECTION only names their grid.
TEST(GeographicInput, ProjectionAloneNamesTheGridOfMetres) {
  const ProjectedSurvey metric;
  FieldRun named(metric.config + "PROJECTION EPSG:32633\n", metric.points, WIND,
                 "--forward --grid-file map.asc " + GRID);
  FieldRun plain(metric.config, metric.points, WIND, "--forward --grid-file map.asc " + GRID);
  ASSERT_EQ(named.result.status, 0) << named.result.err;
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  EXPECT_EQ(named.result.out, plain.result.out);
  EXPECT_EQ(read_file(named.dir.file("map.asc")), read_file(plain.dir.file("map.asc")));
  EXPECT_EQ(epsg_of_prj(named.dir.file("map.prj")), "32633");
  EXPECT_FALSE(file_exists(plain.dir.file("map.prj")));
  EXPECT_EQ(named.log(), LOG_MODEL + "PROJECTION = EPSG:32633\n" +
                             plain.log().substr(LOG_MODEL.size()));
}

TEST(GeographicInput, ReportFitAsReadThenMetresAndTheMapsSystem) {
  FieldRun geographic(DEGREES_CONFIG, survey_in_degrees(), WIND, "--report out ");
  ASSERT_EQ(geographic.result.status, 0) << geographic.result.err;
  const ProjectedSurvey metric;
  FieldRun projected(metric.config, metric.points, WIND, "--report out ");
  ASSERT_EQ(projected.result.status, 0) << projected.result.err;
  EXPECT_EQ(geographic.result.out, projected.result.out);

  const std::string fit = read_file(geographic.dir.file("out/fit.csv"));
  EXPECT_EQ(lines_of(fit)[0],
            "longitude_deg,latitude_deg,elevation_m,observed_kg_m2,computed_kg_m2,"
            "computed_minus_observed_kg_m2,computed_over_observed,x_m,y_m");
  expect_as_read_then_metres(fit, read_file(projected.dir.file("out/fit.csv")), ',', 1);
  EXPECT_EQ(read_file(geographic.dir.file("out/deposit.asc")),
            read_file(projected.dir.file("out/deposit.asc")));
  EXPECT_EQ(epsg_of_prj(geographic.dir.file("out/deposit.prj")), "32633");
  EXPECT_FALSE(file_exists(projected.dir.file("out/deposit.prj")));

  // The summary: the vent in the metres the model ran in, and where it was given.
  auto g = nlohmann::json::parse(read_file(geographic.dir.file("out/summary.json")));
  auto m = nlohmann::json::parse(read_file(projected.dir.file("out/summary.json")));
  EXPECT_EQ(g["configuration"]["VENT_EASTING"], m["configuration"]["VENT_EASTING"]);
  EXPECT_EQ(g["configuration"]["VENT_NORTHING"], m["configuration"]["VENT_NORTHING"]);
  EXPECT_EQ(g["configuration"]["LONLAT"], 1);
  EXPECT_EQ(g["coordinate_system"],
            nlohmann::json({{"name", "EPSG:32633"}, {"vent_longitude", 14.426},
                            {"vent_latitude", 40.821}}));
  EXPECT_FALSE(m.contains("coordinate_system"));
  EXPECT_FALSE(m["configuration"].contains("LONLAT"));
}

// A wind that follows the plume lays every candidate's levels out from the kept lines: those
// are turned as the file's.
TEST(WindFrom, KeptLinesOfAWindThatFollowsThePlumeTurnedToo) {
  const std::string follows = "WIND_FOLLOWS_PLUME 1\nSEARCHES 10\n";
  FieldRun from(config_with(VENT_LINES, follows + "WIND_FROM 1\n"), POINTS, WIND_SOUNDING);
  FieldRun towards(config_with(VENT_LINES, follows), POINTS, WIND_TURNED);
  FieldRun pasted(config_with(VENT_LINES, follows), POINTS, WIND_SOUNDING);
  ASSERT_EQ(from.result.status, 0) << from.result.err;
  ASSERT_EQ(towards.result.status, 0) << towards.result.err;
  ASSERT_EQ(pasted.result.status, 0) << pasted.result.err;
  EXPECT_EQ(count_lines(from.result.out), 11);
  EXPECT_EQ(from.result.out, towards.result.out);
  EXPECT_EQ(from.log(), towards.log());
  EXPECT_NE(pasted.result.out, towards.result.out);
}

struct BadValueCase {
  const char* name;
  std::string config;
  std::string points;
  std::string line;  // the last line on standard error
};

void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

const std::string DEGREE_VENT = "VENT_EASTING 14.426\nVENT_NORTHING 40.821\n";
const std::string DEGREE_POINTS = "14.3712 40.8275 580.6 55.013\n14.4153 40.7131 1016.8 19.782\n";

const BadValueCase BAD_VALUES[] = {
    {"LonlatTwo", config_with(VENT_LINES, "LONLAT 2\n"), POINTS,
     "Configuration refused: LONLAT = 2, must be 0 or 1.\n"},
    {"WindFromTwo", config_with(VENT_LINES, "WIND_FROM 2\n"), POINTS,
     "Configuration refused: WIND_FROM = 2, must be 0 or 1.\n"},
    {"VentLatitudeBeyond90", config_with("VENT_EASTING 14\nVENT_NORTHING 91\n", "LONLAT 1\n"),
     DEGREE_POINTS,
     "Configuration refused: VENT_NORTHING = 91, a latitude with LONLAT 1, must be from -90 to "
     "90.\n"},
    {"VentLongitudeBeyond180", config_with("VENT_EASTING 181\nVENT_NORTHING 40\n", "LONLAT 1\n"),
     DEGREE_POINTS,
     "Configuration refused: VENT_EASTING = 181, a longitude with LONLAT 1, must be from -180 to "
     "180.\n"},
    {"PolarVentWithoutProjection",
     config_with("VENT_EASTING -60\nVENT_NORTHING -85\n", "LONLAT 1\n"), DEGREE_POINTS,
     "Configuration refused: VENT_NORTHING = -85 lies beyond the UTM zones (80 S to 84 N): name the "
     "coordinate system with PROJECTION.\n"},
    {"UnknownCode", config_with(DEGREE_VENT, "LONLAT 1\nPROJECTION EPSG:99999\n"), DEGREE_POINTS,
     "Configuration refused: PROJECTION = EPSG:99999, a coordinate system PROJ does not know.\n"},
    {"GeographicCodeForMetres", config_with(VENT_LINES, "PROJECTION EPSG:4326\n"), POINTS,
     "Configuration refused: PROJECTION = EPSG:4326 (WGS 84), must be a projected coordinate "
     "system: the model computes in metres.\n"},
    {"PointLatitudeBeyond90", config_with(DEGREE_VENT, "LONLAT 1\n"),
     DEGREE_POINTS + "14.4 91.5 700 3\n",
     "Points file=[points.txt] point 3: latitude 91.5, must be from -90 to 90. Exiting.\n"},
    {"PointLongitudeBeyond180", config_with(DEGREE_VENT, "LONLAT 1\n"),
     "# sites\n194.4 40.8 700 3\n" + DEGREE_POINTS,
     "Points file=[points.txt] point 1: longitude 194.4, must be from -180 to 180. Exiting.\n"},
    // Metres read as degrees: the usual slip when LONLAT is left in.
    {"MetresReadAsDegrees", config_with(VENT_LINES, "LONLAT 1\n"), POINTS,
     "Configuration refused: VENT_EASTING = 532000, a longitude with LONLAT 1, must be from -180 "
     "to 180.\n"},
};

class BadValue : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadValue, OneLineStatusOneAndNoSearch) {
  const BadValueCase& c = GetParam();
  FieldRun run(c.config, c.points, WIND);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.out, "");  // not even the header of the result lines
  EXPECT_TRUE(ends_with(run.result.err, "\n" + c.line)) << run.result.err;
  EXPECT_FALSE(file_exists(run.dir.file("plume2.dat")));
}

INSTANTIATE_TEST_SUITE_P(Runs, BadValue, ::testing::ValuesIn(BAD_VALUES),
                         [](const ::testing::TestParamInfo<BadValueCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
