// Whole runs of the real program: the result lines, the seeds of the searches, the summary file
// and the closing log line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace {

// The configuration echo: every key on standard error except PLUME_MODEL 2, which goes to the log.
const std::string ECHO =
    "node_\n"
    "ALPHA = 3\n"
    "BETA = 2\n"
    "PLUME_HEIGHT = 7500\n"
    "ERUPTION_MASS = 2e+10\n"
    "MAX_GRAINSIZE = -4 (phi)\n"
    "MIN_GRAINSIZE = 5 (phi)\n"
    "MEDIAN_GRAINSIZE = 0.5 (phi)\n"
    "STD_GRAINSIZE = 1.6 (phi)\n"
    "VENT_EASTING = 532000\n"
    "VENT_NORTHING = 1378000\n"
    "VENT_ELEVATION = 750\n"
    "EDDY_CONST=0.04\n"
    "DIFFUSION_COEFFICIENT=250\n"
    "FALL_TIME_THRESHOLD=350\n"
    "LITHIC_DENSITY=2650\n"
    "PUMICE_DENSITY=1050\n"
    "COL_STEPS = 5\n"
    "PART_STEPS = 4\n";

const std::string LOG = LOG_WIND + "Finished.\n";

std::string seeded(const std::string& seed, int threads = 1) {
  return "OMP_NUM_THREADS=" + std::to_string(threads) + " VULMAR_SEED=" + seed;
}

struct Scenario {
  TempDir dir;
  explicit Scenario(const std::string& points = POINTS) {
    write_file(dir.file("config.txt"), CONFIG);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), WIND);
  }
  RunResult run(const std::string& env) const { return run_vulmar(dir.path, ARGS, env); }
  std::string log() const { return read_file(dir.file("node_")); }
  std::string summary() const { return read_file(dir.file("plume2.dat")); }
};

// The result lines of standard output, without the header and without their newlines.
std::vector<std::string> result_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

size_t distinct(const std::vector<std::string>& lines) {
  return std::set<std::string>(lines.begin(), lines.end()).size();
}

// The line split at every single space; two spaces in a row give an empty field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ' ')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool digits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// An optional minus and digits.
bool whole_number(const std::string& f) {
  size_t start = !f.empty() && f[0] == '-' ? 1 : 0;
  return digits(f, start, f.size());
}

// "%lf": an optional minus, digits, a point and six decimals.
bool six_decimals(const std::string& f) {
  size_t point = f.find('.');
  if (point == std::string::npos || f.size() != point + 7) return false;
  return whole_number(f.substr(0, point)) && digits(f, point + 1, f.size());
}

struct Result {
  double mass, alpha, median, height;
  std::string misfit;  // as printed
};

Result parse(const std::string& line) {
  Result r{};
  std::istringstream in(line);
  in >> r.mass >> r.alpha >> r.median >> r.height >> r.misfit;
  return r;
}

void expect_complete_run(const RunResult& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.substr(0, HEADER.size()), HEADER);
  EXPECT_EQ(result_lines(r.out).size(), 100u);
  EXPECT_EQ(r.out.back(), '\n');
}

// ---------------------------------------------------------------- result lines

TEST(WholeRun, HeaderAndOneResultLinePerSearch) {
  Scenario s;
  RunResult r = s.run(seeded("1700000000"));
  expect_complete_run(r);
  for (const std::string& line : result_lines(r.out)) {
    std::vector<std::string> f = fields(line);
    ASSERT_EQ(f.size(), 5u) << line;
    for (const std::string& value : f) ASSERT_TRUE(six_decimals(value)) << line;
    Result v = parse(line);
    // Every result lies inside the search box.
    EXPECT_GE(v.mass, 1e10);
    EXPECT_LE(v.mass, 1e11);
    EXPECT_GE(v.alpha, 2.0);
    EXPECT_LE(v.alpha, 5.0);
    EXPECT_GE(v.median, -1.0);
    EXPECT_LE(v.median, 1.0);
    EXPECT_GE(v.height, 5000.0);
    EXPECT_LE(v.height, 10000.0);
  }
  // Standard error is not a terminal: it holds the configuration echo and nothing more.
  EXPECT_EQ(r.err, ECHO);
  // "Finished." closes the log, once.
  EXPECT_EQ(s.log(), LOG);
}

// ---------------------------------------------------------------- seeds

TEST(Seeds, SameSeedGivesAByteIdenticalRun) {
  Scenario s;
  RunResult first = s.run(seeded("424242"));
  std::string first_log = s.log();
  std::string first_summary = s.summary();
  RunResult second = s.run(seeded("424242"));
  expect_complete_run(second);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
  EXPECT_EQ(s.log(), first_log);
  // The second run replaces the summary rather than adding to it.
  EXPECT_EQ(s.summary(), first_summary);
  EXPECT_EQ(std::count(first_summary.begin(), first_summary.end(), '\n'), 0);
}

TEST(Seeds, SeededSearchesDifferFromEachOther) {
  Scenario s;
  RunResult r = s.run(seeded("424242"));
  expect_complete_run(r);
  EXPECT_GE(distinct(result_lines(r.out)), 90u) << r.out;
}

// A run this small ends within a second or two: searches seeded from the clock in whole seconds
// alone would all print the same line.
TEST(Seeds, ClockSeededSearchesDifferFromEachOther) {
  Scenario s;
  RunResult r = s.run("env -u VULMAR_SEED OMP_NUM_THREADS=1");
  expect_complete_run(r);
  EXPECT_EQ(r.err, ECHO);
  EXPECT_GE(distinct(result_lines(r.out)), 90u) << r.out;
}

// The clock is read once per search: under a clock that moves on one second at every call,
// search k is seeded with the start plus k, exactly as VULMAR_SEED would seed it. With
// VULMAR_SEED set the clock is never read. (The sanitizer runtime is not first in the library
// list then, which it accepts when told.)
TEST(Seeds, ClockReadOncePerSearchAndNeverWithASeed) {
  const std::string preload = std::string("LD_PRELOAD='") + FAKE_CLOCK_LIBRARY +
                              "' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
  Scenario s;
  RunResult clock = s.run("env -u VULMAR_SEED OMP_NUM_THREADS=1 FAKE_CLOCK_START=1800000000 " +
                          preload);
  RunResult fixed = s.run(seeded("1800000000") + " FAKE_CLOCK_FORBID=1 " + preload);
  expect_complete_run(clock);
  expect_complete_run(fixed);
  EXPECT_EQ(clock.out, fixed.out);
}

// Search k takes the seed plus k, wrapping after 4294967295: a run from 4294967295 repeats, one
// line later, the run from 0. (The C library treats the seeds 0 and 1 alike, so the run from 0
// begins with two equal lines; the shift by one still shows.)
TEST(Seeds, SearchKTakesSeedPlusKAndWraps) {
  Scenario s;
  RunResult last = s.run(seeded("4294967295"));
  RunResult zero = s.run(seeded("0"));
  expect_complete_run(last);
  expect_complete_run(zero);
  std::vector<std::string> a = result_lines(last.out);
  std::vector<std::string> b = result_lines(zero.out);
  ASSERT_EQ(a.size(), 100u);
  ASSERT_EQ(b.size(), 100u);
  EXPECT_EQ(a[1], b[0]);
  for (size_t k = 1; k < 100; k++) EXPECT_EQ(a[k], b[k - 1]) << "search " << k;
}

// ---------------------------------------------------------------- summary file

// "%.0f %.0f  %d %g %g": plume height, vent elevation, an empty field between the two spaces,
// COL_STEPS, alpha, beta. Nothing else, no newline.
bool summary_format(const std::vector<std::string>& f) {
  if (f.size() != 6) return false;
  if (!whole_number(f[0]) || !whole_number(f[1]) || !f[2].empty() || !whole_number(f[3]))
    return false;
  for (const std::string& g : {f[4], f[5]})
    if (g.empty() || g.find_first_of("\n\t\r") != std::string::npos) return false;
  return true;
}

// Whether the summary's plume height and alpha are those of `line`, as far as the line's six
// decimals tell: the height printed without decimals, alpha with six significant digits.
bool summary_describes(const std::vector<std::string>& f, const Result& line) {
  double height = std::stod(f[0]);
  double alpha = std::stod(f[4]);
  return std::fabs(height - line.height) <= 0.5 + 1e-6 && std::fabs(alpha - line.alpha) <= 6e-6;
}

TEST(Summary, OneLineDescribingTheBestResult) {
  Scenario s;
  RunResult r = s.run(seeded("424242"));
  expect_complete_run(r);
  std::string summary = s.summary();
  std::vector<std::string> m = fields(summary);
  ASSERT_TRUE(summary_format(m)) << "[" << summary << "]";
  EXPECT_EQ(m[1], "750");  // vent elevation
  EXPECT_EQ(m[3], "5");    // COL_STEPS
  EXPECT_EQ(m[5], "2");    // beta

  // The best result: the smallest misfit. Misfits that print alike may differ beyond the sixth
  // decimal, so any of them may be the one.
  std::vector<Result> results;
  for (const std::string& line : result_lines(r.out)) results.push_back(parse(line));
  double smallest = INFINITY;
  for (const Result& v : results) smallest = std::min(smallest, std::stod(v.misfit));
  bool described = false;
  for (const Result& v : results)
    if (std::stod(v.misfit) == smallest && summary_describes(m, v)) described = true;
  EXPECT_TRUE(described) << summary << "\n" << r.out;
}

// An infinite observed mass makes every misfit infinite: the run goes on as usual, no candidate
// is ever better than the lower corner, and the summary reports that corner, not the last
// candidate tried.
TEST(Summary, InfiniteMisfitsRunAndReportTheFirstResult) {
  Scenario s("527401.8 1378741.0 580.6 inf\n" + POINTS_AFTER_FIRST);
  RunResult r = s.run(seeded("424242"));
  expect_complete_run(r);
  std::vector<std::string> lines = result_lines(r.out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(parse(line).misfit, "inf") << line;
  EXPECT_EQ(lines[0], "10000000000.000000 2.000000 -1.000000 5000.000000 inf");
  EXPECT_EQ(s.summary(), "5000 750  5 2 2");
  std::string log = s.log();
  EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "Finished.\n") << log;
}

TEST(Summary, UnwritableFileGoesToStandardOutput) {
  Scenario normal;
  Scenario blocked;
  ASSERT_EQ(mkdir(blocked.dir.file("plume2.dat").c_str(), 0755), 0);
  RunResult a = normal.run(seeded("424242"));
  RunResult b = blocked.run(seeded("424242"));
  EXPECT_EQ(b.status, 0);
  // The summary line follows the last result line, with no newline after it.
  std::string summary = normal.summary();
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(b.out, a.out + summary);
  EXPECT_EQ(b.err,
            a.err + "Cannot output parameters to file:[Is a directory]. Printing to STDOUT.\n");
  EXPECT_EQ(blocked.log(), LOG);
}

// The summary file opens but refuses the write: one line on standard error, status 1, and the
// log never says the run finished.
TEST(Summary, RefusedWriteEndsWithStatusOne) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Scenario normal;
  Scenario full;
  ASSERT_EQ(symlink("/dev/full", full.dir.file("plume2.dat").c_str()), 0);
  RunResult a = normal.run(seeded("424242"));
  RunResult b = full.run(seeded("424242"));
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.out, a.out);
  ASSERT_EQ(b.err.substr(0, a.err.size()), a.err);
  EXPECT_EQ(b.err.substr(a.err.size()),
            "Cannot write the summary line:[No space left on device]. Exiting.\n");
  std::string log = full.log();
  EXPECT_EQ(log, LOG.substr(0, LOG.size() - std::string("Finished.\n").size()));
}

// ---------------------------------------------------------------- the example

// The bundled example, run with the seed its README figures come from, prints exactly the
// output kept beside it.
TEST(Example, SeededRunPrintsTheKeptOutput) {
  const std::string examples = std::string(VULMAR_TEST_DATA) + "/../examples";
  TempDir dir;
  for (const char* name : {"config.txt", "points.txt", "wind.txt"})
    write_file(dir.file(name), read_file(examples + "/" + name));
  RunResult r = run_vulmar(dir.path, ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(examples + "/expected_output.txt"));
}

// ---------------------------------------------------------------- threads

TEST(Threads, ThreadCountDoesNotChangeAnyOutput) {
  Scenario one;
  Scenario three;
  RunResult a = one.run(seeded("1700000000", 1));
  RunResult b = three.run(seeded("1700000000", 3));
  expect_complete_run(b);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(three.log(), one.log());
  EXPECT_EQ(three.summary(), one.summary());
}

}  // namespace
