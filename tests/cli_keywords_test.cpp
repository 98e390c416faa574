// The configuration as whole runs read it: whole numbers refused as written, before any product;
// grains that cannot fall refused at the configuration's checks, naming the key; a --grid ground
// too far below the vent refused; a byte-order mark and CR LF line ends read as plain lines.
#include <string>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace {

struct KeyRun {
  TempDir dir;
  RunResult result;
  KeyRun(const std::string& config, const std::string& options) {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), POINTS);
    write_file(dir.file("wind.txt"), WIND);
    result = run_vulmar(dir.path, options + ARGS, "VULMAR_SEED=3 OMP_NUM_THREADS=2");
  }
  std::string last_line() const {
    std::vector<std::string> lines = lines_of(result.err);
    return lines.empty() ? "" : lines.back();
  }
};

const std::string AGGREGATES = "AGGREGATE_FRACTION 0.5\n";

struct RefusalCase {
  const char* name;
  std::string config_lines;  // after the small scenario's
  std::string options;
  std::string line;          // the last line on standard error
  const char* product;       // what the refused run must not leave
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase REFUSALS[] = {
    {"HazardRunsBeyond32Bits", "HAZARD_RUNS 4294967297\n", "--hazard out ",
     "Configuration refused: HAZARD_RUNS = 4294967297, must be from 1 to 10000000.", "out"},
    {"PartStepsBeyond32Bits", "PART_STEPS 4294967300\n", "--forward ",
     "Configuration refused: PART_STEPS = 4294967300, must be from 1 to 100.", "plume2.dat"},
    {"SearchesBeyond32Bits", "SEARCHES 4294967298\n", "",
     "Configuration refused: SEARCHES = 4294967298, must be from 1 to 1000000.", "plume2.dat"},
    {"AggregatesTooFineToFall", AGGREGATES + "AGGREGATE_PHI 400\n", "--forward ",
     "Configuration refused: AGGREGATE_PHI = 400, must give the aggregates (phi 400) grains that "
     "fall: of 3.87e-124 m and 600 kg/m3 they take 3.74e+239 s to fall one metre, longer than "
     "the eddy diffusion law can spread.",
     "plume2.dat"},
    {"AggregatesTooLightToFall", AGGREGATES + "AGGREGATE_DENSITY 1e-200\n", "--hazard out ",
     "Configuration refused: AGGREGATE_DENSITY = 1e-200, must give the aggregates (phi 2.4) "
     "grains that fall: of 0.000189 m and 1e-200 kg/m3 they take 9.37e+202 s to fall one metre, "
     "longer than the eddy diffusion law can spread.",
     "out"},
    {"ClassWithoutADiameter", "MAX_GRAINSIZE -1100\n", "--forward ",
     "Configuration refused: MAX_GRAINSIZE = -1100, must give class 1 (phi -1100) a finite "
     "diameter above 0, not inf m.",
     "plume2.dat"},
    {"GridGroundTooFarBelowTheVent", "",
     "--forward --grid 520000,545000,1365000,1390000,5000,-1e150 ",
     "vulmar: option '--grid': ELEVATION -1e+150 lies too far below the vent: class 1 (phi -4) "
     "would take 4.81e+148 s to fall the 1e+150 m to it, longer than the eddy diffusion law can "
     "spread.",
     "deposit.asc"},
};

class RefusedRun : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedRun, OneLineAndNoProduct) {
  const RefusalCase& c = GetParam();
  KeyRun run(CONFIG + c.config_lines, c.options);
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.last_line(), c.line);
  EXPECT_FALSE(file_exists(run.dir.file(c.product)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRun, ::testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusals above are a deposit's: the profile computes none, and what the grid's ground
// needs is the grid's alone.
TEST(CliKeywords, WhatADepositNeedsIsNotAProfilesRefusal) {
  KeyRun profile(CONFIG + AGGREGATES + "AGGREGATE_PHI 400\n", "--wind-profile ");
  EXPECT_EQ(profile.result.status, 1);
  EXPECT_EQ(profile.last_line(),
            "vulmar: option '--wind-profile' takes the profile out of a netCDF or GRIB wind "
            "file, or a directory of them; [wind.txt] is a text profile already.");
  KeyRun near(CONFIG, "--forward --grid 520000,545000,1365000,1390000,5000,-1e100 ");
  EXPECT_EQ(near.result.status, 0) << near.result.err;
}

// A file saved with a byte-order mark and CR LF line ends reads as the plain file does.
TEST(CliKeywords, ByteOrderMarkAndCrLfReadAsPlainLines) {
  std::string windows = "\xEF\xBB\xBF";
  for (char ch : CONFIG) windows += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  KeyRun plain(CONFIG, "--forward ");
  KeyRun saved(windows, "--forward ");
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  EXPECT_EQ(saved.result.status, 0) << saved.result.err;
  EXPECT_EQ(saved.result.out, plain.result.out);
  EXPECT_EQ(saved.result.err, plain.result.err);
}

}  // namespace
