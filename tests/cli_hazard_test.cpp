// Hazard mode run as a user runs it: its products against a brute-force loop of --forward runs
// at the same samples, the same bytes on any number of threads, --samples reproducing a hazard
// and taking an inversion's results.csv, and what it refuses before any run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <map>
#include <set>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "hazard/accumulators.hpp"
#include "hazard/products.hpp"
#include "output/hazard_files.hpp"
#include "reanalysis_fixtures.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

// Runs the vulmar binary in a temporary directory per scenario and checks the files it leaves, its
// exit status and its messages. One fixture sets up a text wind and the other a reanalysis; both
// build a command line round the caller's options and read products back by name. The central
// checks take the parameters of each run from samples.csv, repeat it as a separate --forward run
// and work out the expected probabilities and loads from those runs. Doubles are compared for
// exact equality there, so the text files in between must hold enough digits to read back as the
// same values. The constants below are shared by the commands and the expected values, so they
// have to change together.
const std::string GRID = "527000,537000,1373000,1383000,1000";  // 11 x 11 nodes
// The same three values stand as text in HazardDir::hazard and in the names in GRID_PRODUCTS; a
// change here needs both changed with it.
const std::vector<double> THRESHOLDS = {0.5, 5, 50};
// HazardDir::hazard passes no --probabilities, so these have to be the values the program takes by
// itself.
const std::vector<double> PERCENTS = {10, 50, 90};
// The order is that of the `expected` arrays in the brute-force test: 0 to 2 are the thresholds, 3
// to 5 the quantiles and 6 the mean. Reordering the names would compare a map with the wrong
// values.
const char* const GRID_PRODUCTS[] = {"exceedance_0.5.asc", "exceedance_5.asc", "exceedance_50.asc",
                                     "quantile_10.asc",    "quantile_50.asc",  "quantile_90.asc",
                                     "mean.asc"};

// A scenario over a text wind in a directory of its own. Tests that need a reanalysis write a
// netCDF file over wind.txt, which keeps the command line the same for both kinds of wind.
struct HazardDir {
  TempDir dir;
  // The extra lines go after CONFIG. The default of 70 runs is just above 64, so the mean's sums
  // in blocks of 64 take two blocks, one full and one of 6 runs.
  HazardDir(const std::string& extra_config = "HAZARD_RUNS 70\n", const std::string& points = POINTS) {
    write_file(dir.file("config.txt"), CONFIG + extra_config);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), WIND);
  }
  // An `env` given by the caller replaces the default, seed included, so a test that sets the
  // thread count has to name VULMAR_SEED again if it wants a seed.
  RunResult hazard(const std::string& out, const std::string& options = "",
                   const std::string& env = "VULMAR_SEED=7") {
    // The grid and the thresholds are part of the command whatever the options, so a hazard at the
    // points alone has to call run_vulmar itself.
    return run_vulmar(dir.path, "--hazard " + out + " --grid " + GRID + " --thresholds 0.5,5,50 " +
                                    options + " config.txt points.txt wind.txt",
                      env);
  }
  std::string product(const std::string& out, const std::string& name) {
    return read_file(dir.file(out + "/" + name));
  }
};

// summary.json without what may differ from run to run: the timings and the thread count.
std::string summary_without_timings(const std::string& text) {
  // Whole lines are dropped, which relies on summary.json giving each of these keys a line of its
  // own; a key sharing a line with one of them would go unchecked.
  std::string kept;
  for (const std::string& line : lines_of(text))
    if (line.find("wall_time_s") == std::string::npos &&
        line.find("runs_per_second") == std::string::npos &&
        line.find("\"threads\"") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// The runs are read from samples.csv rather than drawn again here, so the test covers how each run
// is computed and how the runs are combined, not which parameters the seed draws.
TEST(CliHazard, ProductsEqualABruteForceLoopOfForwardRuns) {
  HazardDir h;
  RunResult r = h.hazard("maps/out");  // a missing parent is made too
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The run count comes from the configuration and the seed from the environment; both are
  // reported on stderr while stdout stays empty.
  EXPECT_NE(r.err.find("HAZARD_RUNS = 70\n"), std::string::npos);
  EXPECT_NE(r.err.find("Hazard runs seed = 7\n"), std::string::npos);
  EXPECT_TRUE(ends_with(read_file(h.dir.file("node_")), "Finished.\n"));
  EXPECT_FALSE(file_exists(h.dir.file("plume2.dat")));

  // Every run again as a --forward run of its own, at the parameters samples.csv lists.
  std::vector<std::string> rows = lines_of(h.product("maps/out", "samples.csv"));
  // The header and 70 runs. It has to stop the test here, since the loop below indexes rows up to
  // 70.
  ASSERT_EQ(rows.size(), 71u);
  EXPECT_EQ(rows[0], "run,eruption_mass_kg,alpha,median_phi,plume_height_m,wind_time");
  const size_t runs = 70, nodes = 121, points = 3;
  std::vector<std::vector<double>> grid(runs), at(points);
  for (size_t k = 0; k < runs; k++) {
    // With a text wind the row ends in a comma. The newline put back turns the empty last field
    // into "\n", so six fields come out however split treats an empty one at the end.
    std::vector<std::string> f = split(rows[k + 1] + "\n", ',');
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0], std::to_string(k));
    EXPECT_EQ(f[5], "\n");  // a text wind: no wind time
    // The parameters go into the configuration as the very text samples.csv holds, with no
    // conversion in between that could change a digit.
    write_file(h.dir.file("run.txt"), CONFIG + "ERUPTION_MASS " + f[1] + "\nALPHA " + f[2] +
                                          "\nMEDIAN_GRAINSIZE " + f[3] + "\nPLUME_HEIGHT " + f[4] + "\n");
    RunResult fw = run_vulmar(h.dir.path, "--forward --grid " + GRID +
                                              " --grid-file run.asc run.txt points.txt wind.txt");
    ASSERT_EQ(fw.status, 0) << fw.err;
    // run.asc is written over by the next run, so its values are taken before the loop goes on.
    grid[k] = grid_values(read_file(h.dir.file("run.asc")));
    ASSERT_EQ(grid[k].size(), nodes);
    // Counts the points' lines as they are met. The fifth field is the load, and the lines are
    // taken to follow the order of points.txt, so that at[i] gathers the loads of one point over
    // the runs.
    size_t i = 0;
    for (const std::string& line : lines_of(fw.out))
      if (line[0] != '#') at[i++].push_back(strtod(split(line, ' ')[4].c_str(), nullptr));
    ASSERT_EQ(i, points);
  }

  // The grids, node by node, in the order the files hold them.
  std::vector<double> expected[7];
  // Gathers one node's load from each run, in run order, and appends one value to each of the
  // seven expected maps. The run order matters for the sum further down.
  for (size_t n = 0; n < nodes; n++) {
    std::vector<double> loads;
    for (size_t k = 0; k < runs; k++) loads.push_back(grid[k][n]);
    for (size_t t = 0; t < 3; t++)
      expected[t].push_back((double)std::count_if(loads.begin(), loads.end(),
                                                  [&](double v) { return v >= THRESHOLDS[t]; }) /
                            (double)runs);
    // The bins and the quantile come from the program's own load_bin and histogram_quantile. This
    // checks that the hazard counts the right loads and asks for the right rank, not where the bin
    // edges lie.
    uint32_t bins[HISTOGRAM_BINS] = {};
    // A load with a negative bin is left out of the histogram, yet the ranks below are still taken
    // over the full 70 runs.
    for (double v : loads)
      if (load_bin(v) >= 0) bins[load_bin(v)]++;
    // The rank is the percentage of the runs rounded up: 7, 35 and 63 of 70. Multiplying before
    // dividing keeps these exact, so ceil cannot step past a whole number because of rounding.
    for (size_t p = 0; p < 3; p++)
      expected[3 + p].push_back(histogram_quantile(bins, (int64_t)ceil(PERCENTS[p] * runs / 100.0)));
    // Floating-point sums depend on the order of the additions. The loads are added in blocks of
    // 64 in run order and the block sums then added together, as the hazard does; one running sum
    // could differ in the last bits and fail the exact comparison.
    double total = 0.0, block = 0.0;
    for (size_t k = 0; k < runs; k++) {
      block += loads[k];
      // With 70 runs, k = 63 closes the first block and k = 69 the second, of 6 runs. Without the
      // second condition the runs after the last full block would be lost.
      if (k % 64 == 63 || k == runs - 1) {
        total += block;
        block = 0.0;
      }
    }
    expected[6].push_back(total / (double)runs);
  }
  for (int g = 0; g < 7; g++) {
    std::vector<double> got = grid_values(h.product("maps/out", GRID_PRODUCTS[g]));
    ASSERT_EQ(got.size(), nodes) << GRID_PRODUCTS[g];
    // Exact equality rather than a tolerance: it holds only if the grid files give enough digits
    // to read back the same double.
    for (size_t n = 0; n < nodes; n++) EXPECT_EQ(got[n], expected[g][n]) << GRID_PRODUCTS[g] << " " << n;
  }
  // Probabilities that are neither all 0 nor all 1 somewhere: the comparison means something.
  EXPECT_NE(std::count_if(expected[1].begin(), expected[1].end(), [](double p) { return p > 0 && p < 1; }), 0);

  // The curves at the points.
  std::vector<std::string> curve = lines_of(h.product("maps/out", "hazard_curves.csv"));
  // The header and one row for each point.
  ASSERT_EQ(curve.size(), points + 1);
  EXPECT_EQ(curve[0], "point,easting_m,northing_m,elevation_m,p_ge_0.5,p_ge_0.5_low,p_ge_0.5_high,"
                      "p_ge_5,p_ge_5_low,p_ge_5_high,p_ge_50,p_ge_50_low,p_ge_50_high,"
                      "load_p10_kg_m2,load_p50_kg_m2,load_p90_kg_m2");
  for (size_t i = 0; i < points; i++) {
    std::vector<std::string> f = split(curve[i + 1], ',');
    // Four columns for the point, three for each of three thresholds and three loads: 4 + 9 + 3 =
    // 16.
    ASSERT_EQ(f.size(), 16u);
    EXPECT_EQ(f[0], std::to_string(i + 1));
    // Threshold t has its probability at column 4 + 3t, with the low and high bounds in the next
    // two. For t = 2 these are columns 10, 11 and 12, and the loads start at 13.
    for (size_t t = 0; t < 3; t++) {
      int64_t hits = std::count_if(at[i].begin(), at[i].end(), [&](double v) { return v >= THRESHOLDS[t]; });
      // The interval comes from the program's own function, so what is checked here is the count
      // it is given and the columns its bounds are written to.
      Proportion w = wilson_interval(hits, (int64_t)runs);
      EXPECT_EQ(strtod(f[4 + 3 * t].c_str(), nullptr), (double)hits / (double)runs) << i;
      EXPECT_EQ(strtod(f[5 + 3 * t].c_str(), nullptr), w.low) << i;
      EXPECT_EQ(strtod(f[6 + 3 * t].c_str(), nullptr), w.high) << i;
    }
    std::vector<double> sorted = at[i];
    // Sorted from the largest load down, so a percentage is the share of runs that reach the load.
    // For 10 the rank is 7 and the value is sorted[6], the seventh largest of 70; the load for 10
    // is thus never below the one for 90. These are the runs' own loads, not bin values as in the
    // maps.
    std::sort(sorted.rbegin(), sorted.rend());
    for (size_t p = 0; p < 3; p++)
      EXPECT_EQ(strtod(f[13 + p].c_str(), nullptr), sorted[(size_t)ceil(PERCENTS[p] * runs / 100.0) - 1]);
  }
}

TEST(CliHazard, SameBytesOnAnyNumberOfThreadsAndFromItsSamples) {
  // 200 runs make three blocks of 64 and one of 8, so there are several partial sums whose order
  // of addition could change with the number of threads.
  HazardDir h("HAZARD_RUNS 200\nLOG_MASS 1\n");
  for (const char* threads : {"1", "2", "8"}) {
    RunResult r = h.hazard(std::string("t") + threads, "", std::string("VULMAR_SEED=3 OMP_NUM_THREADS=") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // samples.csv is compared as well, so the draws themselves must not depend on which thread takes
  // a run.
  std::vector<std::string> names(std::begin(GRID_PRODUCTS), std::end(GRID_PRODUCTS));
  names.push_back("hazard_curves.csv");
  names.push_back("samples.csv");
  for (const std::string& name : names) {
    std::string one = h.product("t1", name);
    EXPECT_FALSE(one.empty()) << name;
    EXPECT_EQ(h.product("t2", name), one) << name;
    EXPECT_EQ(h.product("t8", name), one) << name;
  }
  std::string summary = summary_without_timings(h.product("t1", "summary.json"));
  // Also shows that the filter left something to compare: two texts emptied by it would be equal
  // too.
  EXPECT_NE(summary.find("\"seed\": 3,"), std::string::npos);
  EXPECT_EQ(summary_without_timings(h.product("t8", "summary.json")), summary);

  // The runs read back from samples.csv, with no seed: the same products.
  RunResult again = h.hazard("again", "--samples t1/samples.csv", "OMP_NUM_THREADS=3");
  // The environment here has no VULMAR_SEED, so the runs can come only from the file, and the next
  // check wants no seed mentioned on stderr.
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("seed"), std::string::npos);
  // samples.csv is among the names, so the parameters must go from text to numbers and back
  // without a changed byte.
  for (const std::string& name : names) EXPECT_EQ(h.product("again", name), h.product("t1", name)) << name;
}

// Every run takes the configured aggregates of fine ash, as --forward does: one run's mean map is
// its forward map, which the aggregates change; the summary names them.
TEST(CliHazard, RunsTakeTheConfiguredAggregates) {
  // The same lines go into the hazard's configuration and into the first forward run's; the second
  // forward run leaves them out.
  const std::string aggregates = "AGGREGATE_FRACTION 0.8\nAGGREGATE_FROM_PHI 0\nAGGREGATE_PHI 1\n";
  HazardDir h(aggregates);
  // The mean over one run is that run's load divided by 1, so mean.asc can be compared exactly
  // with a forward map.
  write_file(h.dir.file("one.csv"), "eruption_mass_kg,alpha,median_phi,plume_height_m\n2e10,3,0.5,7000\n");
  ASSERT_EQ(h.hazard("agg", "--samples one.csv").status, 0);
  write_file(h.dir.file("run.txt"), CONFIG + aggregates + "ERUPTION_MASS 2e10\nALPHA 3\n"
                                        "MEDIAN_GRAINSIZE 0.5\nPLUME_HEIGHT 7000\n");
  ASSERT_EQ(run_vulmar(h.dir.path, "--forward --grid " + GRID + " --grid-file with.asc run.txt points.txt wind.txt").status, 0);
  // The same eruption without aggregates, for the comparison that has to differ.
  write_file(h.dir.file("run.txt"), CONFIG + "ERUPTION_MASS 2e10\nALPHA 3\nMEDIAN_GRAINSIZE 0.5\nPLUME_HEIGHT 7000\n");
  ASSERT_EQ(run_vulmar(h.dir.path, "--forward --grid " + GRID + " --grid-file without.asc run.txt points.txt wind.txt").status, 0);
  const std::vector<double> with = grid_values(read_file(h.dir.file("with.asc")));
  EXPECT_EQ(grid_values(h.product("agg", "mean.asc")), with);
  // If the aggregates did not change the map, the equality above would hold even for a hazard that
  // ignored them.
  EXPECT_NE(grid_values(read_file(h.dir.file("without.asc"))), with);
  nlohmann::json a = nlohmann::json::parse(h.product("agg", "summary.json"))["aggregation"];
  EXPECT_EQ(a["AGGREGATE_FRACTION"], 0.8);
  // The lines added by this test set no density, yet the summary gives the one in use.
  EXPECT_EQ(a["AGGREGATE_DENSITY"], 600.0);
  // Without aggregates the key is absent from the summary, rather than present with a fraction of
  // 0.
  HazardDir plain("HAZARD_RUNS 2\n");
  ASSERT_EQ(plain.hazard("plain").status, 0);
  EXPECT_FALSE(nlohmann::json::parse(plain.product("plain", "summary.json")).contains("aggregation"));
}

// A samples file's aggregate_fraction column is each run's own fraction, over the configured
// one: a run at 0.75 lays the map a --forward run at AGGREGATE_FRACTION 0.75 lays, and one at 0
// the map without aggregates; samples.csv gives each run's fraction.
TEST(CliHazard, SamplesGiveEachRunItsAggregatedFraction) {
  // The configured 0.3 is neither of the fractions tried below, so a run that took it instead of
  // its own would not match the forward map.
  const std::string aggregates = "AGGREGATE_FRACTION 0.3\nAGGREGATE_FROM_PHI 0\nAGGREGATE_PHI 1\n";
  HazardDir h(aggregates);
  // Holds no AGGREGATE_FRACTION; the loop adds the one under test.
  const std::string forward = CONFIG + "AGGREGATE_FROM_PHI 0\nAGGREGATE_PHI 1\nERUPTION_MASS 2e10\n"
                              "ALPHA 3\nMEDIAN_GRAINSIZE 0.5\nPLUME_HEIGHT 7000\n";
  // Kept as text because the same characters go into the samples file, the forward configuration
  // and the expected samples.csv.
  for (const char* fraction : {"0.75", "0"}) {
    SCOPED_TRACE(fraction);
    // The fraction is put first here, while samples.csv writes it after the plume height: the
    // columns are found by their names.
    write_file(h.dir.file("one.csv"), std::string("aggregate_fraction,eruption_mass_kg,alpha,"
                                                  "median_phi,plume_height_m\n") +
                                          fraction + ",2e10,3,0.5,7000\n");
    RunResult r = h.hazard("agg", "--samples one.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(h.dir.file("run.txt"), forward + "AGGREGATE_FRACTION " + fraction + "\n");
    ASSERT_EQ(run_vulmar(h.dir.path, "--forward --grid " + GRID +
                                         " --grid-file at.asc run.txt points.txt wind.txt")
                  .status,
              0);
    EXPECT_EQ(grid_values(h.product("agg", "mean.asc")), grid_values(read_file(h.dir.file("at.asc"))));
    // The column is added before wind_time, which stays last and is empty with a text wind. The
    // mass read as 2e10 is written out in full.
    EXPECT_EQ(h.product("agg", "samples.csv"),
              std::string("run,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction,"
                          "wind_time\n0,20000000000,3,0.5,7000,") +
                  fraction + ",\n");
  }
}

TEST(CliHazard, SamplesFromAnInversionsResultsTable) {
  // The refusal table below shows that 0 runs is refused without --samples, so a status of 0 here
  // also shows that the setting is not checked when the runs come from a file.
  HazardDir h("HAZARD_RUNS 0\n");  // not read: the runs are the file's
  // The lines end in CR LF and the table has columns a hazard does not use (search, seed, misfit).
  // Neither may stop the reading, nor leave a stray CR in the last field.
  write_file(h.dir.file("results.csv"),
             "search,seed,eruption_mass_kg,alpha,median_phi,plume_height_m,misfit\r\n"
             "0,11,20000000000,3.5,0.25,7000,1.5\r\n"
             "1,12,30000000000,2.5,-0.5,8000.5,2.5\r\n");
  RunResult r = h.hazard("inv", "--samples results.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // The runs are numbered from 0 in the order of the rows, the unused columns are gone and the
  // lines end in LF alone.
  EXPECT_EQ(h.product("inv", "samples.csv"),
            "run,eruption_mass_kg,alpha,median_phi,plume_height_m,wind_time\n"
            "0,20000000000,3.5,0.25,7000,\n"
            "1,30000000000,2.5,-0.5,8000.5,\n");
  EXPECT_NE(h.product("inv", "summary.json").find("\"runs\": 2,"), std::string::npos);
  // Columns in any order are read by name; a wind time with a text wind, which has no time to
  // take, is refused (a row of the refusal table), an empty one is not.
  write_file(h.dir.file("timed.csv"), "wind_time,plume_height_m,median_phi,alpha,eruption_mass_kg\n"
                                      ",7000,0,3,1e10\n");
  // All five columns stand in reverse order and the empty wind_time comes first, so reading by
  // position would take the wrong values.
  ASSERT_EQ(h.hazard("timed", "--samples timed.csv").status, 0);
  EXPECT_TRUE(ends_with(h.product("timed", "samples.csv"), "\n0,10000000000,3,0,7000,\n"));
}

TEST(CliHazard, GridOnlyAndPointsOnly) {
  // A points file with nothing but a comment counts as no points. With a grid given that is
  // accepted, and just the curves are left out.
  HazardDir grid_only("HAZARD_RUNS 5\n", "# no points\n");
  ASSERT_EQ(grid_only.hazard("g").status, 0);
  EXPECT_TRUE(file_exists(grid_only.dir.file("g/mean.asc")));
  EXPECT_FALSE(file_exists(grid_only.dir.file("g/hazard_curves.csv")));
  HazardDir points_only("HAZARD_RUNS 5\n");
  // Called directly because HazardDir::hazard passes --grid. Without a grid the maps are left out
  // and the curves still written.
  RunResult r = run_vulmar(points_only.dir.path, "--hazard p config.txt points.txt wind.txt", "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(points_only.dir.file("p/hazard_curves.csv")));
  EXPECT_FALSE(file_exists(points_only.dir.file("p/mean.asc")));
}

// Each case gets a fresh directory with its own configuration and points, and must end with status
// 1, the expected message on stderr and no directory `out`. A refusal that came after the
// directory was made would fail the last of these.
TEST(CliHazard, RefusedBeforeAnyRun) {
  // Eleven points at 10000000 runs are 110000000 loads, over the limit of 100000000. Ten would be
  // exactly the limit, which is not more than it.
  const std::string eleven_points = [] {
    std::string p;
    for (int i = 0; i < 11; i++) p += "530000 13800" + std::to_string(10 + i) + "0 800 0\n";
    return p;
  }();
  // A reanalysis round the scenario's vent (15.294 E, 12.465 N in the zone of its metres), two
  // steps from 2024-05-01T00:00 six hours apart.
  const std::string UTM = "PROJECTION EPSG:32633\n";
  TinyFile round_vent;
  round_vent.lats = {12.0, 13.0};
  round_vent.lons = {15.0, 16.0};
  // The first step is whole and the second is not, so looking at the first step alone would miss
  // it; the message has to name 06:00, the time of the second.
  TinyFile missing_at_second_step = round_vent;
  missing_at_second_step.missing_at = 8;  // the first value of step 1
  // `message` is searched for within stderr, so it can be the telling part of a longer line.
  const struct {
    const char* name;
    std::string config_extra, points, args, message;
    bool netcdf = false;  // the wind a reanalysis file round the vent, `tiny` as changed
    // Read only when `netcdf` is true; the defaults let the rows with a text wind end at their
    // message.
    TinyFile tiny = {};
  } cases[] = {
      {"threshold_zero", "", POINTS, "--hazard out --thresholds 0", "option '--thresholds': '0' is not a finite number above 0."},
      {"threshold_infinite", "", POINTS, "--hazard out --thresholds 1,inf", "option '--thresholds': 'inf' is not a finite number above 0."},
      {"thresholds_decreasing", "", POINTS, "--hazard out --thresholds 10,1", "option '--thresholds': 1 after 10; give increasing values"},
      {"probability_100", "", POINTS, "--hazard out --probabilities 50,100", "option '--probabilities': '100' is not a number above 0 and below 100."},
      {"probability_0", "", POINTS, "--hazard out --probabilities 0", "option '--probabilities': '0' is not a number above 0 and below 100."},
      {"thresholds_without_hazard", "", POINTS, "--thresholds 1", "option '--thresholds' needs --hazard."},
      {"samples_without_hazard", "", POINTS, "--forward --samples s.csv", "option '--samples' needs --hazard."},
      {"with_forward", "", POINTS, "--hazard out --forward", "option '--forward' does not go with --hazard."},
      {"with_report", "", POINTS, "--report r --hazard out", "option '--report' does not go with --hazard."},
      {"with_grid_file", "", POINTS, "--hazard out --grid " + GRID + " --grid-file a.asc", "option '--grid-file' does not go with --hazard."},
      {"with_classes", "", POINTS, "--hazard out --classes", "option '--classes' does not go with --hazard."},
      {"with_wind_profile", "", POINTS, "--hazard out --wind-profile", "option '--wind-profile' does not go with --hazard."},
      {"with_grain_sizes", "", POINTS, "--grain-sizes g.txt --hazard out", "option '--grain-sizes' does not go with --hazard."},
      {"neither_grid_nor_point", "", "# none\n", "--hazard out", "holds no observation points"},
      {"runs_zero", "HAZARD_RUNS 0\n", POINTS, "--hazard out", "Configuration refused: HAZARD_RUNS = 0, must be from 1 to 10000000."},
      {"runs_too_many", "HAZARD_RUNS 10000001\n", POINTS, "--hazard out", "Configuration refused: HAZARD_RUNS = 10000001, must be from 1 to 10000000."},
      {"vent_above_lowest_height", "MIN_PLUME_HEIGHT 700\n", POINTS, "--hazard out", "VENT_ELEVATION = 750, must be below 700, the lowest plume height sampled."},
      {"bounds_crossed", "MIN_ALPHA 6\n", POINTS, "--hazard out", "Configuration refused: MIN_ALPHA = 6, must not be above MAX_ALPHA = 5."},
      {"wind_start_after_end", "WIND_START 2024-05-02T00:00\nWIND_END 2024-05-01T18:00Z\n", POINTS, "--hazard out", "Configuration refused: WIND_START = 2024-05-02T00:00, must not be after WIND_END = 2024-05-01T18:00Z."},
      {"wind_end_not_a_time", "WIND_END 2024-05-01\n", POINTS, "--hazard out", "Configuration refused: WIND_END = 2024-05-01, must be a UTC time YYYY-MM-DDTHH:MM[:SS][Z]."},
      {"samples_missing", "", POINTS, "--hazard out --samples none.csv", "Cannot open samples file=[none.csv]:[No such file or directory]. Exiting."},
      {"samples_without_a_column", "", POINTS, "--hazard out --samples nocolumn.csv", "Samples file=[nocolumn.csv] line 1: the header has no column plume_height_m. Exiting."},
      {"samples_mass_below_0", "", POINTS, "--hazard out --samples badmass.csv", "Samples file=[badmass.csv] line 3: eruption_mass_kg '-1e10' is not a finite number above 0. Exiting."},
      {"samples_height_below_vent", "", POINTS, "--hazard out --samples low.csv", "Samples file=[low.csv] line 2: plume_height_m '700' is not a finite number above VENT_ELEVATION = 750. Exiting."},
      {"samples_bad_time", "", POINTS, "--hazard out --samples badtime.csv", "Samples file=[badtime.csv] line 2: wind_time 'noon' is not a UTC time YYYY-MM-DDTHH:MM[:SS][Z]. Exiting."},
      {"samples_no_rows", "", POINTS, "--hazard out --samples empty.csv", "Samples file=[empty.csv] holds no runs below its header. Exiting."},
      {"samples_fraction_above_1", "", POINTS, "--hazard out --samples fraction.csv", "Samples file=[fraction.csv] line 3: aggregate_fraction '1.5' is not a number from 0 to 1. Exiting."},
      {"samples_fraction_empty", "", POINTS, "--hazard out --samples nofraction.csv", "Samples file=[nofraction.csv] line 2: aggregate_fraction '' is not a number from 0 to 1. Exiting."},
      {"samples_fraction_aggregates_that_cannot_fall", "AGGREGATE_PHI 400\n", POINTS, "--hazard out --samples fraction_falls.csv", "Configuration refused: AGGREGATE_PHI = 400, must give the aggregates (phi 400) grains that fall: "},
      {"directory_cannot_be_made", "", POINTS, "--hazard afile/out", "Cannot create hazard directory=[afile/out]:[Not a directory]. Exiting."},
      {"accumulators_past_4_gib", "", POINTS, "--hazard out --grid 0,5000,0,5000,1", "the hazard grid of 5001 x 5001 nodes and its histograms would take"},
      {"points_times_runs", "HAZARD_RUNS 10000000\n", eleven_points, "--hazard out", "11 points x 10000000 runs is more than 100000000 loads"},
      {"samples_time_with_text_wind", "", POINTS, "--hazard out --samples timed.csv", "Samples file=[timed.csv] line 2: wind_time '2024-05-01T06:00' is not empty: the wind file=[wind.txt] is a text profile, with no times. Exiting."},
      {"wind_no_step_between", UTM + "WIND_START 2024-05-01T01:00\nWIND_END 2024-05-01T05:59:59\n", POINTS, "--hazard out", "Configuration refused: no step of the wind lies from WIND_START to WIND_END.", true, round_vent},
      {"wind_missing_at_a_step", UTM, POINTS, "--hazard out", "Wind file=[wind.txt]: at 2024-05-01T06:00:00Z uwnd is missing at level 850", true, missing_at_second_step},
      {"samples_time_outside_the_file", UTM, POINTS, "--hazard out --samples outside.csv", "Samples file=[outside.csv] line 3: wind_time '2024-05-01T06:00:01' is not a time of the wind file=[wind.txt], from 2024-05-01T00:00:00Z to 2024-05-01T06:00:00Z. Exiting.", true, round_vent},
      {"samples_time_not_given", UTM, POINTS, "--hazard out --samples notime.csv", "Samples file=[notime.csv] line 2: wind_time '' is not a UTC time YYYY-MM-DDTHH:MM[:SS][Z] (the wind file=[wind.txt] has many times and WIND_TIME is not given). Exiting.", true, round_vent},
  };
  // Shared by the samples files with a wind_time column. A row ending in a comma leaves its time
  // empty.
  const std::string header = "eruption_mass_kg,alpha,median_phi,plume_height_m,wind_time\n";
  for (const auto& c : cases) {
    HazardDir h(c.config_extra, c.points);
    // Replaces the text wind that the constructor wrote, under the same name, so the command below
    // need not change and the messages still say wind.txt.
    if (c.netcdf) {
      ASSERT_TRUE(make_netcdf(h.dir, tiny_cdl(c.tiny), "wind.txt", false)) << c.name;
    }
    // The samples files are written for each case whether it uses them or not; the case's
    // arguments choose one by name.
    write_file(h.dir.file("timed.csv"), header + "1e10,3,0,7000,2024-05-01T06:00\n");
    write_file(h.dir.file("outside.csv"), header + "1e10,3,0,7000,2024-05-01T06:00\n1e10,3,0,7000,2024-05-01T06:00:01\n");
    write_file(h.dir.file("notime.csv"), header + "1e10,3,0,7000,\n");
    write_file(h.dir.file("nocolumn.csv"), "eruption_mass_kg,alpha,median_phi\n1e10,3,0\n");
    // A good row comes first, so the message has to name the line at fault and not merely the
    // first row.
    write_file(h.dir.file("badmass.csv"), header + "1e10,3,0,7000,\n-1e10,3,0,7000,\n");
    write_file(h.dir.file("low.csv"), header + "1e10,3,0,700,\n");
    write_file(h.dir.file("badtime.csv"), header + "1e10,3,0,7000,noon\n");
    write_file(h.dir.file("empty.csv"), header);
    const std::string with_fraction = "eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction\n";
    write_file(h.dir.file("fraction.csv"), with_fraction + "1e10,3,0,7000,0\n1e10,3,0,7000,1.5\n");
    // The row has four fields under a header of five. The missing fraction is reported as empty
    // and not taken as 0.
    write_file(h.dir.file("nofraction.csv"), with_fraction + "1e10,3,0,7000\n");
    // The configuration of this case sets no fraction, so it is the 0.2 of the second run that
    // brings in the aggregates of AGGREGATE_PHI. The check has to look at the samples' fractions,
    // beyond the first row's 0.
    write_file(h.dir.file("fraction_falls.csv"), with_fraction + "1e10,3,0,7000,0\n1e10,3,0,7000,0.2\n");
    // An ordinary file where the case needs a parent directory: making afile/out fails with "Not a
    // directory".
    write_file(h.dir.file("afile"), "");
    RunResult r = run_vulmar(h.dir.path, c.args + " config.txt points.txt wind.txt", "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << c.name;
    // Refused before the directory is made, or it could not be.
    EXPECT_FALSE(file_exists(h.dir.file("out"))) << c.name;
  }
}


// The products of a hazard directory by name, summary.json without its timings.
std::map<std::string, std::string> products_in(const std::string& dir) {
  // Comparing two of these maps finds a missing file, a changed one and a leftover temporary one
  // at once, since the names are compared along with the contents.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    files[name] = read_file(entry.path().string());
    // Two runs at the same seed still differ in their timings, so without this a finished run
    // would not equal the reference.
    if (name == "summary.json") files[name] = summary_without_timings(files[name]);
  }
  return files;
}

// Interrupted by SIGTERM or SIGINT at moments spread over a whole run, a hazard leaves its
// directory with the previous run's products or with its own, whole, and no other file.
TEST(CliHazard, InterruptedAtAnyMomentLeavesOneRunsProducts) {
  // Few runs and many products: writing them takes a good part of a run.
  HazardDir h("HAZARD_RUNS 4\n");
  std::string thresholds;
  // The thresholds rise by 5 percent a step, from 0.5 to about 718. They stay increasing when
  // written with six decimals, as the option requires, and each gives a map of its own to write.
  for (int k = 0; k < 150; k++) thresholds += (k ? "," : "") + std::to_string(0.5 * std::pow(1.05, k));
  const std::string args = "--grid " + GRID + " --thresholds " + thresholds + " config.txt points.txt wind.txt";
  // Two references from different seeds: what stands in the directory before an interrupted run,
  // and what that run leaves if it finishes.
  ASSERT_EQ(run_vulmar(h.dir.path, "--hazard previous " + args, "VULMAR_SEED=1").status, 0);
  ASSERT_EQ(run_vulmar(h.dir.path, "--hazard whole " + args, "VULMAR_SEED=2").status, 0);
  const auto previous = products_in(h.dir.file("previous")), whole = products_in(h.dir.file("whole"));
  // Were the two equal, the checks below could not tell whose products were left.
  ASSERT_NE(previous, whole);
  const std::string out = h.dir.file("out");
  // Runs the hazard into `out` and sends `sig` after `delay` seconds (none when negative).
  auto interrupted = [&](double delay, int sig) {
    // The child inherits whatever the parent has buffered, and its freopen would write that out a
    // second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // The child leaves by _exit so that it does not run the test program's own exit handlers.
      // 120 marks a failed chdir and 121 a failed exec; either would fail the check of the
      // uninterrupted run.
      if (chdir(h.dir.path.c_str()) != 0) _exit(120);
      // The seed of `whole`, so that a run that finishes can be compared with it.
      setenv("VULMAR_SEED", "2", 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(VULMAR_BINARY, "vulmar", "--hazard", "out", "--grid", GRID.c_str(), "--thresholds",
            thresholds.c_str(), "config.txt", "points.txt", "wind.txt", (char*)nullptr);
      _exit(121);
    }
    if (delay >= 0) {
      usleep((useconds_t)(delay * 1e6));
      // The child has not been waited for yet, so its process id cannot have passed to another
      // process even if it has already ended.
      kill(pid, sig);
    }
    int status = 0;
    // Gives back the raw wait status, not an exit code: the callers need WIFSIGNALED to tell an
    // end by signal from an ordinary one.
    waitpid(pid, &status, 0);
    return status;
  };
  // How long a whole run takes here, to spread the moments over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(interrupted(-1, 0), 0);
  const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Shows that a run started this way gives the same products as one through run_vulmar, which the
  // comparisons in the loop depend on.
  ASSERT_EQ(products_in(out), whole);
  // A fixed seed gives the same sequence of fractions each time; the delays themselves scale with
  // the run time measured above.
  std::mt19937 random(27);
  int ended_by_signal = 0;
  for (int k = 0; k < 24; k++) {
    // Each attempt starts again from a copy of the previous products, or a run that finished
    // earlier would hide what this one leaves.
    std::filesystem::remove_all(out);
    std::filesystem::copy(h.dir.file("previous"), out);
    // Up to 1.2 times a whole run, so the moments reach past its end. A run that is over before
    // the signal comes must have left its products whole.
    const double delay = std::uniform_real_distribution<double>(0.0, 1.2 * run)(random);
    const int status = interrupted(delay, k % 2 == 0 ? SIGTERM : SIGINT);
    SCOPED_TRACE("after " + std::to_string(delay) + " s, status " + std::to_string(status));
    // Counts the runs the signal really ended, as against those that finished first.
    ended_by_signal += WIFSIGNALED(status);
    const auto left = products_in(out);
    // Both are complete sets, so a mixture of the two, a part of one or an extra temporary file
    // matches neither.
    EXPECT_TRUE(left == previous || left == whole);
  }
  // Without one run ended by a signal the loop would have tested no interruption at all.
  EXPECT_GT(ended_by_signal, 0);

  // The moments a temporary file is made, the maps in netCDF too in a known system: hazard.nc's,
  // and GDAL's probe of the coordinate system beside it, which lives a few milliseconds.
  HazardDir mapped("HAZARD_RUNS 4\nPROJECTION EPSG:32633\n");
  // The same options as the two commands below, given as separate arguments. They have to agree,
  // or the products could not match the references.
  const std::vector<std::string> hazard_nc = {"--hazard", "out", "--grid", GRID, "--grid-format", "asc,nc",
                                              "config.txt", "points.txt", "wind.txt"};
  ASSERT_EQ(run_vulmar(mapped.dir.path, "--hazard previous --grid " + GRID +
                                             " --grid-format asc,nc config.txt points.txt wind.txt",
                       "VULMAR_SEED=1").status, 0);
  ASSERT_EQ(run_vulmar(mapped.dir.path, "--hazard whole --grid " + GRID +
                                             " --grid-format asc,nc config.txt points.txt wind.txt",
                       "VULMAR_SEED=2").status, 0);
  const auto previous_nc = products_in(mapped.dir.file("previous")), whole_nc = products_in(mapped.dir.file("whole"));
  // If hazard.nc were not written, there would be no temporary file of it to wait for.
  ASSERT_EQ(previous_nc.count("hazard.nc"), 1u);
  // Each row gives the temporary file whose appearance sets off the signal, and the signal to
  // send.
  const struct {
    const char* awaited;
    int sig;
  } moments[] = {{"hazard.part.crs.nc", SIGTERM}, {"hazard.part.crs.nc", SIGHUP}, {"hazard.part.nc", SIGINT}};
  for (const auto& m : moments) {
    SCOPED_TRACE(m.awaited);
    // A run that ends before the signal reaches it (a busy machine slow to send it) is run again.
    const std::string at = mapped.dir.file("out");
    int status = 0;
    // The status starts at 0, which is not an end by signal, so at least one attempt is made; at
    // most five are.
    for (int attempt = 0; attempt < 5 && !WIFSIGNALED(status); attempt++) {
      std::filesystem::remove_all(at);
      std::filesystem::copy(mapped.dir.file("previous"), at);
      bool appeared = false;
      status = run_vulmar_signalled_at(mapped.dir.path, hazard_nc, {"VULMAR_SEED=2"}, "out", m.awaited, m.sig,
                                       &appeared);
      // Without the file having been seen the signal was not sent at the moment meant, and another
      // attempt would not make up for it.
      ASSERT_TRUE(appeared);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The run has to end by the signal itself and not by an exit code of its own, so that whoever
    // started it can see what stopped it.
    EXPECT_EQ(WTERMSIG(status), m.sig);
    // Interrupted while writing, or held back until the products were all in.
    const auto left = products_in(at);
    EXPECT_TRUE(left == previous_nc || left == whole_nc);
  }
}

// A log that cannot be written (its disk full) ends the hazard with status 1, as it ends a
// search, and no product is published.
TEST(CliHazard, ALogThatCannotBeWrittenEndsWithStatusOne) {
  // /dev/full refuses writes as a full disk does. Where the system lacks it, the test is skipped.
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  HazardDir h;
  // node_ is the log's name in the run's directory, so the link sends what the log writes to the
  // device.
  ASSERT_EQ(symlink("/dev/full", h.dir.file("node_").c_str()), 0);
  RunResult r = h.hazard("out");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.err, "\nCannot write LOG file=[node_]:[No space left on device]. Exiting.\n")) << r.err;
  // The directory has been made by then but must hold nothing, neither a product nor a temporary
  // file.
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.file("out")));
}

// A hazard over a reanalysis wind: the scenario at Vesuvius in degrees over the old ERA5 layout
// (three hourly steps from 2024-05-01T06:00), with points downwind of the vent.
struct ReanalysisHazard {
  TempDir dir;
  // Unlike HazardDir, this passes no grid: its tests look at the loads at three points.
  explicit ReanalysisHazard(const std::string& extra_config) {
    const std::string vent = "VENT_EASTING 532000\nVENT_NORTHING 1378000\n";
    std::string c = CONFIG;
    // The vent's lines are replaced rather than added to, so they must match CONFIG's text
    // exactly. If they did not, find would give npos and replace would throw, stopping the test
    // instead of leaving the vent in metres.
    c.replace(c.find(vent), vent.size(), "VENT_EASTING 14.426\nVENT_NORTHING 40.821\nLONLAT 1\n");
    config = c + extra_config;
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), "# longitude latitude elevation kg/m2\n14.46 40.825 300 0\n"
                                       "14.52 40.83 200 0\n14.6 40.80 100 0\n");
    // A constructor returns no value that could carry a fatal failure, so this records one and
    // goes on.
    EXPECT_TRUE(make_netcdf(dir, fixture_cdl("era5_old"), "wind.nc", false));
  }
  // The thresholds are repeated as numbers and as column names in the test of the drawn steps;
  // change them together.
  RunResult hazard(const std::string& out, const std::string& options = "",
                   const std::string& env = "VULMAR_SEED=7") {
    return run_vulmar(dir.path, "--hazard " + out + " --thresholds 10,100,1000 " + options +
                                    " config.txt points.txt wind.nc", env);
  }
  std::string product(const std::string& out, const std::string& name) {
    return read_file(dir.file(out + "/" + name));
  }
  // The loads at the points of one --forward run at samples.csv's row `f`: the profile that
  // --wind-profile prints at the row's time, run as a text wind.
  std::vector<double> forward_loads(const std::vector<std::string>& f) {
    // `f` is a row split at its commas, so f[1] to f[4] are the four parameters and f[5] the time.
    // These lines follow those of the fixture, where a test may already have set WIND_TIME; the
    // row's time is the one that has to count.
    write_file(dir.file("run.txt"), config + "ERUPTION_MASS " + f[1] + "\nALPHA " + f[2] +
                                        "\nMEDIAN_GRAINSIZE " + f[3] + "\nPLUME_HEIGHT " + f[4] +
                                        "\nWIND_TIME " + f[5] + "\n");
    // The wind is taken out of the reanalysis first and then used as a text profile. The forward
    // run thus never opens the netCDF file, and equal loads also show that the printed profile
    // keeps the digits that matter.
    RunResult profile = run_vulmar(dir.path, "--wind-profile run.txt points.txt wind.nc");
    // A function that returns a value cannot use ASSERT, so a failure is recorded and the caller's
    // own checks on the loads follow.
    EXPECT_EQ(profile.status, 0) << profile.err;
    write_file(dir.file("profile.txt"), profile.out);
    RunResult fw = run_vulmar(dir.path, "--forward run.txt points.txt profile.txt");
    EXPECT_EQ(fw.status, 0) << fw.err;
    std::vector<double> loads;
    for (const std::string& line : lines_of(fw.out))
      if (line[0] != '#') loads.push_back(strtod(split(line, ' ')[4].c_str(), nullptr));
    return loads;
  }
  // The text written to config.txt, kept so that forward_loads can add one run's parameters to the
  // same scenario.
  std::string config;
};

// Each of hazard_curves.csv's columns by its name in the header.
std::map<std::string, std::vector<double>> curve_columns(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  // An empty text has no header, and at(0) then throws instead of returning an empty table.
  std::vector<std::string> names = split(lines.at(0), ',');
  std::map<std::string, std::vector<double>> columns;
  for (size_t k = 1; k < lines.size(); k++) {
    std::vector<std::string> f = split(lines[k], ',');
    // A row with too few fields leaves its last columns shorter and does not shift them. The
    // callers read with at(), which throws for a missing value or for a name not in the header.
    for (size_t c = 0; c < names.size() && c < f.size(); c++)
      columns[names[c]].push_back(strtod(f[c].c_str(), nullptr));
  }
  return columns;
}

TEST(CliHazardReanalysis, RunsAtDrawnStepsEqualForwardRunsAtTheirPrintedProfiles) {
  ReanalysisHazard h("HAZARD_RUNS 24\n");  // no WIND_TIME: each run draws its own
  RunResult r = h.hazard("out");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = read_file(h.dir.file("node_"));
  std::vector<std::string> rows = lines_of(h.product("out", "samples.csv"));
  // The header and 24 runs.
  ASSERT_EQ(rows.size(), 25u);
  const size_t runs = 24, points = 3;
  std::vector<std::vector<double>> at(points);
  std::set<std::string> times;
  for (size_t k = 0; k < runs; k++) {
    std::vector<std::string> f = split(rows[k + 1], ',');
    ASSERT_EQ(f.size(), 6u);
    times.insert(f[5]);
    // Two more runs of the program for each row: one prints the wind at the drawn time, the other
    // computes the loads with it.
    std::vector<double> loads = h.forward_loads(f);
    ASSERT_EQ(loads.size(), points);
    for (size_t i = 0; i < points; i++) at[i].push_back(loads[i]);
  }
  // Every step drawn, and only steps.
  EXPECT_EQ(times, (std::set<std::string>{"2024-05-01T06:00:00Z", "2024-05-01T07:00:00Z",
                                          "2024-05-01T08:00:00Z"}));
  std::map<std::string, std::vector<double>> got = curve_columns(h.product("out", "hazard_curves.csv"));
  const char* const names[] = {"10", "100", "1000"};
  const double thresholds[] = {10, 100, 1000};
  // Counts the probabilities strictly between 0 and 1.
  int between = 0;
  for (size_t i = 0; i < points; i++) {
    for (size_t t = 0; t < 3; t++) {
      int64_t hits = std::count_if(at[i].begin(), at[i].end(), [&](double v) { return v >= thresholds[t]; });
      EXPECT_EQ(got[std::string("p_ge_") + names[t]].at(i), (double)hits / (double)runs) << i << " " << t;
      between += hits > 0 && hits < (int64_t)runs;
    }
    std::vector<double> sorted = at[i];
    std::sort(sorted.rbegin(), sorted.rend());
    // For 24 runs the ranks are 2.4, 12 and 21.6 rounded up, that is the 3rd, 12th and 22nd
    // largest load.
    for (double p : PERCENTS)
      EXPECT_EQ(got["load_p" + product_number(p) + "_kg_m2"].at(i),
                sorted[(size_t)ceil(p * runs / 100.0) - 1]) << i << " " << p;
  }
  EXPECT_GT(between, 0);  // probabilities neither all 0 nor all 1: the comparison means something

  // Where the winds came from: the summary, and the log.
  nlohmann::json s = nlohmann::json::parse(h.product("out", "summary.json"));
  EXPECT_EQ(s["wind"]["kind"], "reanalysis netCDF file");
  const nlohmann::json& w = s["wind_source"];
  EXPECT_EQ(w["file"], "wind.nc");
  EXPECT_EQ(w["from"], "2024-05-01T06:00:00Z");
  EXPECT_EQ(w["to"], "2024-05-01T08:00:00Z");
  EXPECT_EQ(w["steps"], 3);
  ASSERT_EQ(w["nodes"].size(), 4u);
  EXPECT_NE(log.find("HAZARD_WIND: the runs' winds from the reanalysis file [wind.nc]"), std::string::npos);
  EXPECT_NE(log.find("among the 3 from 2024-05-01T06:00:00Z to 2024-05-01T08:00:00Z"), std::string::npos) << log;

  // WIND_START and WIND_END bound the steps drawn.
  ReanalysisHazard late("HAZARD_RUNS 30\nWIND_START 2024-05-01T06:30\nWIND_END 2024-05-01T08:00Z\n");
  ASSERT_EQ(late.hazard("late").status, 0);
  std::set<std::string> late_times;
  // The header is not skipped, which is why the expected set holds "wind_time" beside the two
  // times.
  for (const std::string& row : lines_of(late.product("late", "samples.csv")))
    late_times.insert(split(row, ',').back());
  EXPECT_EQ(late_times, (std::set<std::string>{"wind_time", "2024-05-01T07:00:00Z", "2024-05-01T08:00:00Z"}));
  EXPECT_EQ(nlohmann::json::parse(late.product("late", "summary.json"))["wind_source"]["steps"], 2);
}

TEST(CliHazardReanalysis, SameBytesOnOneAndFourThreadsAndFromItsSamples) {
  // 150 runs make two blocks of 64 and one of 22, and each run also draws its step of the wind.
  ReanalysisHazard h("HAZARD_RUNS 150\nLOG_MASS 1\n");
  for (const char* threads : {"1", "4"})
    ASSERT_EQ(h.hazard(std::string("t") + threads, "", std::string("VULMAR_SEED=3 OMP_NUM_THREADS=") + threads).status, 0);
  for (const char* name : {"hazard_curves.csv", "samples.csv"}) {
    EXPECT_FALSE(h.product("t1", name).empty()) << name;
    EXPECT_EQ(h.product("t4", name), h.product("t1", name)) << name;
  }
  EXPECT_EQ(summary_without_timings(h.product("t4", "summary.json")),
            summary_without_timings(h.product("t1", "summary.json")));
  // No seed and another thread count: the times as well as the parameters must come from the file.
  RunResult again = h.hazard("again", "--samples t1/samples.csv", "OMP_NUM_THREADS=3");
  ASSERT_EQ(again.status, 0) << again.err;
  for (const char* name : {"hazard_curves.csv", "samples.csv"})
    EXPECT_EQ(h.product("again", name), h.product("t1", name)) << name;
  // With --samples the summary describes the times by their source and counts the distinct ones,
  // where a hazard that draws its winds gives the steps it drew among.
  nlohmann::json w = nlohmann::json::parse(h.product("again", "summary.json"))["wind_source"];
  EXPECT_EQ(w["times"], "the samples' wind_time");
  EXPECT_EQ(w["distinct_times"], 3);
}

// A samples' wind_time between two steps is interpolated as WIND_TIME is, and a run without one
// takes WIND_TIME: one run each, its load at the points that of a --forward run at that time.
TEST(CliHazardReanalysis, SamplesTimesTakenAsWindTimeIs) {
  // A quarter of an hour past a step, so the run that falls back on it is interpolated too.
  ReanalysisHazard h("WIND_TIME 2024-05-01T06:15\n");
  const std::string header = "eruption_mass_kg,alpha,median_phi,plume_height_m,wind_time\n";
  // `time` is what samples.csv must show: the row's time, or WIND_TIME for an empty one, written
  // with its seconds and the Z.
  const struct {
    std::string row, time;
  } cases[] = {{"3e10,3,0.5,9000,2024-05-01T07:30", "2024-05-01T07:30:00Z"},
               {"3e10,3,0.5,9000,2024-05-01T07:59:59Z", "2024-05-01T07:59:59Z"},
               {"3e10,3,0.5,9000,", "2024-05-01T06:15:00Z"}};
  std::set<double> first_point;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    write_file(h.dir.file("one.csv"), header + c.row + "\n");
    // With one run the rank for 50 is 0.5 rounded up, so load_p50_kg_m2 is that run's own load and
    // can be compared exactly.
    RunResult r = h.hazard("one", "--samples one.csv --probabilities 50");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> f = split(lines_of(h.product("one", "samples.csv")).at(1), ',');
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[5], c.time);
    std::vector<double> loads = h.forward_loads(f);
    std::vector<double> got = curve_columns(h.product("one", "hazard_curves.csv"))["load_p50_kg_m2"];
    // Comparing whole vectors checks the number of points as well as their loads.
    EXPECT_EQ(got, loads);
    // A set keeps equal loads once, so its size counts the different winds; a time that was
    // ignored would make it smaller than three.
    first_point.insert(got.at(0));
  }
  EXPECT_EQ(first_point.size(), 3u);  // the three times give three winds
}


// A step with a missing value outside WIND_START to WIND_END is never read: not at start-up,
// not by a run.
TEST(CliHazardReanalysis, AStepLeftOutOfTheSpanIsNotRead) {
  // The steps are at 00:00 and 06:00, so a start at 03:00 leaves the second alone. The text wind
  // this fixture writes is replaced below.
  HazardDir h("HAZARD_RUNS 5\nPROJECTION EPSG:32633\nWIND_START 2024-05-01T03:00\n");
  TinyFile tiny;
  tiny.lats = {12.0, 13.0};
  tiny.lons = {15.0, 16.0};
  // The counterpart of the refusal table's missing value, which lies in a step that could be drawn
  // and is refused at start-up.
  tiny.missing_at = 0;  // at the first step
  ASSERT_TRUE(make_netcdf(h.dir, tiny_cdl(tiny), "wind.txt", false));
  RunResult r = h.hazard("out");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = lines_of(h.product("out", "samples.csv"));
  ASSERT_EQ(rows.size(), 6u);
  // With a single step in the span, each of the five runs must have drawn it.
  for (size_t k = 1; k < rows.size(); k++) EXPECT_EQ(split(rows[k], ',').back(), "2024-05-01T06:00:00Z");
}

}  // namespace
