// Field data as it comes, as the readers take it: the LONLAT, WIND_FROM and PROJECTION keywords
// (read, echoed, refused), and a wind file that gives where the wind blows from, every data line
// turned before the levels are laid out.
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/alloc.hpp"
#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "input/wind.hpp"
#include "model/plume.hpp"
#include "scenario.hpp"
#include "support.hpp"

namespace {

// --- The keywords --------------------------------------------------------------------------

struct KeywordCase {
  const char* name;
  std::string content;
  std::string err;  // echoes on standard error
  std::function<void(const Configuration&)> check;
};

void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

const std::string SIXTY_THREE(63, 'E');

const KeywordCase KEYWORD_CASES[] = {
    {"Absent", "COL_STEPS 5\n", "COL_STEPS = 5\n",
     [](const Configuration& c) {
       EXPECT_EQ(c.lonlat, false);
       EXPECT_EQ(c.wind_from, false);
       EXPECT_EQ(c.projection.length, 0);
       EXPECT_STREQ(c.projection.text, "");
     }},
    // Each is tried after every other keyword: one that an earlier keyword began would be taken
    // for that one, and echo as it.
    {"EachReadAndEchoed", "LONLAT 1\nWIND_FROM 1\nPROJECTION EPSG:32633\n",
     "LONLAT = 1\nWIND_FROM = 1\nPROJECTION = EPSG:32633\n",
     [](const Configuration& c) {
       EXPECT_EQ(c.lonlat, true);
       EXPECT_EQ(c.wind_from, true);
       EXPECT_STREQ(c.projection.text, "EPSG:32633");
       EXPECT_EQ(c.projection.length, 10);
     }},
    // Read as whole numbers, wide: 1.9 is 1, and 2^32 + 1 is kept as it is for the check.
    {"SwitchesReadAsWholeNumbers", "LONLAT 1.9\nWIND_FROM 4294967297\n",
     "LONLAT = 1\nWIND_FROM = 4294967297\n",
     [](const Configuration& c) {
       EXPECT_EQ(c.lonlat, true);
       EXPECT_EQ(c.wind_from, false);
       EXPECT_EQ(whole_as_read(c, *find_keyword("WIND_FROM")), 4294967297);
     }},
    {"SwitchOtherThanZeroOrOneStoredForTheCheck", "LONLAT 2\nWIND_FROM -1\n",
     "LONLAT = 2\nWIND_FROM = -1\n",
     [](const Configuration& c) {
       EXPECT_EQ(whole_as_read(c, *find_keyword("LONLAT")), 2);
       EXPECT_EQ(whole_as_read(c, *find_keyword("WIND_FROM")), -1);
     }},
    {"SwitchReadAgainIsItsLastValue", "LONLAT 2\nLONLAT 1\n", "LONLAT = 2\nLONLAT = 1\n",
     [](const Configuration& c) {
       EXPECT_EQ(c.lonlat, true);
       EXPECT_EQ(whole_as_read(c, *find_keyword("LONLAT")), 1);
     }},
    {"LaterLineReplacesEarlier", "LONLAT 1\nLONLAT 0\nPROJECTION EPSG:32633\nPROJECTION EPSG:2193\n",
     "LONLAT = 1\nLONLAT = 0\nPROJECTION = EPSG:32633\nPROJECTION = EPSG:2193\n",
     [](const Configuration& c) {
       EXPECT_EQ(c.lonlat, false);
       EXPECT_STREQ(c.projection.text, "EPSG:2193");
       EXPECT_EQ(c.projection.length, 9);
     }},
    {"ProjectionCarriageReturnIsNoPartOfIt", "PROJECTION EPSG:32718\r\n",
     "PROJECTION = EPSG:32718\n",
     [](const Configuration& c) {
       EXPECT_STREQ(c.projection.text, "EPSG:32718");
       EXPECT_EQ(c.projection.length, 10);
     }},
    {"ProjectionIsOneToken", "PROJECTION EPSG:32633 # Naples\n", "PROJECTION = EPSG:32633\n",
     [](const Configuration& c) { EXPECT_STREQ(c.projection.text, "EPSG:32633"); }},
    {"ProjectionLongestThatFits", "PROJECTION " + SIXTY_THREE + "\n",
     "PROJECTION = " + SIXTY_THREE + "\n",
     [](const Configuration& c) {
       EXPECT_EQ(std::string(c.projection.text), SIXTY_THREE);
       EXPECT_EQ(c.projection.length, 63);
     }},
    {"ProjectionTooLongKeepsWhatFitsAndItsLength", "PROJECTION " + SIXTY_THREE + "XYZ\n",
     "PROJECTION = " + SIXTY_THREE + "XYZ\n",
     [](const Configuration& c) {
       EXPECT_EQ(std::string(c.projection.text), SIXTY_THREE);
       EXPECT_EQ(c.projection.length, 66);
     }},
};

class Keyword : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(Keyword, ReadIntoItsFieldAndEchoed) {
  const KeywordCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("config.txt"), c.content);
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  Configuration config;
  testing::internal::CaptureStderr();
  Status status = read_config(dir.file("config.txt").c_str(), PLUME_MODELS, log, config);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, STATUS_OK);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(stream_text(log), "");
  fclose(log);
  c.check(config);
}

INSTANTIATE_TEST_SUITE_P(Files, Keyword, ::testing::ValuesIn(KEYWORD_CASES),
                         [](const ::testing::TestParamInfo<KeywordCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Their refusals ------------------------------------------------------------------------

// A configuration that passes every other check, its vent in metres.
Configuration sound_field_configuration() {
  Configuration c = sound_configuration();
  c.eruption.vent_easting = 532000.0;
  c.eruption.vent_northing = 1378000.0;
  return c;
}

void set_projection(Configuration& c, const std::string& text) {
  snprintf(c.projection.text, sizeof c.projection.text, "%s", text.c_str());
  c.projection.length = (int32_t)text.size();
}

struct RefusalCase {
  const char* name;
  std::function<void(Configuration&)> change;
  std::string line;  // the whole refusal line, or empty: it passes
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase REFUSAL_CASES[] = {
    {"MetresWithoutTheKeywordsPass", [](Configuration&) {}, ""},
    {"SwitchesOnPass",
     [](Configuration& c) {
       c.wind_from = true;
       c.lonlat = true;
       c.eruption.vent_easting = 14.426;
       c.eruption.vent_northing = 40.821;
     },
     ""},
    {"LonlatTwo", [](Configuration& c) { give_whole(c, "LONLAT", 2); },
     "Configuration refused: LONLAT = 2, must be 0 or 1.\n"},
    {"LonlatMinusOne", [](Configuration& c) { give_whole(c, "LONLAT", -1); },
     "Configuration refused: LONLAT = -1, must be 0 or 1.\n"},
    {"WindFromTwo", [](Configuration& c) { give_whole(c, "WIND_FROM", 2); },
     "Configuration refused: WIND_FROM = 2, must be 0 or 1.\n"},
    {"WindFromBeyond32Bits", [](Configuration& c) { give_whole(c, "WIND_FROM", 4294967297); },
     "Configuration refused: WIND_FROM = 4294967297, must be 0 or 1.\n"},
    {"LonlatBeforeWindFrom",
     [](Configuration& c) {
       give_whole(c, "LONLAT", 3);
       give_whole(c, "WIND_FROM", 3);
     },
     "Configuration refused: LONLAT = 3, must be 0 or 1.\n"},
    {"ProjectionOfSixtyThreePasses", [](Configuration& c) { set_projection(c, SIXTY_THREE); },
     ""},
    {"ProjectionTooLong", [](Configuration& c) { set_projection(c, SIXTY_THREE + "X"); },
     "Configuration refused: PROJECTION = " + SIXTY_THREE +
         "..., 64 characters, must be at most 63.\n"},
    // The vent in degrees, to its edges; metres without LONLAT are not degrees.
    {"VentOnTheEdgesPasses",
     [](Configuration& c) {
       c.lonlat = true;
       c.eruption.vent_easting = -180.0;
       c.eruption.vent_northing = 90.0;
     },
     ""},
    {"VentLongitudeBeyond180",
     [](Configuration& c) {
       c.lonlat = true;
       c.eruption.vent_easting = 180.5;
       c.eruption.vent_northing = 40.0;
     },
     "Configuration refused: VENT_EASTING = 180.5, a longitude with LONLAT 1, must be from -180 "
     "to 180.\n"},
    {"VentLongitudeBelowMinus180",
     [](Configuration& c) {
       c.lonlat = true;
       c.eruption.vent_easting = -180.000001;
       c.eruption.vent_northing = 40.0;
     },
     "Configuration refused: VENT_EASTING = -180.000001, a longitude with LONLAT 1, must be from "
     "-180 to 180.\n"},
    {"VentLatitudeBeyond90",
     [](Configuration& c) {
       c.lonlat = true;
       c.eruption.vent_easting = 14.0;
       c.eruption.vent_northing = 90.25;
     },
     "Configuration refused: VENT_NORTHING = 90.25, a latitude with LONLAT 1, must be from -90 "
     "to 90.\n"},
    {"VentLatitudeNotANumber",
     [](Configuration& c) {
       c.lonlat = true;
       c.eruption.vent_easting = 14.0;
       c.eruption.vent_northing = strtod("nan", nullptr);
     },
     "Configuration refused: VENT_NORTHING = nan, a latitude with LONLAT 1, must be from -90 to "
     "90.\n"},
    // The older checks come first.
    {"ColStepsBeforeLonlat",
     [](Configuration& c) {
       c.eruption.col_steps = 0;
       give_whole(c, "LONLAT", 2);
     },
     "Configuration refused: COL_STEPS = 0, must be at least 1.\n"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, OneLineOrPasses) {
  const RefusalCase& c = GetParam();
  Configuration config = sound_field_configuration();
  c.change(config);
  testing::internal::CaptureStderr();
  Status status = check_configuration(config, ConfigScope{}, config_rules());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.line.empty() ? STATUS_OK : STATUS_FAILED);
  EXPECT_EQ(err, c.line);
}

INSTANTIATE_TEST_SUITE_P(Configurations, Refusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Wind given as where it blows from -----------------------------------------------------

struct WindFromCase {
  const char* name;
  std::string from_file;     // as a sounding gives it
  std::string towards_file;  // the same lines, each direction turned by hand
  double vent_elevation;
  double plume_height;
  int col_steps;
  std::string levels;  // the level lines of the log under WIND_FROM
};

void PrintTo(const WindFromCase& c, std::ostream* os) { *os << c.name; }

const WindFromCase WIND_FROM_CASES[] = {
    // 0 and 180 trade places; just below and at 180 fall on either side of the turn.
    {"EveryLineTurned", "1000 4 0\n2000 5 90\n3000 6 179.5\n4000 7 180\n5000 8 359\n",
     "1000 4 180\n2000 5 270\n3000 6 359.5\n4000 7 0\n5000 8 179\n", 1000, 5000, 4,
     "[0] 1000.000000 4.000000 180.000000\n[1] 2000.000000 5.000000 270.000000\n"
     "[2] 3000.000000 6.000000 359.500000\n[3] 4000.000000 7.000000 0.000000\n"
     "[4] 5000.000000 8.000000 179.000000\n"},
    // From 170 and 200 the wind blows towards 350 and 20: the level between is reached the
    // short way through north, and comes out in [0, 360).
    {"TurnedLinesInterpolatedTheShortWay", "1000 4 170\n3000 8 200\n", "1000 4 350\n3000 8 20\n", 1000,
     3000, 2,
     "[0] 1000.000000 4.000000 350.000000\n[1] 2000.000000 6.000000 5.000000\n"
     "[2] 3000.000000 8.000000 20.000000\n"},
    // The line above the first: the speed falls off towards the calm line at sea level, the
    // direction is the first line's, turned.
    {"BelowTheFirstLine", "2000 8 45\n4000 12 60\n", "2000 8 225\n4000 12 240\n", 1000, 3000, 1,
     "[0] 1000.000000 4.000000 225.000000\n[1] 3000.000000 10.000000 232.500000\n"},
    // Outside the usual range the rule holds as it stands.
    {"OutsideATurn", "1000 4 -90\n2000 8 540\n", "1000 4 90\n2000 8 360\n", 1000, 2000, 1,
     "[0] 1000.000000 4.000000 90.000000\n[1] 2000.000000 8.000000 360.000000\n"},
    // No data line: the calm line at sea level is no sounding, and is not turned.
    {"CalmFileNotTurned", "# no data\n", "# no data\n", 1000, 3000, 2,
     "[0] 1000.000000 0.000000 0.000000\n[1] 2000.000000 0.000000 0.000000\n"
     "[2] 3000.000000 0.000000 0.000000\n"},
};

class WindFrom : public ::testing::TestWithParam<WindFromCase> {
 protected:
  // The log of reading `content` with directions `given`, and the profile's directions.
  std::string read(const std::string& content, WindDirections given, std::vector<double>* dirs) {
    const WindFromCase& c = GetParam();
    TempDir dir;
    write_file(dir.file("wind.txt"), content);
    FILE* in = fopen(dir.file("wind.txt").c_str(), "r");
    FILE* log = tmpfile();
    EXPECT_NE(in, nullptr);
    EXPECT_NE(log, nullptr);
    Eruption er;
    er.vent_elevation = c.vent_elevation;
    er.plume_height = c.plume_height;
    er.col_steps = c.col_steps;
    WindProfile profile;
    EXPECT_EQ(read_wind(in, er, log, profile, given), STATUS_OK);
    for (int32_t k = 0; k < profile.count; k++) dirs->push_back(profile.levels[k].wind_direction);
    std::string text = stream_text(log);
    fclose(in);
    fclose(log);
    vulmar_release(profile.levels);
    return text;
  }
};

TEST_P(WindFrom, TurnsEveryDataLineBeforeTheLayout) {
  const WindFromCase& c = GetParam();
  std::vector<double> from_dirs, towards_dirs;
  std::string from_log = read(c.from_file, WIND_BLOWS_FROM, &from_dirs);
  std::string towards_log = read(c.towards_file, WIND_BLOWS_TOWARDS, &towards_dirs);
  std::string expected = "ENTER[get_wind].\n" + c.levels + "\tRead 1 wind days with " +
                         std::to_string(c.col_steps + 1) +
                         " wind levels per day.\nEXIT[get_wind].\n";
  EXPECT_EQ(from_log, expected);
  EXPECT_EQ(towards_log, expected);
  EXPECT_EQ(from_dirs, towards_dirs);  // the radians the model gets, to the last bit
}

// The lines kept in memory for a wind that follows the plume are turned as the file's.
TEST_P(WindFrom, KeptLinesTurnedAsTheFiles) {
  const WindFromCase& c = GetParam();
  auto kept = [](const std::string& content, WindDirections given) {
    TempDir dir;
    write_file(dir.file("wind.txt"), content);
    FILE* in = fopen(dir.file("wind.txt").c_str(), "r");
    EXPECT_NE(in, nullptr);
    WindLines lines;
    EXPECT_EQ(read_wind_lines(in, lines, given), STATUS_OK);
    std::vector<double> values;
    for (int32_t k = 0; k < lines.count; k++) {
      values.push_back(lines.lines[k].height);
      values.push_back(lines.lines[k].speed);
      values.push_back(lines.lines[k].direction);
    }
    fclose(in);
    vulmar_release(lines.lines);
    return values;
  };
  std::vector<double> from = kept(c.from_file, WIND_BLOWS_FROM);
  EXPECT_EQ(from, kept(c.towards_file, WIND_BLOWS_TOWARDS));
  if (c.from_file.find_first_of("0123456789") != std::string::npos) {
    EXPECT_FALSE(from.empty());
    EXPECT_NE(from, kept(c.from_file, WIND_BLOWS_TOWARDS));
  }
}

INSTANTIATE_TEST_SUITE_P(Soundings, WindFrom, ::testing::ValuesIn(WIND_FROM_CASES),
                         [](const ::testing::TestParamInfo<WindFromCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
