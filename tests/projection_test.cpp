// Longitude and latitude into metres: the UTM zone rule, projections against PROJ's own cs2cs
// in two zones (one in each hemisphere), the coordinate system settled from the configuration
// and its refusals, the points projected and kept as read, and the .prj that a GIS reads.
#include <proj.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alloc.hpp"
#include "input/projection.hpp"
#include "output/prj_file.hpp"
#include "support.hpp"

namespace {

// --- The UTM zone --------------------------------------------------------------------------

struct ZoneCase {
  double longitude;
  double latitude;
  int32_t zone;
  int32_t code;
};

TEST(UtmZone, FromTheVentsLongitudeAndHemisphere) {
  const ZoneCase cases[] = {
      {-180.0, 10.0, 1, 32601},    {-174.000001, 10.0, 1, 32601}, {-174.0, 10.0, 2, 32602},
      {0.0, 0.0, 31, 32631},       {-0.000001, 0.0, 30, 32630},   {5.999999, 45.0, 31, 32631},
      {6.0, 45.0, 32, 32632},      {14.426, 40.821, 33, 32633},   {-72.614, -41.326, 18, 32718},
      {179.999999, -1.0, 60, 32760}, {180.0, 50.0, 60, 32660},
      // Latitude 0 counts as north; a hair below it as south.
      {100.0, -0.0, 47, 32647},    {100.0, -1e-9, 47, 32747},
      // No special zones: south-western Norway and Svalbard follow the rule.
      {5.5, 60.5, 31, 32631},      {15.0, 78.0, 33, 32633},
  };
  for (const ZoneCase& c : cases) {
    EXPECT_EQ(utm_zone(c.longitude), c.zone) << c.longitude;
    EXPECT_EQ(utm_epsg_code(c.longitude, c.latitude), c.code) << c.longitude << " " << c.latitude;
  }
}

// --- Against cs2cs -------------------------------------------------------------------------

struct ReferencePoint {
  LonLat at;
  double easting;
  double northing;
};

// Made with PROJ 9.1.1's cs2cs, which reads latitude first for EPSG:4326:
//   printf "40.821 14.426\n40.83 14.37\n41.2 14.9\n41.9 12.5\n" |
//     cs2cs -f %.4f EPSG:4326 EPSG:32633
// Rome (12.5 E) lies in zone 32 and is projected into the vent's zone 33 all the same.
const ReferencePoint ZONE_33N[] = {
    {{14.426, 40.821}, 451595.2380, 4519045.1744},
    {{14.37, 40.83}, 446879.9774, 4520076.6749},
    {{14.9, 41.2}, 491615.3198, 4560964.1654},
    {{12.5, 41.9}, 292624.8753, 4641695.8779},
};
//   printf -- "-41.326 -72.614\n-41.0 -72.0\n-42.4 -73.5\n-40.6 -71.5\n" |
//     cs2cs -f %.4f EPSG:4326 EPSG:32718
// The last point lies in zone 19, projected into the vent's zone 18.
const ReferencePoint ZONE_18S[] = {
    {{-72.614, -41.326}, 699681.7770, 5422306.4421},
    {{-72.0, -41.0}, 752320.8479, 5456907.0456},
    {{-73.5, -42.4}, 623446.7073, 5304720.9344},
    {{-71.5, -40.6}, 796156.1783, 5499754.5878},
};

template <size_t N>
void expect_as_cs2cs(const char* name, const ReferencePoint (&ref)[N]) {
  std::vector<LonLat> in;
  for (const ReferencePoint& r : ref) in.push_back(r.at);
  std::vector<double> x(N), y(N);
  ASSERT_EQ(project_lonlat(name, in.data(), (int32_t)N, x.data(), y.data()), STATUS_OK);
  for (size_t i = 0; i < N; i++) {
    EXPECT_NEAR(x[i], ref[i].easting, 0.001) << name << " point " << i;
    EXPECT_NEAR(y[i], ref[i].northing, 0.001) << name << " point " << i;
  }
}

TEST(Projection, AsCs2csToTheMillimetreInBothHemispheres) {
  expect_as_cs2cs("EPSG:32633", ZONE_33N);
  expect_as_cs2cs("EPSG:32718", ZONE_18S);
}

// --- The system settled from the configuration ---------------------------------------------

struct SettleCase {
  const char* name;
  std::function<void(Configuration&)> change;  // from a vent at Vesuvius in degrees, LONLAT 1
  std::string err;                             // the one refusal line, or empty
  std::string log;                             // what the log gets when it passes
  std::string system;                          // the system's name, when one is settled
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

void name_projection(Configuration& c, const char* text) {
  snprintf(c.projection.text, sizeof c.projection.text, "%s", text);
  c.projection.length = (int32_t)strlen(text);
}

const std::string VESUVIUS_VENT =
    "Vent projected: longitude 14.426, latitude 40.821 -> easting 451595.238 m, northing "
    "4519045.174 m\n";

const SettleCase SETTLE_CASES[] = {
    {"UtmZoneOfTheVent", [](Configuration&) {}, "",
     "PROJECTION = EPSG:32633 (UTM zone 33N, from the vent)\n" + VESUVIUS_VENT, "EPSG:32633"},
    {"SouthernVent",
     [](Configuration& c) {
       c.eruption.vent_easting = -72.614;
       c.eruption.vent_northing = -41.326;
     },
     "",
     "PROJECTION = EPSG:32718 (UTM zone 18S, from the vent)\nVent projected: longitude -72.614, "
     "latitude -41.326 -> easting 699681.777 m, northing 5422306.442 m\n",
     "EPSG:32718"},
    {"NamedSystem", [](Configuration& c) { name_projection(c, "EPSG:32633"); }, "",
     "PROJECTION = EPSG:32633\n" + VESUVIUS_VENT, "EPSG:32633"},
    {"NamedSystemAuthorityInAnyCase", [](Configuration& c) { name_projection(c, "epsg:32633"); },
     "", "PROJECTION = epsg:32633\n" + VESUVIUS_VENT, "epsg:32633"},
    // A system whose authority orders its axes northing first still gives easting first:
    //   printf "40.821 14.426\n" | cs2cs -f %.4f EPSG:4326 EPSG:3035
    // prints northing 1980136.5882, easting 4695850.4282.
    {"NorthingFirstSystem", [](Configuration& c) { name_projection(c, "EPSG:3035"); }, "",
     "PROJECTION = EPSG:3035\nVent projected: longitude 14.426, latitude 40.821 -> easting "
     "4695850.428 m, northing 1980136.588 m\n",
     "EPSG:3035"},
    // Without LONLAT the points are in metres already: the system only names their grid.
    {"MetresNamed",
     [](Configuration& c) {
       c.lonlat = 0;
       c.eruption.vent_easting = 451595.0;
       c.eruption.vent_northing = 4519045.0;
       name_projection(c, "EPSG:32633");
     },
     "", "PROJECTION = EPSG:32633\n", "EPSG:32633"},
    {"MetresUnnamed",
     [](Configuration& c) {
       c.lonlat = 0;
       c.eruption.vent_easting = 451595.0;
       c.eruption.vent_northing = 4519045.0;
     },
     "", "", ""},
    // The polar caps: UTM ends at 84 N and 80 S.
    {"VentAt84NorthPasses", [](Configuration& c) { c.eruption.vent_northing = 84.0; }, "",
     "", "EPSG:32633"},
    {"VentAt80SouthPasses", [](Configuration& c) { c.eruption.vent_northing = -80.0; }, "", "",
     "EPSG:32733"},
    {"VentBeyond84North", [](Configuration& c) { c.eruption.vent_northing = 84.5; },
     "Configuration refused: VENT_NORTHING = 84.5 lies beyond the UTM zones (80 S to 84 N): name "
     "the coordinate system with PROJECTION.\n",
     "", ""},
    {"VentBeyond80South", [](Configuration& c) { c.eruption.vent_northing = -80.001; },
     "Configuration refused: VENT_NORTHING = -80.001 lies beyond the UTM zones (80 S to 84 N): "
     "name the coordinate system with PROJECTION.\n",
     "", ""},
    {"VentJustBeyond84North", [](Configuration& c) { c.eruption.vent_northing = 84.0000000001; },
     "Configuration refused: VENT_NORTHING = 84.0000000001 lies beyond the UTM zones (80 S to 84 "
     "N): name the coordinate system with PROJECTION.\n",
     "", ""},
    // The vent in the log as it was given, every digit of it.
    {"VentGivenToTheTenthDecimal",
     [](Configuration& c) {
       c.eruption.vent_easting = 14.4260000001;
       c.eruption.vent_northing = 40.8210000001;
     },
     "",
     "PROJECTION = EPSG:32633 (UTM zone 33N, from the vent)\nVent projected: longitude "
     "14.4260000001, latitude 40.8210000001 -> easting 451595.238 m, northing 4519045.174 m\n",
     "EPSG:32633"},
    // A polar system's axes run along meridians, and pass.
    {"PolarVentWithANamedSystem",
     [](Configuration& c) {
       c.eruption.vent_northing = 88.0;
       name_projection(c, "EPSG:3413");
     },
     "", "", "EPSG:3413"},
    {"SouthPolarVentWithANamedSystem",
     [](Configuration& c) {
       c.eruption.vent_northing = -81.0;
       name_projection(c, "EPSG:3031");
     },
     "", "", "EPSG:3031"},
    // Names that are refused.
    {"UnknownCode", [](Configuration& c) { name_projection(c, "EPSG:99999"); },
     "Configuration refused: PROJECTION = EPSG:99999, a coordinate system PROJ does not know.\n",
     "", ""},
    {"UnknownAuthority", [](Configuration& c) { name_projection(c, "NOPE:32633"); },
     "Configuration refused: PROJECTION = NOPE:32633, a coordinate system PROJ does not know.\n",
     "", ""},
    // PROJ alone would read a bare name as the nearest one it knows.
    {"NotACode", [](Configuration& c) { name_projection(c, "foo"); },
     "Configuration refused: PROJECTION = foo, must be a code such as EPSG:32633.\n", "", ""},
    {"CodeMissing", [](Configuration& c) { name_projection(c, "EPSG:"); },
     "Configuration refused: PROJECTION = EPSG:, must be a code such as EPSG:32633.\n", "", ""},
    {"GeographicCode", [](Configuration& c) { name_projection(c, "EPSG:4326"); },
     "Configuration refused: PROJECTION = EPSG:4326 (WGS 84), must be a projected coordinate "
     "system: the model computes in metres.\n",
     "", ""},
    {"GeographicCodeNamingMetres",
     [](Configuration& c) {
       c.lonlat = 0;
       name_projection(c, "EPSG:4326");
     },
     "Configuration refused: PROJECTION = EPSG:4326 (WGS 84), must be a projected coordinate "
     "system: the model computes in metres.\n",
     "", ""},
    {"SystemInFeet", [](Configuration& c) { name_projection(c, "EPSG:2227"); },
     "Configuration refused: PROJECTION = EPSG:2227 (NAD83 / California zone 3 (ftUS)), must give "
     "eastings and northings in metres.\n",
     "", ""},
    {"SouthOrientatedSystem", [](Configuration& c) { name_projection(c, "EPSG:22275"); },
     "Configuration refused: PROJECTION = EPSG:22275 (Cape / Lo15), must give eastings and "
     "northings in metres.\n",
     "", ""},
};

class Settle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(Settle, GivesTheSystemOrOneLine) {
  const SettleCase& c = GetParam();
  Configuration config;
  config.lonlat = 1;
  config.eruption.vent_easting = 14.426;
  config.eruption.vent_northing = 40.821;
  c.change(config);
  const Eruption before = config.eruption;
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  CoordinateSystem cs;
  testing::internal::CaptureStderr();
  Status status = settle_coordinate_system(config, log, cs);
  std::string err = testing::internal::GetCapturedStderr();
  std::string logged = stream_text(log);
  fclose(log);
  const std::unique_ptr<void, void (*)(void*)> wkt((void*)cs.wkt_esri, vulmar_release);
  EXPECT_EQ(err, c.err);
  if (!c.err.empty()) {
    EXPECT_EQ(status, STATUS_FAILED);
    return;
  }
  EXPECT_EQ(status, STATUS_OK);
  if (!c.log.empty()) {
    EXPECT_EQ(logged, c.log);
  }
  EXPECT_EQ(std::string(cs.name), c.system);
  EXPECT_EQ(cs.wkt_esri != nullptr, !c.system.empty());
  if (config.lonlat == 1) {
    EXPECT_EQ(cs.projects_inputs, 1);
    EXPECT_EQ(cs.vent_as_read.longitude, before.vent_easting);
    EXPECT_EQ(cs.vent_as_read.latitude, before.vent_northing);
    EXPECT_NE(config.eruption.vent_easting, before.vent_easting);
  } else {
    EXPECT_EQ(cs.projects_inputs, 0);
    EXPECT_EQ(config.eruption.vent_easting, before.vent_easting);
    EXPECT_EQ(config.eruption.vent_northing, before.vent_northing);
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, Settle, ::testing::ValuesIn(SETTLE_CASES),
                         [](const ::testing::TestParamInfo<SettleCase>& info) {
                           return std::string(info.param.name);
                         });

// --- The points ----------------------------------------------------------------------------

// Points as the points reader leaves them, longitude and latitude in easting and northing.
struct Points {
  std::vector<Point> block;
  PointSet set;
  explicit Points(const std::vector<LonLat>& at) : block(at.size()) {
    for (size_t i = 0; i < at.size(); i++) {
      block[i] = Point{};
      block[i].easting = at[i].longitude;
      block[i].northing = at[i].latitude;
      block[i].elevation = 100.0 + (double)i;
      block[i].observed_mass = 1.5 * (double)i;
    }
    set.points = block.data();
    set.count = (int32_t)block.size();
  }
};

CoordinateSystem projecting(const char* name) {
  CoordinateSystem cs;
  snprintf(cs.name, sizeof cs.name, "%s", name);
  cs.projects_inputs = 1;
  return cs;
}

TEST(ProjectPoints, IntoMetresKeepingWhatWasRead) {
  std::vector<LonLat> at;
  for (const ReferencePoint& r : ZONE_18S) at.push_back(r.at);
  Points pts(at);
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(project_points(projecting("EPSG:32718"), "points.txt", log, pts.set), STATUS_OK);
  EXPECT_EQ(stream_text(log), "Projected 4 points into EPSG:32718.\n");
  fclose(log);
  ASSERT_NE(pts.set.as_read, nullptr);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(pts.block[i].easting, ZONE_18S[i].easting, 0.001);
    EXPECT_NEAR(pts.block[i].northing, ZONE_18S[i].northing, 0.001);
    EXPECT_EQ(pts.set.as_read[i].longitude, ZONE_18S[i].at.longitude);
    EXPECT_EQ(pts.set.as_read[i].latitude, ZONE_18S[i].at.latitude);
    EXPECT_EQ(pts.block[i].elevation, 100.0 + i);
    EXPECT_EQ(pts.block[i].observed_mass, 1.5 * i);
  }
  vulmar_release(pts.set.as_read);
}

TEST(ProjectPoints, LeftAloneWhenTheInputsAreInMetres) {
  Points pts({{532000.0, 1378000.0}});
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  CoordinateSystem named = projecting("EPSG:32633");
  named.projects_inputs = 0;
  EXPECT_EQ(project_points(named, "points.txt", log, pts.set), STATUS_OK);
  EXPECT_EQ(stream_text(log), "");
  fclose(log);
  EXPECT_EQ(pts.set.as_read, nullptr);
  EXPECT_EQ(pts.block[0].easting, 532000.0);
  EXPECT_EQ(pts.block[0].northing, 1378000.0);
}

TEST(ProjectPoints, EachBadPositionRefusedInOneLine) {
  const struct {
    LonLat at;
    std::string err;
  } cases[] = {
      {{180.5, 40.0},
       "Points file=[points.txt] point 2: longitude 180.5, must be from -180 to 180. Exiting.\n"},
      {{-181.0, 40.0},
       "Points file=[points.txt] point 2: longitude -181, must be from -180 to 180. Exiting.\n"},
      {{14.0, 90.5},
       "Points file=[points.txt] point 2: latitude 90.5, must be from -90 to 90. Exiting.\n"},
      {{14.0, -91.0},
       "Points file=[points.txt] point 2: latitude -91, must be from -90 to 90. Exiting.\n"},
      {{14.0, INFINITY},
       "Points file=[points.txt] point 2: latitude inf, must be from -90 to 90. Exiting.\n"},
      {{NAN, 40.0},
       "Points file=[points.txt] point 2: longitude nan, must be from -180 to 180. Exiting.\n"},
      // Just beyond an edge: printed with the digits that tell it from the edge.
      {{180.00000000001, 40.0},
       "Points file=[points.txt] point 2: longitude 180.00000000001, must be from -180 to 180. "
       "Exiting.\n"},
      {{14.0, -90.0000000001},
       "Points file=[points.txt] point 2: latitude -90.0000000001, must be from -90 to 90. "
       "Exiting.\n"},
  };
  for (const auto& c : cases) {
    Points pts({{14.4, 40.8}, c.at});
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(project_points(projecting("EPSG:32633"), "points.txt", log, pts.set), STATUS_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    fclose(log);
  }
}

// The edges themselves are positions on the globe:
//   printf "40 180\n-40 -180\n90 14\n-90 14\n" | cs2cs -f %.4f EPSG:4326 EPSG:32660
TEST(ProjectPoints, EdgesOfTheGlobePass) {
  const ReferencePoint edges[] = {
      {{180.0, 40.0}, 756099.6480, 4432069.0569},
      {{-180.0, -40.0}, 756099.6480, -4432069.0569},
      {{14.0, 90.0}, 500000.0000, 9997964.9430},
      {{14.0, -90.0}, 500000.0000, -9997964.9430},
  };
  std::vector<LonLat> at;
  for (const ReferencePoint& r : edges) at.push_back(r.at);
  Points pts(at);
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(project_points(projecting("EPSG:32660"), "points.txt", log, pts.set), STATUS_OK);
  fclose(log);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(pts.block[i].easting, edges[i].easting, 0.001) << i;
    EXPECT_NEAR(pts.block[i].northing, edges[i].northing, 0.001) << i;
  }
  vulmar_release(pts.set.as_read);
}

// --- The .prj beside a grid ----------------------------------------------------------------

TEST(PrjFile, PathWhereGdalLooksForIt) {
  const struct {
    const char* grid;
    const char* prj;
  } cases[] = {
      {"deposit.asc", "deposit.prj"},     {"out/deposit.asc", "out/deposit.prj"},
      {"map.v2/grid", "map.v2/grid.prj"}, {"grid", "grid.prj"},
      {"a.b.asc", "a.b.prj"},             {"MAP.ASC", "MAP.prj"},
  };
  for (const auto& c : cases) EXPECT_EQ(prj_path_beside(c.grid), c.prj) << c.grid;
}

// Written from the settled system and read back by PROJ: the same system, one line.
TEST(PrjFile, ReadBackByProjNamesTheSameSystem) {
  for (const char* code : {"32633", "32718", "3035"}) {
    Configuration config;
    config.lonlat = 1;
    config.eruption.vent_easting = -72.614;
    config.eruption.vent_northing = -41.326;
    std::string name = std::string("EPSG:") + code;
    if (std::string(code) != "32718") name_projection(config, name.c_str());
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    CoordinateSystem cs;
    ASSERT_EQ(settle_coordinate_system(config, log, cs), STATUS_OK);
    fclose(log);
    const std::unique_ptr<void, void (*)(void*)> wkt((void*)cs.wkt_esri, vulmar_release);
    ASSERT_NE(cs.wkt_esri, nullptr);

    TempDir dir;
    std::string grid = dir.file("deposit.asc");
    ASSERT_EQ(write_prj_beside(grid.c_str(), cs.wkt_esri), STATUS_OK);
    std::string text = read_file(dir.file("deposit.prj"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;  // one line
    EXPECT_EQ(text.rfind("PROJCS[", 0), 0u) << text;      // the ESRI flavour of WKT 1

    PJ_CONTEXT* ctx = proj_context_create();
    PJ* read_back = proj_create(ctx, text.c_str());
    ASSERT_NE(read_back, nullptr) << text;
    PJ* expected = proj_create_from_database(ctx, "EPSG", code, PJ_CATEGORY_CRS, 0, nullptr);
    ASSERT_NE(expected, nullptr);
    // The ESRI flavour names no axes, so a system whose authority puts northing first reads
    // back as easting first: the rest must be the same.
    if (std::string(code) != "3035") {
      EXPECT_TRUE(proj_is_equivalent_to_with_ctx(ctx, read_back, expected,
                                                 PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS))
          << code;
    }
    int* confidence = nullptr;
    PJ_OBJ_LIST* found = proj_identify(ctx, read_back, "EPSG", nullptr, &confidence);
    ASSERT_NE(found, nullptr);
    ASSERT_GT(proj_list_get_count(found), 0);
    PJ* best = proj_list_get(ctx, found, 0);
    EXPECT_STREQ(proj_get_id_code(best, 0), code);
    EXPECT_GE(confidence[0], 70);
    proj_destroy(best);
    proj_int_list_destroy(confidence);
    proj_list_destroy(found);
    proj_destroy(expected);
    proj_destroy(read_back);
    proj_context_destroy(ctx);
  }
}

TEST(PrjFile, UnwritablePlaceSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_prj_beside("/nonexistent-dir/deposit.asc", "PROJCS[]"), STATUS_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open projection file=[/nonexistent-dir/deposit.prj]:[No such file or "
            "directory]. Exiting.\n");
}

}  // namespace
