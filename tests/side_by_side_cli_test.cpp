// Whole runs of the program with searches side by side: on 2, 3, 4 and 8 threads every output
// (standard output, standard error, node_, plume2.dat, the exit status) is byte for byte that
// of OMP_NUM_THREADS=1, for runs that end well, runs whose set-ups report NaNs, runs that stop
// on a first evaluation without a finite deposit, and runs whose standard output fails.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace {

// Everything a run leaves behind.
struct Outputs {
  int status;
  std::string out, err, log, summary;
  bool summary_written;
};

// A directory with the three input files, in which the program runs.
struct RunDir {
  RunDir(const std::string& config, const std::string& points, const std::string& wind) {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), wind);
  }
  // Runs with `threads` threads; `stdout_to` is where standard output goes (a file in the
  // directory unless given), `limit` the shell's file-size limit in 512-byte blocks (0: none).
  Outputs run(int threads, const std::string& stdout_to = "", int limit = 0,
              const std::string& seeding = "VULMAR_SEED=1700000000") {
    std::remove(dir.file("node_").c_str());
    std::remove(dir.file("plume2.dat").c_str());
    std::string out = stdout_to.empty() ? "stdout.txt" : stdout_to;
    std::string cmd = "cd '" + dir.path + "' && " + seeding + " OMP_NUM_THREADS=" +
                      std::to_string(threads) + " sh -c 'trap \"\" XFSZ; " +
                      (limit > 0 ? "ulimit -f " + std::to_string(limit) + "; " : "") + "exec \"$0\" " +
                      ARGS + "' '" VULMAR_BINARY "' >" + out + " 2>stderr.txt </dev/null";
    int raw = std::system(cmd.c_str());
    Outputs o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = stdout_to.empty() ? read_file(dir.file("stdout.txt")) : "";
    o.err = read_file(dir.file("stderr.txt"));
    o.log = read_file(dir.file("node_"));
    o.summary_written = file_exists(dir.file("plume2.dat"));
    o.summary = o.summary_written ? read_file(dir.file("plume2.dat")) : "";
    return o;
  }
  TempDir dir;
};

void expect_same(const Outputs& want, const Outputs& got) {
  EXPECT_EQ(want.status, got.status);
  EXPECT_EQ(want.out, got.out);
  EXPECT_EQ(want.err, got.err);
  EXPECT_EQ(want.log, got.log);
  EXPECT_EQ(want.summary_written, got.summary_written);
  EXPECT_EQ(want.summary, got.summary);
}

std::string with_line(std::string config, const std::string& key, const std::string& line) {
  size_t at = config.find("\n" + key + " ");
  if (at == std::string::npos) return config + line + "\n";
  size_t end = config.find('\n', at + 1);
  return config.substr(0, at + 1) + line + config.substr(end);
}

// Points enough for a search's points to be worth helping with (cells x points from 32768 on):
// 34 points, every eighth below the vent at an elevation of its own.
std::string many_points() {
  std::string text;
  char line[128];
  for (int k = 0; k < 34; k++) {
    double r = 500.0 + 9000.0 * std::sqrt((k + 1) / 34.0);
    double a = k * 2.399963229728653;
    snprintf(line, sizeof line, "%.1f %.1f %.1f %.3f\n", 532000.0 + r * std::sin(a) + 0.4 * r,
             1378000.0 + r * std::cos(a), k % 8 == 1 ? 300.0 + 9.0 * k : 760.0 + k,
             70.0 * std::exp(-r / 3500.0));
    text += line;
  }
  return text;
}

struct Case {
  const char* name;
  std::string config, points;
  int status;           // of every run of the case
  const char* err_has;  // a piece that standard error must hold; "" for none
  int searches = 100;   // result lines of a run that ends well
};

std::vector<Case> cases() {
  std::string helped = with_line(with_line(CONFIG, "COL_STEPS", "COL_STEPS 100"), "PART_STEPS",
                                 "PART_STEPS 10");
  return {
      {"small_scenario", CONFIG, POINTS, 0, ""},
      {"uniform_model", with_line(CONFIG, "PLUME_MODEL", "PLUME_MODEL 0") + "PLUME_RATIO 0.3\n",
       POINTS, 0, ""},
      {"points_helped_in_the_last_searches", helped, many_points(), 0, ""},
      // One search alone: its points on an OpenMP team of every thread.
      {"one_search_points_on_a_team", helped + "SEARCHES 1\n", many_points(), 0, "", 1},
      // The set-up before search 0 is made from the configured ALPHA, which makes the beta
      // model report NaNs; the searched alphas do not.
      {"set_up_before_search_0_reports",
       with_line(with_line(CONFIG, "ALPHA", "ALPHA -2000"), "BETA", "BETA 2000"), POINTS, 0,
       "ERROR: x_norm="},
      // Every set-up reports; the first evaluation has no finite deposit and stops the run.
      {"nan_first_with_reports", with_line(CONFIG, "BETA", "BETA nan"), POINTS, 1,
       "The model gives no finite deposit"},
      {"nan_first_observed", CONFIG, "527401.8 1378741.0 580.6 nan\n" + POINTS_AFTER_FIRST, 1,
       "The model gives no finite deposit"},
      // With BETA -19 the beta model's sum is 0 x inf, a NaN, for the larger alphas that the
      // searches try (up to 1e21): candidates in the middle of searches report, thousands of
      // lines in all, which every thread count must write in the one-thread order.
      {"candidates_report_nan",
       with_line(CONFIG, "BETA", "BETA -19") + "MIN_ALPHA 2\nMAX_ALPHA 1e21\nSEARCHES 6\n", POINTS,
       0, "ERROR: x_norm=", 6},
      // Fewer searches than threads, each from a drawn start, on a log-scaled mass, with the
      // log misfit and the wind laid out for every candidate's own plume height.
      {"search_settings", CONFIG + "SEARCHES 7\nMISFIT 3\nLOG_MASS 1\nRANDOM_START 1\n"
                                   "WIND_FOLLOWS_PLUME 1\nMIN_PLUME_HEIGHT 3000\n"
                                   "MAX_PLUME_HEIGHT 11000\nMIN_ERUPTION_MASS 1e8\n"
                                   "MAX_ERUPTION_MASS 1e12\nINITIAL_TEMPERATURE 1\n",
       POINTS, 0, "", 7},
  };
}

TEST(SideBySideRuns, EveryOutputAsOnOneThread) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    RunDir run(c.config, c.points, WIND);
    Outputs one = run.run(1);
    EXPECT_EQ(one.status, c.status);
    EXPECT_NE(one.err.find(c.err_has), std::string::npos);
    if (c.status == 0) {
      EXPECT_EQ(count_lines(one.out), c.searches + 1);
    } else {
      EXPECT_EQ(one.out, HEADER);
    }
    for (int threads : {2, 3, 4, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      expect_same(one, run.run(threads));
    }
  }
}

// Seeds from the clock are fixed as searches are handed out, in search order, by the same rule:
// under a clock that moves on one second at every call, the seeds and so every output are those
// of one thread. (The sanitizer runtime is not first in the library list then, which it
// accepts when told.)
TEST(SideBySideRuns, ClockSeedsAsOnOneThread) {
  const std::string clock = std::string("env -u VULMAR_SEED FAKE_CLOCK_START=1800000000 "
                                        "LD_PRELOAD='") +
                            FAKE_CLOCK_LIBRARY + "' ASAN_OPTIONS=verify_asan_link_order=0";
  RunDir run(CONFIG, POINTS, WIND);
  Outputs one = run.run(1, "", 0, clock);
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.out, run.run(1, "", 0, "VULMAR_SEED=1800000000").out);  // search k: start + k
  for (int threads : {3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    expect_same(one, run.run(threads, "", 0, clock));
  }
}

// A standard output that takes nothing: status 1, the message, no summary; as on one thread.
TEST(SideBySideRuns, StandardOutputOnAFullDevice) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  RunDir run(CONFIG, POINTS, WIND);
  Outputs one = run.run(1, "/dev/full");
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("Cannot write a result line to standard output"), std::string::npos);
  EXPECT_FALSE(one.summary_written);
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    expect_same(one, run.run(threads, "/dev/full"));
  }
}

// A standard output that fills up part way (a file-size limit of 1024 bytes): every line that
// fitted is there, in order, the cut one as far as it fitted, nothing after it; status 1.
TEST(SideBySideRuns, StandardOutputThatFillsUpKeepsEveryLineBefore) {
  RunDir run(CONFIG, POINTS, WIND);
  Outputs whole = run.run(1);
  ASSERT_EQ(whole.status, 0);
  Outputs one = run.run(1, "", 2);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out.size(), 1024u);
  EXPECT_EQ(one.out, whole.out.substr(0, 1024));
  EXPECT_NE(one.err.find("Cannot write a result line to standard output"), std::string::npos);
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    expect_same(one, run.run(threads, "", 2));
  }
}

}  // namespace
