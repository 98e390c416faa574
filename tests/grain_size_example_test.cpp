// The grain-size example inverted, with the loads alone and with the sieved grain sizes: the
// runs print the example's kept output, and their best results lie near the parameters the
// deposit was made from.
//
// examples/grain_sizes was made by scripts/make_grain_size_example.py: the forward model's loads
// at 60 sites from 3 to 150 km, at a mass of 3e10 kg, alpha 3, a median of 2.5 phi and a plume
// 12000 m high, with 70 % of the ash of 4 phi and finer falling as aggregates; every load off by
// up to 20 % either way, and at 25 sites the weight percent in 10 bins off by 2 percentage
// points (a normal error, clipped at 0 and scaled back to the site's sum).
//
// What the test can ask, and why:
// - The noise sets the floor of each misfit: at the known parameters the loads' log misfit is
//   0.043 and the grain sizes' 0.29 (small bins, a few percent of a site's load, are off by a
//   good part of themselves; LOAD_FLOOR 0.1 keeps the smallest from counting); the test
//   measures both with a run whose box is that single point. A best result may undercut them
//   by fitting some of the noise, but not by much.
// - A step of the search is at most a twentieth of the box: 0.15 in log10 of the mass, 0.3 phi
//   of median and 1000 m of plume height. The best of 12 searches stops within a step or two of
//   the valley's bottom and, under the noise, somewhere along the valley in which mass, median
//   and height trade: the tolerances, 30 % of the mass, 0.25 phi and 1500 m, are a step and a
//   half each, and still refuse a plume put on the 5000 m floor or a median 1 phi off.
// The full example runs 100 searches; 12 (the first 12 of the kept output: a search depends on
// its seed alone) keep the test to seconds on two threads.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

const std::string EXAMPLE = VULMAR_TEST_DATA "/../examples/grain_sizes/";
const double KNOWN_MASS = 3e10, KNOWN_MEDIAN = 2.5, KNOWN_HEIGHT = 12000.0;
const std::string AT_KNOWN =
    "MIN_ERUPTION_MASS 3e10\nMAX_ERUPTION_MASS 3e10\nMIN_ALPHA 3\nMAX_ALPHA 3\n"
    "MIN_MEDIAN_PHI 2.5\nMAX_MEDIAN_PHI 2.5\nMIN_PLUME_HEIGHT 12000\nMAX_PLUME_HEIGHT 12000\n"
    "SEARCHES 1\nMAX_ITERATIONS 1\n";

struct ResultLine {
  double mass, alpha, median, height, misfit;
};

std::vector<ResultLine> result_lines(const std::string& out) {
  std::vector<ResultLine> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    ResultLine r;
    std::istringstream(line) >> r.mass >> r.alpha >> r.median >> r.height >> r.misfit;
    lines.push_back(r);
  }
  return lines;
}

RunResult run_example(const TempDir& dir, const std::string& extra, const std::string& options) {
  write_file(dir.file("config.txt"), read_file(EXAMPLE + "config.txt") + extra);
  for (const char* name : {"points.txt", "wind.txt", "grain_sizes.txt"})
    write_file(dir.file(name), read_file(EXAMPLE + name));
  return run_vulmar(dir.path, options + "config.txt points.txt wind.txt",
                    "VULMAR_SEED=1 OMP_NUM_THREADS=2");
}

struct ExampleCase {
  const char* name;
  const char* options;
  const char* kept;  // the example's kept output
  const char* header_word;
  double floor_low, floor_high;  // where the noise puts the misfit at the known parameters
};

class GrainSizeExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(GrainSizeExample, BestOfTwelveSearchesLiesNearTheKnownEruption) {
  const ExampleCase& c = GetParam();
  TempDir known_dir;
  RunResult known = run_example(known_dir, AT_KNOWN, c.options);
  ASSERT_EQ(known.status, 0) << known.err;
  std::vector<ResultLine> at_known = result_lines(known.out);
  ASSERT_EQ(at_known.size(), 1u);
  const double floor = at_known[0].misfit;
  EXPECT_GT(floor, c.floor_low);
  EXPECT_LT(floor, c.floor_high);

  TempDir dir;
  RunResult r = run_example(dir, "SEARCHES 12\n", c.options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            std::string("# eruption_mass, alpha, median phi, max plume height, ") + c.header_word);
  const std::string kept = read_file(EXAMPLE + c.kept);
  size_t end = 0;
  for (int line = 0; line < 13; line++) end = kept.find('\n', end) + 1;
  EXPECT_EQ(r.out, kept.substr(0, end));
  std::vector<ResultLine> lines = result_lines(r.out);
  ASSERT_EQ(lines.size(), 12u);
  ResultLine best = lines[0];
  for (const ResultLine& l : lines)
    if (l.misfit < best.misfit) best = l;
  SCOPED_TRACE(::testing::Message() << "best: mass " << best.mass << " median " << best.median
                                    << " height " << best.height << " misfit " << best.misfit);
  EXPECT_GT(best.misfit, 0.9 * floor);
  EXPECT_LT(best.misfit, 1.2 * floor);
  EXPECT_NEAR(best.mass / KNOWN_MASS, 1.0, 0.30);
  EXPECT_NEAR(best.median, KNOWN_MEDIAN, 0.25);
  EXPECT_NEAR(best.height, KNOWN_HEIGHT, 1500.0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GrainSizeExample,
    ::testing::Values(ExampleCase{"loads_alone", "", "expected_loads.txt", "log_rmse", 0.03, 0.06},
                      ExampleCase{"with_grain_sizes", "--grain-sizes grain_sizes.txt ",
                                  "expected_grain_sizes.txt", "log_rmse+classes", 0.25, 0.40}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

}  // namespace
