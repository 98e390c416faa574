// Sieved grain sizes in whole runs: forward mode's table of pairs and its three misfits, the
// report's fit_classes.csv and misfit parts equal to them at the same parameters, the results
// header, and what start-up refuses.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "small_run.hpp"
#include "support.hpp"

namespace {

// The small scenario's four classes lie at -4, -1.75, 0.5 and 2.75 phi: the bins below hold
// classes 1 and 2, then 3, then 4; points 1 and 3 have grain sizes, point 2 not.
const std::string GRAIN_SIZES =
    "# coarse to fine, phi\n-5 0 2 4\n3 30 50 15\n\n1 60.5 30 9.5\n";

// The four searched parameters held at the configured values, so that the best result is the
// configured eruption that forward mode computes.
const std::string HELD =
    "SEARCHES 2\nMIN_ERUPTION_MASS 2e10\nMAX_ERUPTION_MASS 2e10\nMIN_ALPHA 3\nMAX_ALPHA 3\n"
    "MIN_MEDIAN_PHI 0.5\nMAX_MEDIAN_PHI 0.5\nMIN_PLUME_HEIGHT 7500\nMAX_PLUME_HEIGHT 7500\n"
    "AGGREGATE_FRACTION 0.5\nAGGREGATE_FROM_PHI 0\nMISFIT 3\nCLASS_WEIGHT 0.75\n";

// The constructor writes the inputs into a directory of its own and runs the program once, so
// `result` and the run's files can be read as soon as the object exists. Callers end `options`
// with a space, because it is joined to ARGS with nothing between.
struct GrainRun {
  TempDir dir;
  RunResult result;
  GrainRun(const std::string& config, const std::string& options,
           const std::string& grain_sizes = GRAIN_SIZES) {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), POINTS);
    write_file(dir.file("wind.txt"), WIND);
    write_file(dir.file("gs.txt"), grain_sizes);
    result = run_vulmar(dir.path, options + ARGS, "VULMAR_SEED=5 OMP_NUM_THREADS=2");
  }
  std::string file(const std::string& name) const { return read_file(dir.file(name)); }
};

// The 0 given to rfind lets `head` match only at the start of the line. "# misfit " also opens "#
// misfit of the loads ", so the head alone does not tell these lines apart and callers must pick
// the right line by its index.
double after(const std::string& line, const std::string& head) {
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  return strtod(line.c_str() + head.size(), nullptr);
}

TEST(CliGrainSizes, ForwardPrintsThePairsAndTheMisfitInTwoParts) {
  GrainRun run(CONFIG + HELD, "--forward --grain-sizes gs.txt ");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> lines = lines_of(run.result.out);
  // The point table without its misfit line, the header of the pairs, six pairs, three misfits.
  ASSERT_EQ(lines.size(), 4u + 1u + 6u + 3u) << run.result.out;
  EXPECT_EQ(lines[0].rfind("# easting_m", 0), 0u);
  EXPECT_EQ(lines[4], "# point phi_from phi_to observed_kg_m2 computed_kg_m2");
  // The pairs follow the grain-size file, point 3 before point 1, not the points' numbers. The
  // space that ends each entry closes the last edge, so that 2 cannot match 20.
  const char* const expected_bins[6] = {"3 -5 0 ", "3 0 2 ", "3 2 4 ",
                                        "1 -5 0 ", "1 0 2 ", "1 2 4 "};
  // Point 3's percents add up to 95 and are not rescaled to 100: its last bin is expected to hold
  // 78.285 x 15 / 100 = 11.74275 kg/m2.
  const double percents[6] = {30, 50, 15, 60.5, 30, 9.5};
  const double observed_loads[2] = {78.285, 55.013};
  for (int k = 0; k < 6; k++) {
    const std::string& pair = lines[5 + (size_t)k];
    ASSERT_EQ(pair.rfind(expected_bins[k], 0), 0u) << pair;
    std::vector<std::string> v = split(pair, ' ');
    ASSERT_EQ(v.size(), 5u);
    // k / 3 gives pairs 0 to 2 the load of point 3 and pairs 3 to 5 that of point 1. Exact
    // equality holds only if the table prints enough digits to read back the same double.
    EXPECT_EQ(strtod(v[3].c_str(), nullptr), observed_loads[k / 3] * percents[k] / 100.0);
    EXPECT_GT(strtod(v[4].c_str(), nullptr), 0.0);
  }
  double loads = after(lines[11], "# misfit of the loads ");
  double classes = after(lines[12], "# misfit of the grain sizes ");
  double combined = after(lines[13], "# misfit ");
  EXPECT_GT(classes, 0.0);
  // 0.75 is the CLASS_WEIGHT set in HELD; a change there must be made here too.
  EXPECT_EQ(combined, loads + 0.75 * classes);
  // The node_ log names the bins and their classes.
  EXPECT_NE(run.file("node_").find("EXIT[get_grain_sizes]:Read 3 bins at 2 points.\n"
                                   "\tbin 1, -5 to 0 phi: classes 1 to 2\n"
                                   "\tbin 2, 0 to 2 phi: classes 3 to 3\n"
                                   "\tbin 3, 2 to 4 phi: classes 4 to 4\n"
                                   "ENTER[get_wind].\n"),
            std::string::npos)
      << run.file("node_");
}

TEST(CliGrainSizes, ReportGivesForwardModesPairsAndMisfitsAtTheSameParameters) {
  GrainRun forward(CONFIG + HELD, "--forward --grain-sizes gs.txt ");
  GrainRun inversion(CONFIG + HELD, "--grain-sizes gs.txt --report rep ");
  ASSERT_EQ(forward.result.status, 0) << forward.result.err;
  ASSERT_EQ(inversion.result.status, 0) << inversion.result.err;
  std::vector<std::string> table = lines_of(forward.result.out);
  std::vector<std::string> csv = lines_of(inversion.file("rep/fit_classes.csv"));
  ASSERT_EQ(csv.size(), 7u);
  EXPECT_EQ(csv[0], "point,phi_from,phi_to,observed_kg_m2,computed_kg_m2,observed_percent,"
                    "computed_percent");
  for (size_t k = 0; k < 6; k++) {
    std::vector<std::string> row = split(csv[k + 1], ',');
    ASSERT_EQ(row.size(), 7u) << csv[k + 1];
    // The first five columns joined by spaces must be the very text of the table's line, so both
    // outputs have to print the same digits. The two percent columns have no counterpart in the
    // table.
    std::string as_in_table = row[0] + " " + row[1] + " " + row[2] + " " + row[3] + " " + row[4];
    EXPECT_EQ(as_in_table, table[5 + k]);
  }
  nlohmann::json summary = nlohmann::json::parse(inversion.file("rep/summary.json"));
  const nlohmann::json& best = summary["best"];
  EXPECT_EQ((double)best["misfit_of_loads"], after(table[11], "# misfit of the loads "));
  EXPECT_EQ((double)best["misfit_of_grain_sizes"], after(table[12], "# misfit of the grain sizes "));
  EXPECT_EQ((double)best["misfit"], after(table[13], "# misfit "));
  EXPECT_EQ(summary["search"]["misfit"], "log_rmse+classes");
  EXPECT_EQ(summary["grain_sizes"]["sites"], 2);
  EXPECT_EQ(summary["inputs"]["grain_sizes"]["path"], "gs.txt");
  // The result lines give the combined misfit under the header's combined word.
  std::vector<std::string> out = lines_of(inversion.result.out);
  // One header and one line for each of HELD's two searches. Both searches are held to the same
  // parameters, so it does not matter which of them was the best.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "# eruption_mass, alpha, median phi, max plume height, log_rmse+classes");
  char misfit[64];
  // The space before the number makes the whole number match: without it 1.250000 would also fit
  // the end of 11.250000.
  snprintf(misfit, sizeof misfit, " %f", (double)best["misfit"]);
  EXPECT_TRUE(ends_with(out[1], misfit)) << out[1];
}

struct StartUpRefusal {
  const char* name;
  std::string config_lines, grain_sizes, options;
  std::string message;  // the last line on standard error
};

TEST(CliGrainSizes, StartUpRefusesBeforeAnySearch) {
  // In empty_bin the classes are 9 / 4 = 2.25 phi apart, at -4, -1.75, 0.5 and 2.75, so none lies
  // from -3 to -2. The setting proposed in the message gives steps of 10.5 / 7 = 1.5 phi from
  // -5.5, which puts -4 in the first bin, -2.5 in the second and -1 to 3.5 in the third.
  // class_weight_nan gives no grain-size file, so the weight must be checked without one too.
  const StartUpRefusal cases[] = {
      {"missing_file", "", GRAIN_SIZES, "--grain-sizes nowhere.txt ",
       "Cannot open grain-size file=[nowhere.txt]:[No such file or directory]. Exiting.\n"},
      {"bad_line", "", "-5 0 2 4\n3 30 50\n", "--grain-sizes gs.txt ",
       "Grain-size file=[gs.txt] line 2: point 3 has 2 percents, expected 3, one per bin. "
       "Exiting.\n"},
      {"empty_bin", "", "-5 -3 -2 4\n3 30 50 15\n", "--grain-sizes gs.txt ",
       "Grain-size file=[gs.txt] line 1: bin 2 (-3 to -2 phi) holds none of the model's classes "
       "(PART_STEPS 4 from MAX_GRAINSIZE -4 to MIN_GRAINSIZE 5); PART_STEPS 7 with MAX_GRAINSIZE "
       "-5.5 and MIN_GRAINSIZE 5 would fill every bin. Exiting.\n"},
      {"class_weight_negative", "CLASS_WEIGHT -1\n", GRAIN_SIZES, "--grain-sizes gs.txt ",
       "Configuration refused: CLASS_WEIGHT = -1, must be a finite number, at least 0.\n"},
      {"class_weight_nan", "CLASS_WEIGHT nan\n", GRAIN_SIZES, "",
       "Configuration refused: CLASS_WEIGHT = nan, must be a finite number, at least 0.\n"},
      {"class_weight_infinite", "CLASS_WEIGHT inf\n", GRAIN_SIZES, "--forward ",
       "Configuration refused: CLASS_WEIGHT = inf, must be a finite number, at least 0.\n"},
  };
  for (const StartUpRefusal& c : cases) {
    // Each case runs with and without a leading --forward. class_weight_infinite brings its own
    // --forward, so both of its passes are forward runs.
    for (const char* mode : {"", "--forward "}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      GrainRun run(CONFIG + c.config_lines, mode + c.options, c.grain_sizes);
      EXPECT_EQ(run.result.status, 1);
      EXPECT_EQ(run.result.out, "");
      EXPECT_TRUE(ends_with(run.result.err, c.message)) << run.result.err;
      // The search starts where the expected message starts, and the first newline found must be
      // the last character, so the message is one line with nothing after it.
      EXPECT_EQ(run.result.err.find('\n', run.result.err.size() - c.message.size()),
                run.result.err.size() - 1);
      // The wind is not read: the refusal comes before it.
      EXPECT_EQ(run.file("node_").find("ENTER[get_wind]"), std::string::npos);
    }
  }
}

TEST(CliGrainSizes, ReportPageShowsTheHistogramsTheMisfitsPartsAndTheAggregates) {
  GrainRun run(CONFIG + "SEARCHES 3\nAGGREGATE_FRACTION 0.5\nAGGREGATE_FROM_PHI 0\n",
               "--grain-sizes gs.txt --report rep ");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // The cd makes `rep` resolve inside the run's directory and puts script.txt there, where the
  // assertion below reads it on failure. The Agg backend lets matplotlib draw without a display.
  std::string cmd = "cd '" + run.dir.path + "' && MPLBACKEND=Agg /usr/bin/python3 '" VULMAR_TEST_DATA
                    "/../scripts/report_pictures.py' rep > script.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << run.file("script.txt");
  std::string png = run.file("rep/grain_sizes.png");
  // The length 8 is passed so that exactly the eight bytes of the PNG signature are compared.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_GT(png.size(), 10000u);
  std::string page = run.file("rep/report.html");
  EXPECT_NE(page.find("src=\"grain_sizes.png\""), std::string::npos);
  EXPECT_NE(page.find("<td>misfit of the loads</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>misfit of the grain sizes (x CLASS_WEIGHT 1)</td>"), std::string::npos);
  EXPECT_NE(page.find("<li>aggregation: 0.5 of the mass of every class of 0 phi and finer"),
            std::string::npos);
}

TEST(CliGrainSizes, AMapWithoutPointsHasNoSiteToSieve) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG);
  write_file(dir.file("points.txt"), "# none\n");
  write_file(dir.file("wind.txt"), WIND);
  write_file(dir.file("gs.txt"), GRAIN_SIZES);
  RunResult r = run_vulmar(dir.path, "--forward --grid 520000,545000,1365000,1390000,500 "
                                     "--grain-sizes gs.txt " + ARGS);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.err, "Grain-size file=[gs.txt] line 3: point number '3' names no "
                               "point: the points file holds none. Exiting.\n"))
      << r.err;
}

// An empty value after the equals sign and a missing value at the end of the command line have
// separate messages. The directory is left empty on purpose: both refusals must come before an
// input is opened or the node_ log is made.
TEST(CliGrainSizes, OptionNeedsAFileName) {
  TempDir dir;
  RunResult r = run_vulmar(dir.path, "--grain-sizes= " + ARGS);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vulmar: option '--grain-sizes' needs a file name.\n");
  r = run_vulmar(dir.path, "--grain-sizes");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vulmar: option '--grain-sizes' needs its value.\n");
  EXPECT_FALSE(file_exists(dir.file("node_")));
}

}  // namespace
