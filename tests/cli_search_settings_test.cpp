// The search settings in whole runs of the program: the number of result lines, the misfit in
// the header, fixed parameters in every line, and the refusals that only the points and the
// wind files can show.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace {

class CliSearchSettings : public ::testing::Test {
 protected:
  RunResult run(const std::string& extra, const std::string& points = POINTS,
                const std::string& wind = WIND) {
    write_file(dir.file("config.txt"), CONFIG + extra);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), wind);
    return run_vulmar(dir.path, ARGS, "VULMAR_SEED=1 OMP_NUM_THREADS=1");
  }
  std::string last_line(const std::string& text) {
    size_t end = text.size() - (ends_with(text, "\n") ? 1 : 0);
    size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
  }
  TempDir dir;
};

TEST_F(CliSearchSettings, SearchesGivesThatManyResultLines) {
  RunResult r = run("SEARCHES 3\nMAX_ITERATIONS 20\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(HEADER, 0), 0u);
  EXPECT_EQ(count_lines(r.out), 1 + 3);
  EXPECT_TRUE(ends_with(r.err, "SEARCHES = 3\nMAX_ITERATIONS = 20\n")) << r.err;
  EXPECT_TRUE(ends_with(read_file(dir.file("node_")), "Finished.\n"));
}

TEST_F(CliSearchSettings, HeaderNamesTheMisfit) {
  const char* words[] = {"rmse", "weighted_rmse", "relative_rmse", "log_rmse"};
  for (int kind = 0; kind < 4; kind++) {
    RunResult r = run("SEARCHES 1\nMAX_ITERATIONS 5\nMISFIT " + std::to_string(kind) + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              std::string("# eruption_mass, alpha, median phi, max plume height, ") +
                  words[kind] + "\n");
  }
}

// Every result line keeps a fixed alpha; with LOG_MASS a fixed mass prints as pow(10, log10 m).
TEST_F(CliSearchSettings, FixedParameterInEveryLine) {
  RunResult r = run("SEARCHES 4\nMAX_ITERATIONS 50\nMIN_ALPHA 3.3\nMAX_ALPHA 3.3\n"
                    "MIN_ERUPTION_MASS 3e10\nMAX_ERUPTION_MASS 3e10\nLOG_MASS 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  char start[64];
  snprintf(start, sizeof start, "%lf 3.300000 ", pow(10.0, log10(3e10)));  // 30000000000.000011
  std::string rest = r.out.substr(HEADER.size());
  int lines = 0;
  for (size_t at = 0; at < rest.size(); lines++) {
    size_t end = rest.find('\n', at);
    std::string line = rest.substr(at, end - at);
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    at = end + 1;
  }
  EXPECT_EQ(lines, 4);
}

// Under MISFIT 1 to 3 a negative observed load is refused right after the points reader's log
// line, naming the data line as that reader counts them (comments not counted).
TEST_F(CliSearchSettings, NegativeObservedLoadRefusedUnderWeightedMisfits) {
  const std::string points = "# easting northing elevation kg/m2\n" + POINT_1 + "\n" +
                             "# a comment between\n531108.2 1365970.0 1016.8 -0.5\n" +
                             "529381.0 1380621.6 776.0 78.285\n";
  for (int kind = 1; kind <= 3; kind++) {
    RunResult r = run("MISFIT " + std::to_string(kind) + "\n", points);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(last_line(r.err),
              "Points file=[points.txt] data line 2: observed load -0.5 is below 0, which "
              "MISFIT = " +
                  std::to_string(kind) + " cannot take. Exiting.");
    EXPECT_EQ(read_file(dir.file("node_")), LOG_POINTS);
  }
  // Zero is data, and the default misfit takes any load.
  RunResult zero = run("MISFIT 3\nSEARCHES 1\nMAX_ITERATIONS 5\n",
                       "527401.8 1378741.0 580.6 0\n531108.2 1365970.0 1016.8 19.782\n");
  EXPECT_EQ(zero.status, 0) << zero.err;
  RunResult rmse = run("SEARCHES 1\nMAX_ITERATIONS 5\n", points);
  EXPECT_EQ(rmse.status, 0) << rmse.err;
}

// Whole runs with the plume height held: with WIND_FOLLOWS_PLUME 1 every candidate at the
// configured height prints what a run without the key prints, and at another height what a run
// configured at that height prints (PLUME_HEIGHT read last wins).
TEST_F(CliSearchSettings, WindFollowsPlumeMatchesARunConfiguredAtTheHeight) {
  const std::string schedule = "SEARCHES 3\nMAX_ITERATIONS 40\n";
  for (const char* height : {"7500", "6000", "9100"}) {
    std::string held = std::string("MIN_PLUME_HEIGHT ") + height + "\nMAX_PLUME_HEIGHT " + height +
                       "\n";
    RunResult follows = run(schedule + held + "WIND_FOLLOWS_PLUME 1\n");
    RunResult configured = run(schedule + held + "PLUME_HEIGHT " + height + "\n");
    ASSERT_EQ(follows.status, 0) << follows.err;
    ASSERT_EQ(configured.status, 0) << configured.err;
    EXPECT_EQ(follows.out, configured.out) << height;
    EXPECT_EQ(count_lines(follows.out), 4);
  }
}

// A wind file whose bad line lies above every level: a run without the key never reaches it;
// under WIND_FOLLOWS_PLUME 1 every data line is read after the start-up levels are logged, and
// the bad one gets the reader's message.
TEST_F(CliSearchSettings, WindFollowsPlumeReadsEveryWindLine) {
  struct Case {
    const char* name;
    std::string tail;
    const char* message;
  };
  const Case cases[] = {
      {"WordsAboveTheTop", "top of the sounding\n",
       "[line=1,ret=0] Did not read in 3 parameters:[Success]"},
      {"BlankLineAtTheEnd", "\n", "[line=1,ret=-1] Did not read in 3 parameters:[Success]"},
      {"TwoNumbersOnly", "12000 30\n",
       "[line=1,ret=2] Did not read in 3 parameters:[Success]"},
  };
  for (const Case& c : cases) {
    RunResult plain = run("SEARCHES 1\nMAX_ITERATIONS 5\n", POINTS, WIND + c.tail);
    EXPECT_EQ(plain.status, 0) << c.name << plain.err;
    RunResult follows = run("WIND_FOLLOWS_PLUME 1\n", POINTS, WIND + c.tail);
    EXPECT_EQ(follows.status, 1) << c.name;
    EXPECT_EQ(follows.out, "") << c.name;
    EXPECT_EQ(last_line(follows.err), c.message) << c.name;
    EXPECT_EQ(read_file(dir.file("node_")), LOG_WIND) << c.name;
  }
  // Comment lines anywhere are still skipped.
  RunResult comments = run("WIND_FOLLOWS_PLUME 1\nSEARCHES 1\nMAX_ITERATIONS 5\n", POINTS,
                           WIND + "# the end of the sounding\n");
  EXPECT_EQ(comments.status, 0) << comments.err;
}

// The report follows the run's settings: its summary names them, and fit.csv holds the deposit
// at the best parameters under the wind laid out to the best plume height, whose log misfit
// is the best result's to the bit.
TEST_F(CliSearchSettings, ReportFollowsTheMisfitAndTheWind) {
  write_file(dir.file("config.txt"),
             CONFIG + "SEARCHES 3\nMAX_ITERATIONS 40\nMISFIT 3\nLOAD_FLOOR 0.5\n"
                      "WIND_FOLLOWS_PLUME 1\nRANDOM_START 1\nLOG_MASS 1\n");
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  RunResult r = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=2");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(read_file(dir.file("rep/summary.json")));
  EXPECT_EQ(j["search"]["misfit"], "log_rmse");
  EXPECT_EQ(j["search"]["load_floor"], 0.5);
  EXPECT_EQ(j["search"]["wind_follows_plume"], 1);
  EXPECT_EQ(j["search"]["random_start"], 1);
  EXPECT_EQ(j["search"]["log_mass"], 1);

  std::istringstream fit(read_file(dir.file("rep/fit.csv")));
  std::string line;
  std::getline(fit, line);  // the header
  double sum = 0.0;
  int n = 0;
  while (std::getline(fit, line)) {
    double e, no, z, o, c;
    ASSERT_EQ(sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf", &e, &no, &z, &o, &c), 5) << line;
    double q = log10((c + 0.5) / (o + 0.5));
    sum = sum + q * q;
    n++;
  }
  ASSERT_EQ(n, 3);
  EXPECT_EQ(sqrt(sum / n), j["best"]["misfit"].get<double>());
}

}  // namespace
