// The Plinian example inverted: from its synthetic deposit the search, with the example's
// configuration, returns the parameters the deposit was made from.
//
// examples/plinian/points.txt was laid down by the forward model (scripts/make-example.sh)
// from a mass of 4e11 kg, alpha 3.2, a median of 2 phi and a plume 23500 m high, with every
// load then off by up to 20% either way, at 100 sites from 4 to 160 km. The loads span
// seven orders of magnitude (7e-6 to 260 kg/m2), so the example searches with the log misfit, log10 of the mass, a
// drawn start and the wind laid out to every candidate's own height.
//
// What the test can ask, and why:
// - The noise sets a floor: a log10 error of up to log10(1.2) = 0.08 at each site, 0.045 over
//   all of them at the known parameters themselves (the test measures it with a run whose box
//   is that single point). The searches that find the deposit's valley end within 1.6 times
//   that floor; those that do not, on a ridge or short of the valley's bottom, end above it
//   (up to 0.18 in the full example).
// - Within the valley the parameters trade off against each other under noise (a higher column
//   with a finer median, more mass with a higher alpha fit nearly as well): the 51 searches of
//   the full example's 100 that end below 1.6 times the floor lie within 0.78 to 1.32 times the
//   mass, 2.70 to 3.64 in alpha, 1.86 to 2.22 phi and 22741 to 24410 m. The tolerances below,
//   35% of the mass, 0.6 in alpha, 0.3 phi and 1000 m, hold every one of them and still refuse
//   every answer that the default box or a misplaced wind gives (plume heights capped at 10 km,
//   masses at 1e11 kg, medians at 1 phi; and at the known parameters the start-up wind's
//   misfit is 0.62, fourteen times the floor).
// - The best constant load under the same misfit (10 to the mean of log10(o + f), less f) is a
//   fit that knows nothing of the eruption; the search must beat it by far.
// The full example runs 100 searches; 12 keep this test to some seconds on two threads. Every
// search starts at its own drawn point, so 12 are 12 independent tries at a valley that half of
// all tries reach (6 of the full example's first 12 did): all 12 missing it would happen about
// once in 5000 seeds.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

const std::string EXAMPLE = VULMAR_TEST_DATA "/../examples/plinian/";

const double KNOWN_MASS = 4e11, KNOWN_ALPHA = 3.2, KNOWN_MEDIAN = 2.0, KNOWN_HEIGHT = 23500.0;

struct ResultLine {
  double mass, alpha, median, height, misfit;
};

std::vector<ResultLine> result_lines(const std::string& out) {
  std::vector<ResultLine> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ResultLine r;
    std::istringstream fields(line);
    fields >> r.mass >> r.alpha >> r.median >> r.height >> r.misfit;
    lines.push_back(r);
  }
  return lines;
}

// Runs the example in `dir` with `extra` lines after its configuration.
RunResult run_example(const TempDir& dir, const std::string& extra) {
  write_file(dir.file("config.txt"), read_file(EXAMPLE + "config.txt") + extra);
  write_file(dir.file("points.txt"), read_file(EXAMPLE + "points.txt"));
  write_file(dir.file("wind.txt"), read_file(EXAMPLE + "wind.txt"));
  return run_vulmar(dir.path, "config.txt points.txt wind.txt", "VULMAR_SEED=1 OMP_NUM_THREADS=2");
}

// The log misfit of the best constant prediction: log10(c + f) at the mean of log10(o + f).
double best_constant_misfit(const std::string& points, double f) {
  std::vector<double> logs;
  std::istringstream in(points);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    double e, n, z, o;
    std::istringstream(line) >> e >> n >> z >> o;
    logs.push_back(log10(o + f));
  }
  double mean = 0.0;
  for (double l : logs) mean += l;
  mean /= (double)logs.size();
  double sum = 0.0;
  for (double l : logs) sum += (l - mean) * (l - mean);
  return sqrt(sum / (double)logs.size());
}

TEST(PlinianRecovery, SearchReturnsTheKnownEruption) {
  TempDir known_dir;
  RunResult known = run_example(
      known_dir,
      "MIN_ERUPTION_MASS 4e11\nMAX_ERUPTION_MASS 4e11\nMIN_ALPHA 3.2\nMAX_ALPHA 3.2\n"
      "MIN_MEDIAN_PHI 2\nMAX_MEDIAN_PHI 2\nMIN_PLUME_HEIGHT 23500\nMAX_PLUME_HEIGHT 23500\n"
      "SEARCHES 1\nMAX_ITERATIONS 1\n");
  ASSERT_EQ(known.status, 0) << known.err;
  std::vector<ResultLine> at_known = result_lines(known.out);
  ASSERT_EQ(at_known.size(), 1u);
  const double floor = at_known[0].misfit;
  EXPECT_GT(floor, 0.03);  // the noise is there
  EXPECT_LT(floor, 0.06);

  TempDir dir;
  RunResult r = run_example(dir, "SEARCHES 12\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "# eruption_mass, alpha, median phi, max plume height, log_rmse");
  // With a drawn start and the beta model a search depends only on its seed: these are the
  // example's kept output up to search 12.
  const std::string kept = read_file(EXAMPLE + "expected_output.txt");
  size_t end = 0;
  for (int line = 0; line < 13; line++) end = kept.find('\n', end) + 1;
  EXPECT_EQ(r.out, kept.substr(0, end));
  std::vector<ResultLine> lines = result_lines(r.out);
  ASSERT_EQ(lines.size(), 12u);
  ResultLine best = lines[0];
  for (const ResultLine& l : lines)
    if (l.misfit < best.misfit) best = l;

  EXPECT_LT(best.misfit, 1.6 * floor);
  EXPECT_LT(best.misfit, best_constant_misfit(read_file(EXAMPLE + "points.txt"), 0.01) / 10.0);
  EXPECT_NEAR(best.mass / KNOWN_MASS, 1.0, 0.35) << best.mass;
  EXPECT_NEAR(best.alpha, KNOWN_ALPHA, 0.6);
  EXPECT_NEAR(best.median, KNOWN_MEDIAN, 0.3);
  EXPECT_NEAR(best.height, KNOWN_HEIGHT, 1000.0);
}

}  // namespace
