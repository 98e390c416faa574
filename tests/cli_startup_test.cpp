// Start-up of the real program and every way in which a run ends early: the argument check, the
// seed from the environment, the configuration refusals, and a table of bad input files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace {

const std::string USAGE =
    "Missing comand line arguments,\nUSAGE: <program name> <config file> <points file> <wind "
    "file>\n\n";
// One thread keeps each run fast also on a loaded machine; the seed makes it repeatable.
const std::string ENV = "OMP_NUM_THREADS=1 VULMAR_SEED=31337";

std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The scenario's three files in a fresh directory.
struct Scenario {
  TempDir dir;
  Scenario(const std::string& config = CONFIG, const std::string& points = POINTS,
           const std::string& wind = WIND) {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), wind);
  }
  RunResult run(const std::string& args = ARGS, const std::string& env = ENV) const {
    return run_vulmar(dir.path, args, env);
  }
  bool has(const char* name) const { return file_exists(dir.file(name)); }
  std::string log() const { return read_file(dir.file("node_")); }
};

// ---------------------------------------------------------------- argument check

TEST(CommandLine, WrongArgumentCountPrintsOnlyTheUsageText) {
  ASSERT_EQ(USAGE.size(), 94u);
  for (const char* args :
       {"", "config.txt", "config.txt points.txt", "config.txt points.txt wind.txt extra"}) {
    SCOPED_TRACE(std::string("arguments: [") + args + "]");
    Scenario s;
    RunResult r = s.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, USAGE);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(s.has("node_"));
    EXPECT_FALSE(s.has("plume2.dat"));
  }
}

TEST(CommandLine, ArgumentCheckComesBeforeTheSeedCheck) {
  Scenario s;
  RunResult r = s.run("config.txt points.txt", "OMP_NUM_THREADS=1 VULMAR_SEED=abc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, USAGE);
  EXPECT_FALSE(s.has("node_"));
}

TEST(CommandLine, LogNameIsTheFirstLineOnStandardError) {
  Scenario s;
  RunResult r = s.run("config.txt missing.txt wind.txt");
  EXPECT_EQ(r.status, 1);
  ASSERT_GT(r.err.size(), 6u);
  EXPECT_EQ(r.err.substr(0, 6), "node_\n");
  // The first echo follows it (PLUME_MODEL 2 is echoed to the log, so ALPHA is the first).
  EXPECT_EQ(r.err.substr(6, 10), "ALPHA = 3\n");
}

TEST(CommandLine, ConfigurationThatCannotBeOpenedLeavesAnEmptyLog) {
  Scenario s;
  write_file(s.dir.file("node_"), "left over from an earlier run\n");
  RunResult r = s.run("missing.txt points.txt wind.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "node_\nCannot open configuration file=[missing.txt]:[No such file or directory]. "
            "Exiting.\n");
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(s.has("node_"));
  EXPECT_EQ(s.log(), "");
  EXPECT_FALSE(s.has("plume2.dat"));
}

// ---------------------------------------------------------------- seed from the environment

class RefusedSeed : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedSeed, OneLineBeforeAnythingElse) {
  Scenario s;
  RunResult r = s.run(ARGS, std::string("OMP_NUM_THREADS=1 VULMAR_SEED='") + GetParam() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(count_lines(r.err), 1) << r.err;
  EXPECT_TRUE(ends_with(r.err, "\n")) << r.err;
  EXPECT_NE(r.err.find("VULMAR_SEED"), std::string::npos) << r.err;
  EXPECT_NE(r.err.substr(0, 6), "node_\n");
  EXPECT_FALSE(s.has("node_"));
  EXPECT_FALSE(s.has("plume2.dat"));
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedSeed,
                         ::testing::Values("", "-1", "+1", " 1", "1 ", "12a", "abc", "0x10", "1.5",
                                           "4294967296", "99999999999",
                                           // 2^64 + 1: an unchecked 64-bit sum would wrap to 1
                                           "18446744073709551617"));

TEST(Seed, LeadingZerosAreAccepted) {
  Scenario s;
  RunResult padded = s.run(ARGS, "OMP_NUM_THREADS=1 VULMAR_SEED=000042");
  RunResult plain = s.run(ARGS, "OMP_NUM_THREADS=1 VULMAR_SEED=42");
  EXPECT_EQ(padded.status, 0) << padded.err;
  EXPECT_EQ(count_lines(padded.out), 101);
  EXPECT_EQ(padded.out, plain.out);
  EXPECT_EQ(padded.err, plain.err);
}

// ---------------------------------------------------------------- refused configurations

// A configuration that cannot give a finite result is refused once the whole file has been read
// and echoed: one line naming the key and the value read, and the points file (which does not
// exist here) is never opened.
struct Refusal {
  const char* name;
  std::string config;
  std::string echo;  // what standard error holds between "node_" and the refusal
  std::string log;   // what the log holds
  const char* key;
  const char* value;  // text of the value read, "" when there is none to quote
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusedConfiguration : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedConfiguration, OneLineNamingTheKeyAndNoInputOpened) {
  const Refusal& c = GetParam();
  Scenario s(c.config);
  RunResult r = s.run("config.txt missing_points.txt missing_wind.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::string head = "node_\n" + c.echo;
  ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err;
  std::string refusal = r.err.substr(head.size());
  EXPECT_EQ(count_lines(refusal), 1) << r.err;
  EXPECT_TRUE(ends_with(refusal, "\n")) << r.err;
  EXPECT_NE(refusal.find(c.key), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(c.value), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("missing_points"), std::string::npos) << refusal;
  EXPECT_EQ(s.log(), c.log);
  EXPECT_FALSE(s.has("plume2.dat"));
}

const std::string STEPS = "PART_STEPS 4\nCOL_STEPS 5\n";
const std::string STEPS_ECHO = "PART_STEPS = 4\nCOL_STEPS = 5\n";
const std::string BETA_MODEL = STEPS + "PLUME_MODEL 2\n";
const std::string LOGNORMAL_ECHO = "PLUME_MODEL=[1]log-normal Distribution using beta\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedConfiguration,
    ::testing::Values(
        Refusal{"part_steps_zero", "PART_STEPS 0\nCOL_STEPS 5\n", "PART_STEPS = 0\nCOL_STEPS = 5\n",
                "", "PART_STEPS", "0"},
        Refusal{"part_steps_above_100", "PART_STEPS 101\nCOL_STEPS 5\n",
                "PART_STEPS = 101\nCOL_STEPS = 5\n", "", "PART_STEPS", "101"},
        Refusal{"part_steps_negative", "PART_STEPS -3\n", "PART_STEPS = -3\n", "", "PART_STEPS",
                "-3"},
        Refusal{"col_steps_zero", "PART_STEPS 4\nCOL_STEPS 0\n", "PART_STEPS = 4\nCOL_STEPS = 0\n",
                "", "COL_STEPS", "0"},
        Refusal{"col_steps_minus_one", "PART_STEPS 4\nCOL_STEPS -1\n",
                "PART_STEPS = 4\nCOL_STEPS = -1\n", "", "COL_STEPS", "-1"},
        Refusal{"two_faults_one_line", "PART_STEPS 0\nCOL_STEPS 0\n",
                "PART_STEPS = 0\nCOL_STEPS = 0\n", "", "PART_STEPS", "0"},
        Refusal{"no_plume_model", STEPS, STEPS_ECHO, "", "PLUME_MODEL", ""},
        Refusal{"plume_model_7_only", STEPS + "PLUME_MODEL 7\n", STEPS_ECHO, "", "PLUME_MODEL",
                "7"},
        Refusal{"lognormal_without_column_beta", STEPS + "PLUME_MODEL 1\n",
                STEPS_ECHO + LOGNORMAL_ECHO, "", "COLUMN_BETA", ""},
        Refusal{"lognormal_column_beta_zero", STEPS + "PLUME_MODEL 1\nCOLUMN_BETA 0\n",
                STEPS_ECHO + LOGNORMAL_ECHO + "COLUMN_BETA = 0\n", "", "COLUMN_BETA", "0"},
        // A 7 after the 1 leaves the log-normal model selected, and it still needs its spread.
        Refusal{"lognormal_then_7", STEPS + "PLUME_MODEL 1\nPLUME_MODEL 7\n",
                STEPS_ECHO + LOGNORMAL_ECHO, "", "COLUMN_BETA", ""},
        Refusal{"std_grainsize_missing", BETA_MODEL, STEPS_ECHO, LOG_MODEL, "STD_GRAINSIZE", "0"},
        Refusal{"std_grainsize_zero", BETA_MODEL + "STD_GRAINSIZE 0\n",
                STEPS_ECHO + "STD_GRAINSIZE = 0 (phi)\n", LOG_MODEL, "STD_GRAINSIZE", "0"},
        Refusal{"std_grainsize_nan", BETA_MODEL + "STD_GRAINSIZE nan\n",
                STEPS_ECHO + "STD_GRAINSIZE = nan (phi)\n", LOG_MODEL, "STD_GRAINSIZE", "nan"},
        Refusal{"plume_height_missing", BETA_MODEL + "STD_GRAINSIZE 1.6\nVENT_ELEVATION 750\n",
                STEPS_ECHO + "STD_GRAINSIZE = 1.6 (phi)\nVENT_ELEVATION = 750\n", LOG_MODEL,
                "PLUME_HEIGHT", "0"},
        Refusal{
            "plume_height_at_vent",
            BETA_MODEL + "STD_GRAINSIZE 1.6\nVENT_ELEVATION 750\nPLUME_HEIGHT 750\n",
            STEPS_ECHO + "STD_GRAINSIZE = 1.6 (phi)\nVENT_ELEVATION = 750\nPLUME_HEIGHT = 750\n",
            LOG_MODEL, "PLUME_HEIGHT", "750"},
        // A value that is not a number reads as 0, which is below the vent.
        Refusal{"plume_height_not_a_number",
                BETA_MODEL + "STD_GRAINSIZE 1.6\nVENT_ELEVATION 750\nPLUME_HEIGHT abc\n",
                STEPS_ECHO + "STD_GRAINSIZE = 1.6 (phi)\nVENT_ELEVATION = 750\nPLUME_HEIGHT = 0\n",
                LOG_MODEL, "PLUME_HEIGHT", "0"},
        Refusal{
            "vent_at_lowest_searched_height",
            BETA_MODEL + "STD_GRAINSIZE 1.6\nVENT_ELEVATION 5000\nPLUME_HEIGHT 7500\n",
            STEPS_ECHO + "STD_GRAINSIZE = 1.6 (phi)\nVENT_ELEVATION = 5000\nPLUME_HEIGHT = 7500\n",
            LOG_MODEL, "VENT_ELEVATION", "5000"},
        // The checks run after the whole file: the refused value comes first, the rest is still
        // echoed.
        Refusal{"checked_after_whole_file",
                "PART_STEPS 0\n" +
                    CONFIG.substr(0, CONFIG.size() - std::string("PART_STEPS 4\n").size()),
                "PART_STEPS = 0\nALPHA = 3\nBETA = 2\nPLUME_HEIGHT = 7500\nERUPTION_MASS = 2e+10\n"
                "MAX_GRAINSIZE = -4 (phi)\nMIN_GRAINSIZE = 5 (phi)\nMEDIAN_GRAINSIZE = 0.5 (phi)\n"
                "STD_GRAINSIZE = 1.6 (phi)\nVENT_EASTING = 532000\nVENT_NORTHING = 1378000\n"
                "VENT_ELEVATION = 750\nEDDY_CONST=0.04\nDIFFUSION_COEFFICIENT=250\n"
                "FALL_TIME_THRESHOLD=350\nLITHIC_DENSITY=2650\nPUMICE_DENSITY=1050\n"
                "COL_STEPS = 5\n",
                LOG_MODEL, "PART_STEPS", "0"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Values at the edge of what is allowed pass the checks and reach the points stage.
class AcceptedConfiguration : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
};

TEST_P(AcceptedConfiguration, ReachesThePointsStage) {
  Scenario s(CONFIG + GetParam().second);
  RunResult r = s.run("config.txt missing_points.txt wind.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(
      r.err,
      "Cannot open points  file=[missing_points.txt]:[No such file or directory]. Exiting.\n"))
      << r.err;
  EXPECT_EQ(count_lines(r.err.substr(r.err.find("Cannot open points"))), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, AcceptedConfiguration,
    ::testing::Values(std::pair{"part_steps_1", "PART_STEPS 1\n"},
                      std::pair{"part_steps_100", "PART_STEPS 100\n"},
                      std::pair{"col_steps_1", "COL_STEPS 1\n"},
                      std::pair{"beta_then_7", "PLUME_MODEL 7\n"},
                      std::pair{"lognormal_with_column_beta", "PLUME_MODEL 1\nCOLUMN_BETA 0.5\n"},
                      std::pair{"uniform", "PLUME_MODEL 0\nPLUME_RATIO 0.3\n"},
                      std::pair{"std_grainsize_negative", "STD_GRAINSIZE -1.6\n"},
                      std::pair{"vent_just_below_5000", "VENT_ELEVATION 4999.5\n"},
                      std::pair{"vent_below_sea_level", "VENT_ELEVATION -20\n"}),
    [](const auto& info) { return std::string(info.param.first); });

// ---------------------------------------------------------------- bad input files

enum Slot { CONFIG_FILE, POINTS_FILE, WIND_FILE };
enum Kind { TEXT, MISSING, DIRECTORY, UNREADABLE };

struct BadInput {
  const char* name;
  Slot slot;
  Kind kind;
  std::string content;                 // the file's bytes, for TEXT
  std::vector<std::string> err_has;    // each must appear on standard error
  std::vector<std::string> err_lacks;  // none may appear
  int status;
  std::string out;  // standard output of a failed run
  std::string log;  // the log: all of it, or for a complete run its head
  bool complete;    // a complete run: 101 lines, summary written, log ends with "Finished."
  std::vector<std::string> last_line_has;  // each must appear in the last line on standard error
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputFile : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputFile, ClearMessageOrNormalRun) {
  const BadInput& c = GetParam();
  if (c.kind == UNREADABLE && geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Scenario s;
  const char* names[] = {"config.txt", "points.txt", "wind.txt"};
  std::string given = names[c.slot];
  if (c.kind == TEXT) write_file(s.dir.file(given), c.content);
  if (c.kind == MISSING) given = "missing.txt";
  if (c.kind == DIRECTORY) {
    given = "adir";
    ASSERT_EQ(mkdir(s.dir.file(given).c_str(), 0755), 0);
  }
  if (c.kind == UNREADABLE) {
    ASSERT_EQ(chmod(s.dir.file(given).c_str(), 0), 0);
  }
  std::string args;
  for (int i = 0; i < 3; i++) args += (i == c.slot ? given : std::string(names[i])) + " ";

  RunResult r = s.run(args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err.substr(0, 6), "node_\n");
  for (const std::string& m : c.err_has)
    EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  for (const std::string& m : c.err_lacks)
    EXPECT_EQ(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
  for (const std::string& m : c.last_line_has)
    EXPECT_NE(last_line.find(m), std::string::npos) << m << "\n" << last_line;
  ASSERT_TRUE(s.has("node_"));
  std::string log = s.log();
  if (c.complete) {
    EXPECT_EQ(count_lines(r.out), 101);
    EXPECT_EQ(r.out.substr(0, HEADER.size()), HEADER);
    EXPECT_EQ(log.substr(0, c.log.size()), c.log);
    EXPECT_TRUE(ends_with(log, "\nFinished.\n")) << log;
    EXPECT_TRUE(s.has("plume2.dat"));
  } else {
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(s.has("plume2.dat"));
  }
}

const char* const NOT_FOUND = ":[No such file or directory]. Exiting.\n";
const char* const IS_DIR = ":[Is a directory]. Exiting.\n";
const char* const NO_PERMISSION = ":[Permission denied]. Exiting.\n";
const char* const POINT_PARSE = "Did not read in 3 coordinates:[";
const char* const WIND_PARSE = "Did not read in 3 parameters:[";

std::string pad(const std::string& line, size_t length) {
  return line + std::string(length - line.size(), ' ');
}
std::string with_nul(const std::string& s) { return std::string(1, '\0') + s; }

// A first misfit that is not a number stops the run after the header with one line naming what
// to check; the log is complete up to the searches.
BadInput nan_stop(const char* name, Slot slot, const std::string& content,
                  std::vector<std::string> err_has, const std::string& log = LOG_WIND) {
  return BadInput{name,
                  slot,
                  TEXT,
                  content,
                  err_has,
                  {},
                  1,
                  HEADER,
                  log,
                  false,
                  {"DIFFUSION_COEFFICIENT", "EDDY_CONST", "PLUME_RATIO"}};
}

// A speed that is not a number reaches the two levels interpolated from its line.
const std::string LOG_WIND_NAN_SPEED = LOG_WIND_ENTER +
                                       "[0] 750.000000 nan 230.000000\n"
                                       "[1] 2100.000000 nan 237.333333\n"
                                       "[2] 3450.000000 9.533333 243.166667\n"
                                       "[3] 4800.000000 12.600000 247.000000\n"
                                       "[4] 6150.000000 15.300000 250.375000\n"
                                       "[5] 7500.000000 18.000000 253.750000\n"
                                       "\tRead 1 wind days with 6 wind levels per day.\n"
                                       "EXIT[get_wind].\n";

BadInput complete(const char* name, Slot slot, const std::string& content,
                  std::vector<std::string> err_has = {}, std::vector<std::string> err_lacks = {},
                  const std::string& log = LOG_POINTS) {
  return BadInput{name, slot, TEXT, content, err_has, err_lacks, 0, "", log, true, {}};
}

BadInput fails(const char* name, Slot slot, Kind kind, const std::string& content,
               std::vector<std::string> err_has, const std::string& log) {
  return BadInput{name, slot, kind, content, err_has, {}, 1, "", log, false, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputFile,
    ::testing::Values(
        // Files that cannot be read at all.
        fails("config_missing", CONFIG_FILE, MISSING, "",
              {std::string("Cannot open configuration file=[missing.txt]") + NOT_FOUND}, ""),
        fails("config_directory", CONFIG_FILE, DIRECTORY, "",
              {std::string("Cannot open configuration file=[adir]") + IS_DIR}, ""),
        fails("config_unreadable", CONFIG_FILE, UNREADABLE, CONFIG,
              {std::string("Cannot open configuration file=[config.txt]") + NO_PERMISSION}, ""),
        fails("points_missing", POINTS_FILE, MISSING, "",
              {std::string("Cannot open points  file=[missing.txt]") + NOT_FOUND}, LOG_MODEL),
        fails("points_directory", POINTS_FILE, DIRECTORY, "",
              {std::string("Cannot open points  file=[adir]") + IS_DIR}, LOG_MODEL),
        fails("points_unreadable", POINTS_FILE, UNREADABLE, POINTS,
              {std::string("Cannot open points  file=[points.txt]") + NO_PERMISSION}, LOG_MODEL),
        fails("wind_missing", WIND_FILE, MISSING, "",
              {std::string("Cannot open wind file=[missing.txt]") + NOT_FOUND}, LOG_POINTS),
        // A directory is a wind of reanalysis files, which needs WIND_TIME.
        fails("wind_directory", WIND_FILE, DIRECTORY, "",
              {"WIND_TIME is not given, must be the UTC time (YYYY-MM-DDTHH:MM) at which to take the "
               "wind of the reanalysis files of the directory [adir]"}, LOG_POINTS),
        fails("wind_unreadable", WIND_FILE, UNREADABLE, WIND,
              {std::string("Cannot open wind file=[wind.txt]") + NO_PERMISSION}, LOG_POINTS),

        // Empty files: an empty configuration has no grain-size classes; a points file without
        // points is refused after its log line; a wind file without lines is calm everywhere.
        fails("config_empty", CONFIG_FILE, TEXT, "", {"PART_STEPS"}, ""),
        fails("points_empty", POINTS_FILE, TEXT, "", {"observation points"},
              LOG_MODEL + "EXIT[get_points]:Read 0 points.\n"),
        fails("points_only_comments", POINTS_FILE, TEXT, "# nothing measured\n\n# yet\n",
              {"observation points"}, LOG_MODEL + "EXIT[get_points]:Read 0 points.\n"),
        complete("wind_empty", WIND_FILE, "", {}, {},
                 LOG_WIND_ENTER + "[0] 750.000000 0.000000 0.000000\n"
                                  "[1] 2100.000000 0.000000 0.000000\n"),

        // Binary bytes: in the configuration a line of them is an unknown keyword; in a points or
        // wind file it is a data line that does not parse.
        complete("config_binary", CONFIG_FILE,
                 "\x01\x02\x7f\xff\xfe junk\n" + with_nul("PART_STEPS 9\n") + CONFIG +
                     "\x80\x81\x82\n",
                 {"PART_STEPS = 4\n"}, {"PART_STEPS = 9"}),
        fails("points_binary", POINTS_FILE, TEXT, "\x01\x02\x03\xff\n" + POINTS,
              {std::string("[line=1,ret=0] ") + POINT_PARSE}, LOG_MODEL),
        fails("points_nul_bytes", POINTS_FILE, TEXT, with_nul(std::string(1, '\0') + "\n") + POINTS,
              {std::string("[line=1,ret=-1] ") + POINT_PARSE}, LOG_MODEL),
        fails("wind_binary", WIND_FILE, TEXT, "\x01\x02\xff\n" + WIND,
              {std::string("[line=1,ret=0] ") + WIND_PARSE}, LOG_WIND_ENTER),

        // Long lines are read in pieces of 199 bytes, each a line of its own.
        complete("config_comment_199", CONFIG_FILE,
                 CONFIG + "#" + std::string(186, 'x') + "PART_STEPS 3\n", {}, {"PART_STEPS = 3"}),
        complete("config_comment_200", CONFIG_FILE, CONFIG + "#" + std::string(199, 'x') + "\n", {},
                 {"PART_STEPS = 3"}),
        // The 21st piece of this comment starts at byte 3980 with a keyword and its value.
        complete("config_comment_thousands", CONFIG_FILE,
                 CONFIG + "#" + std::string(3979, 'x') + "PART_STEPS 3\n",
                 {"PART_STEPS = 4\nPART_STEPS = 3\n"}),
        complete("points_line_199", POINTS_FILE, pad(POINT_1, 199) + "\n" + POINTS_AFTER_FIRST),
        fails("points_line_200", POINTS_FILE, TEXT, pad(POINT_1, 200) + "\n" + POINTS_AFTER_FIRST,
              {std::string("[line=2,ret=-1] ") + POINT_PARSE}, LOG_MODEL),
        fails("points_comment_thousands", POINTS_FILE, TEXT,
              "#" + std::string(4999, 'x') + "\n" + POINTS,
              {std::string("[line=1,ret=0] ") + POINT_PARSE}, LOG_MODEL),
        // In a wind file only "#" marks a line to skip: the newline left of a 199-byte comment is
        // a blank data line.
        fails("wind_comment_199", WIND_FILE, TEXT, "#" + std::string(198, 'x') + "\n" + WIND,
              {std::string("[line=1,ret=-1] ") + WIND_PARSE}, LOG_WIND_ENTER),
        fails("wind_line_200_reached", WIND_FILE, TEXT, pad(WIND_1, 200) + "\n" + WIND_AFTER_FIRST,
              {std::string("[line=1,ret=-1] ") + WIND_PARSE}, LOG_LEVEL_0),
        complete("wind_line_thousands_never_reached", WIND_FILE,
                 WIND_1 + "\n2500 7 240\n4000 11 245\n6000 15 250\n" + pad("8000 19 255", 5000) +
                     "\n11000 24 260\n",
                 {}, {WIND_PARSE}, LOG_WIND),

        // Carriage-return line ends: a data line ending in one reads normally, a line holding
        // only one is a blank data line.
        fails("points_crlf_blank_line", POINTS_FILE, TEXT,
              crlf("# c\n" + POINT_1 + "\n\n" + POINTS_AFTER_FIRST),
              {std::string("[line=2,ret=-1] ") + POINT_PARSE}, LOG_MODEL),
        fails("wind_crlf_blank_line_reached", WIND_FILE, TEXT,
              crlf(WIND_1 + "\n\n" + WIND_AFTER_FIRST),
              {std::string("[line=1,ret=-1] ") + WIND_PARSE}, LOG_LEVEL_0),

        // Bad wind lines: found when a scan reaches them, harmless after the top of the column.
        fails("wind_two_numbers_reached", WIND_FILE, TEXT,
              WIND_1 + "\n2500 7\n4000 11 245\n6000 15 250\n8000 19 255\n",
              {std::string("[line=1,ret=2] ") + WIND_PARSE}, LOG_LEVEL_0),
        fails("wind_word_reached", WIND_FILE, TEXT, "1000 four 230\n" + WIND_AFTER_FIRST,
              {std::string("[line=1,ret=1] ") + WIND_PARSE}, LOG_WIND_ENTER),
        complete("wind_bad_lines_never_reached", WIND_FILE, WIND + "this is not wind\n\n1 2\n", {},
                 {WIND_PARSE}, LOG_WIND),

        // Numbers that are not numbers.
        fails("points_word", POINTS_FILE, TEXT,
              "527401.8 1378741.0 abc 55.013\n" + POINTS_AFTER_FIRST,
              {std::string("[line=1,ret=2] ") + POINT_PARSE}, LOG_MODEL),
        fails("points_decimal_commas", POINTS_FILE, TEXT,
              "527401,8 1378741,0 580,6 55,013\n" + POINTS_AFTER_FIRST,
              {std::string("[line=1,ret=1] ") + POINT_PARSE}, LOG_MODEL),
        fails("points_third_point_short", POINTS_FILE, TEXT,
              "# c\n" + POINT_1 +
                  "\n\n# d\n531108.2 1365970.0 1016.8 19.782\n529381.0 1380621.6 776.0\n",
              {std::string("[line=3,ret=3] ") + POINT_PARSE}, LOG_MODEL),
        // A decimal comma in the configuration reads the digits before it.
        complete("config_decimal_comma", CONFIG_FILE, CONFIG + "STD_GRAINSIZE 1,6\n",
                 {"STD_GRAINSIZE = 1 (phi)\n"}),

        // nan and inf where a number is expected.
        nan_stop("points_observed_nan", POINTS_FILE,
                 "527401.8 1378741.0 580.6 nan\n" + POINTS_AFTER_FIRST, {}),
        nan_stop("wind_speed_nan", WIND_FILE, "1000 nan 230\n" + WIND_AFTER_FIRST, {},
                 LOG_WIND_NAN_SPEED),
        nan_stop("config_diffusion_nan", CONFIG_FILE, CONFIG + "DIFFUSION_COEFFICIENT nan\n",
                 {"DIFFUSION_COEFFICIENT=nan\n"}),
        complete("points_observed_inf", POINTS_FILE,
                 "527401.8 1378741.0 580.6 inf\n" + POINTS_AFTER_FIRST)),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// All three files with carriage-return line ends read exactly as with plain newlines.
TEST(CarriageReturns, AllThreeFilesGiveTheSameRun) {
  Scenario plain;
  Scenario windows(crlf(CONFIG), crlf(POINTS), crlf(WIND));
  RunResult a = plain.run();
  RunResult b = windows.run();
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(count_lines(b.out), 101);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(windows.log(), plain.log());
  EXPECT_EQ(read_file(windows.dir.file("plume2.dat")), read_file(plain.dir.file("plume2.dat")));
}

// ---------------------------------------------------------------- output that cannot be written

TEST(StandardOutput, FullDeviceEndsWithStatusOneAndAMessage) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Scenario s;
  RunResult normal = s.run();
  ASSERT_EQ(normal.status, 0);
  std::remove(s.dir.file("plume2.dat").c_str());

  std::string cmd = "cd '" + s.dir.path + "' && " + ENV + " '" VULMAR_BINARY "' " + ARGS +
                    " >/dev/full 2>stderr.txt </dev/null";
  int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::string err = read_file(s.dir.file("stderr.txt"));
  // Everything a normal run writes there, then one line about the failed write.
  ASSERT_EQ(err.substr(0, normal.err.size()), normal.err);
  std::string message = err.substr(normal.err.size());
  EXPECT_EQ(count_lines(message), 1) << err;
  EXPECT_TRUE(ends_with(message, "\n")) << err;
  std::string log = s.log();
  EXPECT_EQ(log.find("Finished."), std::string::npos) << log;
  EXPECT_FALSE(s.has("plume2.dat"));
}

}  // namespace
