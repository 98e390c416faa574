// The wind reader: levels laid out from the configuration, resampled from the file by exact
// hits, interpolation and the fallbacks, directions the short way round, the parse failures,
// and the level counts of COL_STEPS 0 and -1. Expected levels are worked out by hand.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alloc.hpp"
#include "input/wind.hpp"
#include "support.hpp"

#if defined(__SANITIZE_ADDRESS__)
// An allocation that cannot be satisfied must come back null, as from the collector, instead of
// ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

struct WindCase {
  const char* name;
  std::string content;
  double vent_elevation;
  double plume_height;
  int col_steps;
  Status status;
  std::vector<std::string> levels;  // the log line of each level filled, in order
  std::string err;
};

void PrintTo(const WindCase& c, std::ostream* os) { *os << c.name; }

std::string parse_failure(int ret) {
  return "[line=1,ret=" + std::to_string(ret) + "] Did not read in 3 parameters:[Success]\n";
}

const std::string COMMENT_OF_ONE_READ = "#" + std::string(198, 'x');  // 199 bytes

// The reader's status, as the table writes it.
constexpr Status OK = STATUS_OK;
constexpr Status FAILED = STATUS_FAILED;

const WindCase WIND_CASES[] = {
    // Interpolation between the lines that bracket each level; the first line lies at sea level.
    {"Interpolation", "0 0 90\n1500 6 100\n2500 10 120\n3500 14 160\n", 1000, 3000, 2, OK,
     {"[0] 1000.000000 4.000000 96.666667", "[1] 2000.000000 8.000000 110.000000",
      "[2] 3000.000000 12.000000 140.000000"},
     ""},
    {"ExactHits", "1000 5 45\n# mid comment\n  2000 7 50\n3000 9.5 55.25\n", 1000, 3000, 2, OK,
     {"[0] 1000.000000 5.000000 45.000000", "[1] 2000.000000 7.000000 50.000000",
      "[2] 3000.000000 9.500000 55.250000"},
     ""},
    {"ExactHitKeepsDirectionAsRead", "1000 5 350\n2000 7 10\n", 1000, 2000, 1, OK,
     {"[0] 1000.000000 5.000000 350.000000", "[1] 2000.000000 7.000000 10.000000"}, ""},
    {"CarriageReturnLineEnds", "1000 5 45\r\n2000 7 50\r\n", 1000, 2000, 1, OK,
     {"[0] 1000.000000 5.000000 45.000000", "[1] 2000.000000 7.000000 50.000000"}, ""},
    // A UTF-8 byte-order mark at the very start is skipped by every scan; anywhere else it is text.
    {"ByteOrderMarkAtTheStartSkipped", "\xEF\xBB\xBF" "1000 5 45\r\n2000 7 50\r\n", 1000, 2000, 1, OK,
     {"[0] 1000.000000 5.000000 45.000000", "[1] 2000.000000 7.000000 50.000000"}, ""},
    {"ByteOrderMarkOnASecondLineFails", "1000 5 45\n\xEF\xBB\xBF" "2000 7 50\n", 1000, 2000, 1, FAILED,
     {"[0] 1000.000000 5.000000 45.000000"}, parse_failure(0)},

    // Below the first line the speed falls off towards sea level; the direction holds.
    {"FirstLineAboveVent", "4000 8 270\n6000 12 290\n", 1000, 5000, 2, OK,
     {"[0] 1000.000000 2.000000 270.000000", "[1] 3000.000000 6.000000 270.000000",
      "[2] 5000.000000 10.000000 280.000000"},
     ""},

    // Fallbacks when no line reaches a level.
    {"NoLineReachesTheTop", "500 2 10\n1500 4 20\n2000 6 30\n", 1000, 5000, 2, OK,
     {"[0] 1000.000000 3.000000 15.000000", "[1] 3000.000000 6.000000 30.000000",
      "[2] 5000.000000 6.000000 30.000000"},
     ""},
    {"AllLinesBelowVent", "1000 3 100\n2000 5 120\n", 3000, 5000, 2, OK,
     {"[0] 3000.000000 0.000000 0.000000", "[1] 4000.000000 5.000000 120.000000",
      "[2] 5000.000000 5.000000 120.000000"},
     ""},
    {"CommentOnlyFileIsCalm", "# no data\n#\n", 1000, 3000, 2, OK,
     {"[0] 1000.000000 0.000000 0.000000", "[1] 2000.000000 0.000000 0.000000",
      "[2] 3000.000000 0.000000 0.000000"},
     ""},
    {"EmptyFileIsCalm", "", 1000, 3000, 1, OK,
     {"[0] 1000.000000 0.000000 0.000000", "[1] 3000.000000 0.000000 0.000000"}, ""},

    // A level at height 0 takes the line before the first one at or above it.
    {"VentAtSeaLevelLineAtZero", "0 3 40\n1000 5 60\n2000 9 80\n", 0, 2000, 2, OK,
     {"[0] 0.000000 0.000000 0.000000", "[1] 1000.000000 5.000000 60.000000",
      "[2] 2000.000000 9.000000 80.000000"},
     ""},
    {"VentAtSeaLevelLineBelowZero", "-100 2 30\n500 4 50\n1000 6 70\n", 0, 1000, 1, OK,
     {"[0] 0.000000 2.000000 30.000000", "[1] 1000.000000 6.000000 70.000000"}, ""},

    // Directions: the short way round through north when two lines lie more than half a turn
    // apart, the result back in [0, 360); otherwise plain numbers, whatever their scale.
    {"ShortWayThroughNorthTurningRight", "1000 4 350\n2000 8 10\n", 1000, 2000, 4, OK,
     {"[0] 1000.000000 4.000000 350.000000", "[1] 1250.000000 5.000000 355.000000",
      "[2] 1500.000000 6.000000 0.000000", "[3] 1750.000000 7.000000 5.000000",
      "[4] 2000.000000 8.000000 10.000000"},
     ""},
    {"ShortWayThroughNorthTurningLeft", "1000 4 10\n2000 8 350\n", 1000, 2000, 4, OK,
     {"[0] 1000.000000 4.000000 10.000000", "[1] 1250.000000 5.000000 5.000000",
      "[2] 1500.000000 6.000000 0.000000", "[3] 1750.000000 7.000000 355.000000",
      "[4] 2000.000000 8.000000 350.000000"},
     ""},
    {"JustOverHalfATurnShifts", "1000 4 0\n2000 8 181\n", 1000, 2000, 2, OK,
     {"[0] 1000.000000 4.000000 0.000000", "[1] 1500.000000 6.000000 270.500000",
      "[2] 2000.000000 8.000000 181.000000"},
     ""},
    {"HalfATurnApartRisingIsPlain", "1000 4 0\n2000 8 180\n", 1000, 2000, 2, OK,
     {"[0] 1000.000000 4.000000 0.000000", "[1] 1500.000000 6.000000 90.000000",
      "[2] 2000.000000 8.000000 180.000000"},
     ""},
    {"HalfATurnApartFallingIsPlain", "1000 4 180\n2000 8 0\n", 1000, 2000, 2, OK,
     {"[0] 1000.000000 4.000000 180.000000", "[1] 1500.000000 6.000000 90.000000",
      "[2] 2000.000000 8.000000 0.000000"},
     ""},
    {"NegativeDirectionsArePlain", "1000 4 -90\n2000 8 -80\n", 1000, 2000, 2, OK,
     {"[0] 1000.000000 4.000000 -90.000000", "[1] 1500.000000 6.000000 -85.000000",
      "[2] 2000.000000 8.000000 -80.000000"},
     ""},
    {"DirectionsBeyondAFullTurnArePlain", "1000 4 370\n2000 8 380\n", 1000, 2000, 2, OK,
     {"[0] 1000.000000 4.000000 370.000000", "[1] 1500.000000 6.000000 375.000000",
      "[2] 2000.000000 8.000000 380.000000"},
     ""},

    // Lines longer than one read come in pieces, each a line of its own.
    {"LongLineSecondPieceIsALine", "500 2 10" + std::string(191, ' ') + "1500 4 20\n", 1000, 1500,
     1, OK, {"[0] 1000.000000 3.000000 15.000000", "[1] 1500.000000 4.000000 20.000000"}, ""},
    {"LongCommentTailIsALine", "500 2 10\n" + COMMENT_OF_ONE_READ + "1500 4 20\n", 1000, 1500, 1,
     OK, {"[0] 1000.000000 3.000000 15.000000", "[1] 1500.000000 4.000000 20.000000"}, ""},

    // Only the lines that a scan reaches are parsed.
    {"ShortLineReached", "500 2 10\n1500 4 20\n2500 6\n", 1000, 3000, 2, FAILED,
     {"[0] 1000.000000 3.000000 15.000000"}, parse_failure(2)},
    {"HeaderWithoutHashReached", "height speed direction\n1000 5 45\n", 1000, 3000, 2, FAILED, {},
     parse_failure(0)},
    {"BlankLineReached", "500 2 10\n\n1500 4 20\n", 1000, 3000, 2, FAILED, {}, parse_failure(-1)},
    {"CarriageReturnOnlyLineReached", "500 2 10\r\n\r\n1500 4 20\r\n", 1000, 3000, 2, FAILED, {},
     parse_failure(-1)},
    {"BadLinesNeverReached", "500 2 10\n1500 4 20\n3500 6 30\nnot a line\n\n", 1000, 3000, 2, OK,
     {"[0] 1000.000000 3.000000 15.000000", "[1] 2000.000000 4.500000 22.500000",
      "[2] 3000.000000 5.500000 27.500000"},
     ""},
    {"BlankLineReachedByAScanRunningToTheEnd", "500 2 10\n1500 4 20\n\n", 1000, 3000, 2, FAILED,
     {"[0] 1000.000000 3.000000 15.000000"}, parse_failure(-1)},

    // Level counts.
    {"ColStepsZeroGivesTheVentLevel", "500 2 10\n1500 4 20\n", 1000, 3000, 0, OK,
     {"[0] 1000.000000 3.000000 15.000000"}, ""},
    {"ColStepsMinusOneGivesNoLevel", "not a wind line\n", 1000, 3000, -1, OK, {}, ""},
};

class WindReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  FILE* in = nullptr;
  FILE* log = nullptr;
  WindProfile profile;

  void SetUp() override {
    log = tmpfile();
    ASSERT_NE(log, nullptr);
  }
  void TearDown() override {
    if (in != nullptr) fclose(in);
    if (log != nullptr) fclose(log);
    vulmar_release(profile.levels);
  }

  // Lays out the column and reads `content`; returns the reader's status.
  Status read(const std::string& content, double vent, double plume, int col_steps,
              std::string* err) {
    Eruption er;
    er.vent_elevation = vent;
    er.plume_height = plume;
    er.col_steps = col_steps;
    std::string path = dir.file("wind.txt");
    write_file(path, content);
    in = fopen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    testing::internal::CaptureStderr();
    Status status = read_wind(in, er, log, profile);
    *err = testing::internal::GetCapturedStderr();
    return status;
  }
};

class WindReader : public WindReaderTest, public ::testing::WithParamInterface<WindCase> {};

TEST_P(WindReader, LogsEveryLevelOrFails) {
  const WindCase& c = GetParam();
  std::string err;
  Status status = read(c.content, c.vent_elevation, c.plume_height, c.col_steps, &err);
  std::string lines = "ENTER[get_wind].\n";
  for (const std::string& level : c.levels) lines += level + "\n";
  if (c.status == STATUS_OK)
    lines += "\tRead 1 wind days with " + std::to_string(c.levels.size()) +
             " wind levels per day.\nEXIT[get_wind].\n";
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(stream_text(log), lines);
  if (c.status == STATUS_OK) {
    EXPECT_EQ(profile.count, (int32_t)c.levels.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, WindReader, ::testing::ValuesIn(WIND_CASES),
                         [](const ::testing::TestParamInfo<WindCase>& info) {
                           return std::string(info.param.name);
                         });

// The table holds the values exactly, directions in radians, and the stream is rewound.
TEST_F(WindReaderTest, TableHoldsRadiansAndStreamIsRewound) {
  std::string err;
  ASSERT_EQ(read("1000 5 45\n2000 7 50\n3000 9.5 55.25\n", 1000, 3000, 2, &err), STATUS_OK);
  ASSERT_NE(profile.levels, nullptr);
  EXPECT_EQ(profile.count, 3);
  const WindLevel* day = profile.levels;
  EXPECT_EQ(day[0].wind_height, 1000.0);
  EXPECT_EQ(day[0].wind_speed, 5.0);
  EXPECT_EQ(day[0].wind_direction, 0.7853981633974483);
  EXPECT_EQ(day[1].wind_height, 2000.0);
  EXPECT_EQ(day[1].wind_speed, 7.0);
  EXPECT_EQ(day[1].wind_direction, 0.8726646259971648);
  EXPECT_EQ(day[2].wind_height, 3000.0);
  EXPECT_EQ(day[2].wind_speed, 9.5);
  EXPECT_EQ(day[2].wind_direction, 0.964294411726867);
  EXPECT_EQ(ftell(in), 0L);
}

// Level heights grow by repeated addition of the column step, so the top level of a column
// whose step is not a whole number can fall an ulp short of the plume height.
TEST_F(WindReaderTest, LevelHeightsByRepeatedAddition) {
  std::string err;
  ASSERT_EQ(read("0 0 0\n3000 30 90\n", 1000, 2000, 3, &err), STATUS_OK);
  const WindLevel* day = profile.levels;
  EXPECT_EQ(day[0].wind_height, 1000.0);
  EXPECT_EQ(day[1].wind_height, 1333.3333333333333);
  EXPECT_EQ(day[2].wind_height, 1666.6666666666665);
  EXPECT_EQ(day[3].wind_height, 1999.9999999999998);
}

// The levels filled before a bad line keep their values, already in radians.
TEST_F(WindReaderTest, LevelsBeforeAFailureStayFilled) {
  std::string err;
  ASSERT_EQ(read("1000 5 90\n2000 7\n", 1000, 3000, 2, &err), STATUS_FAILED);
  const WindLevel* day = profile.levels;
  EXPECT_EQ(day[0].wind_height, 1000.0);
  EXPECT_EQ(day[0].wind_speed, 5.0);
  EXPECT_EQ(day[0].wind_direction, 1.5707963267948966);
}

// Below -1 the number of levels is negative: the allocation of the levels fails.
TEST_F(WindReaderTest, ColStepsBelowMinusOneFailsAsAllocation) {
  std::string err;
  EXPECT_EQ(read("1000 5 45\n", 1000, 3000, -2, &err), STATUS_FAILED);
  // The collector may write warnings of its own before the reader's message, its last line.
  size_t at = err.rfind("Cannot malloc memory for wind rows 0:[");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find("]\n", at), err.size() - 2) << err;
  EXPECT_EQ(stream_text(log), "ENTER[get_wind].\n");
  EXPECT_EQ(profile.levels, nullptr);
}

}  // namespace
