// The run report (--report DIR), run as a user runs it: the run's own streams and files
// unchanged, the report's numbers against the result lines and against forward mode, the
// summary's fields, repeatable bytes, the directory and file failures, and the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "output/report_files.hpp"
#include "small_run.hpp"
#include "support.hpp"

using nlohmann::json;

namespace {

// The small scenario with a fourth point where nothing was observed.
const std::string REPORT_POINTS = POINTS + "533500.0 1379200.0 760.0 0\n";
// Swaps the points stage of the small run's log for one that says four points. The substr drops as
// many characters from the front of LOG_WIND as LOG_POINTS has, so this holds only while LOG_WIND
// begins with LOG_POINTS.
const std::string REPORT_LOG_WIND =
    LOG_MODEL + "EXIT[get_points]:Read 4 points.\n" + LOG_WIND.substr(LOG_POINTS.size());

// Writes over files already there, so a test can call it again on the same directory to restore
// sound inputs. The names are the ones the summary test expects back as input paths.
void write_inputs(const TempDir& dir, const std::string& wind = WIND,
                  const std::string& config = CONFIG) {
  write_file(dir.file("config.txt"), config);
  write_file(dir.file("points.txt"), REPORT_POINTS);
  write_file(dir.file("wind.txt"), wind);
}

// Empty fields are kept: "a,,b" gives "a", "" and "b", and "1," gives "1" and "". The fit rows
// need this, since their last cell can be empty and must still count as a seventh field. An empty
// line gives one empty field.
std::vector<std::string> fields_of(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string rest = line;
  // Each turn takes the text before the next separator and then erases it together with the
  // separator. What is left when no separator remains is the last field, pushed after the loop.
  for (size_t at; (at = rest.find(separator)) != std::string::npos; rest.erase(0, at + 1))
    fields.push_back(rest.substr(0, at));
  fields.push_back(rest);
  return fields;
}

// Text that is empty or has anything after the number fails the test but does not stop it; the
// value read so far is still returned.
double number(const std::string& text) {
  char* end = nullptr;
  double v = strtod(text.c_str(), &end);
  EXPECT_TRUE(!text.empty() && *end == '\0') << "'" << text << "'";
  return v;
}

// Stricter than ==: 0.0 and -0.0 differ here, and a NaN equals a NaN with the same bits. Used
// where a value must come through text without losing a single bit.
bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// A CSV file's rows after its header, each split at commas.
std::vector<std::vector<std::string>> csv_rows(const std::string& path, std::string* header) {
  std::vector<std::string> lines = lines_of(read_file(path));
  std::vector<std::vector<std::string>> rows;
  // With no lines there is no header to copy, so *header keeps what the caller had. The row count
  // checked by the caller then fails.
  if (lines.empty()) return rows;
  *header = lines[0];
  // Splits at each comma without regard to quotes, which suits these files because their cells are
  // numbers or empty.
  for (size_t k = 1; k < lines.size(); k++) rows.push_back(fields_of(lines[k], ','));
  return rows;
}

// The tests pick cells by position in this order: 2 is the mass, 3 alpha, 4 the median phi, 5 the
// plume height and 6 the misfit. A change of order here means changing those indices too.
const std::string RESULTS_HEADER =
    "search,seed,eruption_mass_kg,alpha,median_phi,plume_height_m,misfit";
// The first five columns stand in the same order as the first five fields of a forward mode row,
// which lets the fit be compared column by column.
const std::string FIT_HEADER =
    "easting_m,northing_m,elevation_m,observed_kg_m2,computed_kg_m2,"
    "computed_minus_observed_kg_m2,computed_over_observed";

// Both runs have the same inputs and seed but separate directories, so a difference in streams,
// log or plume2.dat can only come from --report.
TEST(Report, RunsStreamsAndFilesAreAsWithoutIt) {
  TempDir plain, reported;
  write_inputs(plain);
  write_inputs(reported);
  RunResult a = run_vulmar(plain.path, ARGS, "VULMAR_SEED=3");
  RunResult b = run_vulmar(reported.path, "--report rep " + ARGS, "VULMAR_SEED=3");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(read_file(reported.file("node_")), read_file(plain.file("node_")));
  // Comparing the two logs with each other would miss a change made to both, so the text is also
  // checked against the known log.
  EXPECT_EQ(read_file(reported.file("node_")), REPORT_LOG_WIND + "Finished.\n");
  EXPECT_EQ(read_file(reported.file("plume2.dat")), read_file(plain.file("plume2.dat")));
  // A set makes the comparison independent of the order in which the directory is listed, and
  // comparing whole sets makes an extra file fail as well as a missing one.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(reported.file("rep")))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"results.csv", "fit.csv", "deposit.asc", "summary.json"}));
}

// Works from the rows of results.csv outwards: each is printed again to match its line on stdout,
// then the best row and the spreads are worked out here and compared with the summary and
// plume2.dat.
TEST(Report, ResultsAndSummaryAgreeWithTheResultLines) {
  TempDir dir;
  write_inputs(dir);
  RunResult r = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=41");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines_of(r.out);
  // One heading line and 100 results, so search k is at out[k + 1].
  ASSERT_EQ(out.size(), 101u);
  std::string header;
  auto rows = csv_rows(dir.file("rep/results.csv"), &header);
  EXPECT_EQ(header, RESULTS_HEADER);
  ASSERT_EQ(rows.size(), 100u);
  int best = -1;
  for (size_t k = 0; k < rows.size(); k++) {
    ASSERT_EQ(rows[k].size(), 7u);
    EXPECT_EQ(rows[k][0], std::to_string(k));
    // Search k runs from the given seed plus k: with 41, search 0 has seed 41 and search 99 has
    // seed 140.
    EXPECT_EQ(rows[k][1], std::to_string(41 + k));
    char line[512];
    // The CSV holds more digits than stdout, so its values are rounded to six decimals by %lf
    // before the lines are compared. Rounding must be the only difference between the two.
    snprintf(line, sizeof line, "%lf %lf %lf %lf %lf", number(rows[k][2]), number(rows[k][3]),
             number(rows[k][4]), number(rows[k][5]), number(rows[k][6]));
    EXPECT_EQ(out[k + 1], line) << "search " << k;
    // The strict < keeps the earliest search when two have the same misfit, and the summary is
    // expected to choose the same one.
    if (best < 0 || number(rows[k][6]) < number(rows[(size_t)best][6])) best = (int)k;
  }
  json j = json::parse(read_file(dir.file("rep/summary.json")));
  EXPECT_EQ(j["best"]["search"], best);
  EXPECT_EQ(j["best"]["seed"], 41 + best);
  EXPECT_TRUE(same_bits(j["best"]["misfit"].get<double>(), number(rows[(size_t)best][6])));
  EXPECT_TRUE(same_bits(j["best"]["eruption_mass"].get<double>(), number(rows[(size_t)best][2])));
  EXPECT_TRUE(same_bits(j["best"]["plume_height"].get<double>(), number(rows[(size_t)best][5])));
  // plume2.dat holds the best plume height and alpha.
  char summary[256];
  // The height is rounded to whole metres and alpha is cut to %g's six significant digits. The
  // whole file is compared, so a line end after the last number would fail.
  snprintf(summary, sizeof summary, "%.0f 750  5 %g 2", number(rows[(size_t)best][5]),
           number(rows[(size_t)best][3]));
  EXPECT_EQ(read_file(dir.file("plume2.dat")), summary);

  // The spreads: every search, and those within 10 % of the best misfit.
  std::vector<double> misfits;
  for (const auto& row : rows) misfits.push_back(number(row[6]));
  const double least = *std::min_element(misfits.begin(), misfits.end());
  // The limit is included and is relative to the least misfit: for a least of 2.0, a misfit of up
  // to 2.2 counts. The summary must use the same limit, or the counts differ.
  int close = (int)std::count_if(misfits.begin(), misfits.end(),
                                 [&](double m) { return m <= least * 1.1; });
  EXPECT_EQ(j["spread"]["all"]["count"], 100);
  EXPECT_EQ(j["spread"]["within_10_percent"]["count"], close);
  // Nearest-rank percentiles of 100 values: p5 is the 5th smallest, at index 4, the median is the
  // 50th, at index 49, and p95 is the 95th, at index 94. Nothing is interpolated, so the values
  // can be compared exactly.
  std::vector<double> sorted = misfits;
  std::sort(sorted.begin(), sorted.end());
  const json& m = j["spread"]["all"]["misfit"];
  EXPECT_EQ(m["min"].get<double>(), sorted[0]);
  EXPECT_EQ(m["p5"].get<double>(), sorted[4]);
  EXPECT_EQ(m["median"].get<double>(), sorted[49]);
  EXPECT_EQ(m["p95"].get<double>(), sorted[94]);
  EXPECT_EQ(m["max"].get<double>(), sorted[99]);
  EXPECT_EQ(j["spread"]["within_10_percent"]["misfit"]["min"].get<double>(), sorted[0]);
  EXPECT_LE(j["spread"]["within_10_percent"]["misfit"]["max"].get<double>(), least * 1.1);
}

// Values known from the configuration are compared exactly; for the other fields it is enough that
// they are present and numeric. A missing key reads as null and fails is_number.
TEST(Report, SummaryHoldsEveryField) {
  TempDir dir;
  write_inputs(dir);
  RunResult r = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  json j = json::parse(read_file(dir.file("rep/summary.json")));
  EXPECT_EQ(j["version"], VULMAR_VERSION);
  const char* roles[3] = {"config", "points", "wind"};
  const char* names[3] = {"config.txt", "points.txt", "wind.txt"};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(j["inputs"][roles[k]]["path"], names[k]);
    // sha256sum prints 64 hex digits before the file name, so the first 64 characters of its
    // output are the hash. Running it in the test directory gives a result that does not depend on
    // the program's own hashing.
    std::string cmd = "cd '" + dir.path + "' && sha256sum " + names[k] + " > sum.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(j["inputs"][roles[k]]["sha256"], read_file(dir.file("sum.txt")).substr(0, 64));
  }
  const json& c = j["configuration"];
  EXPECT_EQ(c["PLUME_MODEL"], 2);
  EXPECT_EQ(c["PART_STEPS"], 4);
  EXPECT_EQ(c["COL_STEPS"], 5);
  EXPECT_EQ(c["ERUPTION_MASS"].get<double>(), 2e10);  // as read, not as the searches left it
  EXPECT_EQ(c["PLUME_HEIGHT"].get<double>(), 7500.0);
  EXPECT_EQ(c["ALPHA"].get<double>(), 3.0);
  EXPECT_EQ(c["MEDIAN_GRAINSIZE"].get<double>(), 0.5);
  EXPECT_EQ(c["VENT_EASTING"].get<double>(), 532000.0);
  EXPECT_EQ(c["DIFFUSION_COEFFICIENT"].get<double>(), 250.0);
  for (const char* key : {"PLUME_RATIO", "COLUMN_BETA", "BETA", "MAX_GRAINSIZE", "MIN_GRAINSIZE",
                          "STD_GRAINSIZE", "PUMICE_DENSITY", "LITHIC_DENSITY",
                          "FALL_TIME_THRESHOLD", "EDDY_CONST", "VENT_NORTHING", "VENT_ELEVATION"})
    EXPECT_TRUE(c[key].is_number()) << key;
  const json& s = j["search"];
  EXPECT_EQ(s["searches"], 100);
  EXPECT_EQ(s["max_iterations"], 1000);
  EXPECT_EQ(s["min_plume_height"].get<double>(), 5000.0);
  EXPECT_EQ(s["max_eruption_mass"].get<double>(), 1e11);
  EXPECT_EQ(s["cooling_factor"].get<double>(), 0.9);
  for (const char* key : {"min_eruption_mass", "min_alpha", "max_alpha", "min_median_grainsize",
                          "max_median_grainsize", "max_plume_height", "initial_temperature",
                          "minimum_temperature"})
    EXPECT_TRUE(s[key].is_number()) << key;
  EXPECT_EQ(j["seeds"]["from"], "VULMAR_SEED");
  EXPECT_EQ(j["seeds"]["VULMAR_SEED"], 1);
  ASSERT_EQ(j["seeds"]["per_search"].size(), 100u);
  // The last of 100 searches from seed 1: 1 + 99 = 100.
  EXPECT_EQ(j["seeds"]["per_search"][99], 100);
  // The number of threads depends on the machine and its settings, so only its type and lower
  // bound are checked.
  EXPECT_TRUE(j["threads"].is_number_integer());
  EXPECT_GE(j["threads"].get<int>(), 1);
  EXPECT_EQ(j["ranks"], 1);
  EXPECT_GE(j["wall_time_s"].get<double>(), 0.0);
  // The levels of the log: heights, speeds and directions in degrees.
  const double heights[6] = {750, 2100, 3450, 4800, 6150, 7500};
  // Six levels come from five column steps between the vent at 750 m and the plume height of 7500
  // m: (7500 - 750) / 5 = 1350 m apart. The expected speeds and directions are written to at most
  // six decimals, hence the 1e-6 tolerance below, while the heights are exact.
  const double speeds[6] = {3.0, 6.2, 9.533333, 12.6, 15.3, 18.0};
  const double directions[6] = {230.0, 237.333333, 243.166667, 247.0, 250.375, 253.75};
  ASSERT_EQ(j["wind_levels"].size(), 6u);
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(j["wind_levels"][k]["height_m"].get<double>(), heights[k]);
    EXPECT_NEAR(j["wind_levels"][k]["speed_m_s"].get<double>(), speeds[k], 1e-6);
    EXPECT_NEAR(j["wind_levels"][k]["direction_deg"].get<double>(), directions[k], 1e-6);
  }
  for (const char* key : {"search", "seed", "eruption_mass", "alpha", "median_grainsize",
                          "plume_height", "misfit"})
    EXPECT_TRUE(j["best"][key].is_number()) << key;
  for (const char* group : {"all", "within_10_percent"}) {
    EXPECT_TRUE(j["spread"][group]["count"].is_number_integer());
    for (const char* quantity :
         {"eruption_mass", "alpha", "median_grainsize", "plume_height", "misfit"})
      for (const char* statistic : {"min", "p5", "median", "p95", "max"})
        EXPECT_TRUE(j["spread"][group][quantity][statistic].is_number())
            << group << " " << quantity << " " << statistic;
  }
}

TEST(Report, AnInputPathThatIsNotUtf8StillGivesTheSummary) {
  // A file name in Latin-1 ("conf\xe9.txt", e acute as one byte): the run ends as usual and the
  // summary holds the path with the byte replaced, and the file's own hash.
  TempDir dir;
  // Also writes a config.txt with the same contents as the oddly named file. The expected hash is
  // taken from that copy, which keeps the odd byte out of the sha256sum command.
  write_inputs(dir);
  const std::string latin1 = "conf\xe9.txt";
  write_file(dir.file(latin1), CONFIG);
  RunResult r = run_vulmar(dir.path, "--report rep '" + latin1 + "' points.txt wind.txt",
                           "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_file(dir.file("node_")).find("Finished."), std::string::npos);
  json j = json::parse(read_file(dir.file("rep/summary.json")));
  // These three bytes are U+FFFD, the replacement character, in UTF-8. The JSON library refuses by
  // default to write a string that is not valid UTF-8, so the path has to be changed before or
  // while it is written.
  EXPECT_EQ(j["inputs"]["config"]["path"], "conf\xEF\xBF\xBD.txt");
  std::string cmd = "cd '" + dir.path + "' && sha256sum config.txt > sum.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(j["inputs"]["config"]["sha256"], read_file(dir.file("sum.txt")).substr(0, 64));
}

TEST(Report, SummaryHashesTheInputsAsTheRunReadThem) {
  // The summary names the data the run read, even when the file changes during the run. The run
  // itself rewrites plume2.dat before the report is written: the points read from there.
  TempDir dir;
  write_inputs(dir);
  write_file(dir.file("plume2.dat"), REPORT_POINTS);
  RunResult r = run_vulmar(dir.path, "--report rep config.txt plume2.dat wind.txt", "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  // Makes sure the run really replaced the file. Were it unchanged, a hash taken after the run
  // would match as well and the check below would prove nothing.
  ASSERT_NE(read_file(dir.file("plume2.dat")), REPORT_POINTS);
  json j = json::parse(read_file(dir.file("rep/summary.json")));
  // points.txt still holds the text that plume2.dat had when the run began, so its hash is the
  // expected one.
  std::string cmd = "cd '" + dir.path + "' && sha256sum points.txt > sum.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(j["inputs"]["points"]["sha256"], read_file(dir.file("sum.txt")).substr(0, 64));
}

TEST(Report, SameBytesFromRunToRunButTimeThreadsAndRanks) {
  TempDir first, second;
  write_inputs(first);
  write_inputs(second);
  ASSERT_EQ(run_vulmar(first.path, "--report rep " + ARGS, "VULMAR_SEED=5").status, 0);
  // The second run is held to one thread while the first takes the default, so this also checks
  // that the results do not depend on the number of threads.
  ASSERT_EQ(run_vulmar(second.path, "--report rep " + ARGS, "VULMAR_SEED=5 OMP_NUM_THREADS=1")
                .status,
            0);
  for (const char* name : {"rep/results.csv", "rep/fit.csv", "rep/deposit.asc"})
    EXPECT_EQ(read_file(second.file(name)), read_file(first.file(name))) << name;
  json a = json::parse(read_file(first.file("rep/summary.json")));
  json b = json::parse(read_file(second.file("rep/summary.json")));
  EXPECT_EQ(b["threads"], 1);
  // Removes the three fields that may differ between equal runs. Everything left, the seeds and
  // spreads included, must then compare equal as a whole.
  for (json* j : {&a, &b})
    for (const char* key : {"wall_time_s", "threads", "ranks"}) j->erase(key);
  EXPECT_EQ(a, b);
  EXPECT_EQ(read_file(second.file("rep/summary.json")).size() > 1000, true);
}

// Forward mode configured at the best parameters lays its wind out from the best plume height.
// The report's fit and map must agree with it bit for bit: under one wind at every height (every
// level lies above the file's last line), where the search's wind, laid out from the configured
// plume height, is that same wind; and under a wind that changes with height when the wind
// follows the plume, where the report must lay its wind out from the best height too.
struct MapCase {
  // Becomes the end of the test's name, where GoogleTest allows only letters, digits and
  // underscores.
  const char* name;
  std::string wind;
  std::string run_settings;  // added to the run's configuration
};

class ReportAtBest : public ::testing::TestWithParam<MapCase> {};

const MapCase MAP_CASES[] = {
    {"steady_wind", "100 12 240\n200 12 240\n", ""},
    {"wind_follows_the_plume", WIND, "WIND_FOLLOWS_PLUME 1\n"},
};

INSTANTIATE_TEST_SUITE_P(Winds, ReportAtBest, ::testing::ValuesIn(MAP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReportAtBest, FitAndMapAreForwardModeAtTheBestParameters) {
  const std::string& wind = GetParam().wind;
  TempDir run, forward;
  write_inputs(run, wind, CONFIG + GetParam().run_settings);
  RunResult r = run_vulmar(run.path, "--report rep " + ARGS, "VULMAR_SEED=11");
  ASSERT_EQ(r.status, 0) << r.err;
  json j = json::parse(read_file(run.file("rep/summary.json")));
  std::string header;
  auto results = csv_rows(run.file("rep/results.csv"), &header);
  const auto& best = results[(size_t)j["best"]["search"].get<int>()];

  // The configuration set to the best parameters, as written in results.csv ("%.17g" reads
  // back to the same double).
  std::string config = "PLUME_MODEL 2\nALPHA " + best[3] + "\nBETA 2\nPLUME_HEIGHT " + best[5] +
                       "\nERUPTION_MASS " + best[2] + "\nMEDIAN_GRAINSIZE " + best[4] + "\n";
  for (const std::string& line : lines_of(CONFIG))
    for (const char* kept : {"MAX_GRAINSIZE", "MIN_GRAINSIZE", "STD_GRAINSIZE", "VENT_", "EDDY",
                             "DIFFUSION", "FALL_TIME", "LITHIC", "PUMICE", "COL_STEPS", "PART_STEPS"})
      if (line.rfind(kept, 0) == 0) config += line + "\n";

  // The map's nodes at its corners and middle, as points on the vent's plane.
  std::vector<std::string> map = lines_of(read_file(run.file("rep/deposit.asc")));
  ASSERT_GT(map.size(), 6u);
  const int ncols = (int)number(fields_of(map[0], ' ')[1]);
  const int nrows = (int)number(fields_of(map[1], ' ')[1]);
  const double west = number(fields_of(map[2], ' ')[1]);
  const double south = number(fields_of(map[3], ' ')[1]);
  const double spacing = number(fields_of(map[4], ' ')[1]);
  ASSERT_EQ(map.size(), 6u + (size_t)nrows);
  std::vector<std::pair<int, int>> nodes = {
      {0, 0}, {ncols - 1, nrows - 1}, {ncols / 2, nrows / 2}, {ncols / 3, nrows / 2 + 7}};
  std::string points = REPORT_POINTS;
  char line[256];
  for (auto [i, k] : nodes) {
    snprintf(line, sizeof line, "%.17g %.17g 750 1\n", west + (double)i * spacing,
             south + (double)k * spacing);
    points += line;
  }
  write_file(forward.file("config.txt"), config);
  write_file(forward.file("points.txt"), points);
  write_file(forward.file("wind.txt"), wind);
  RunResult f = run_vulmar(forward.path, "--forward " + ARGS);
  ASSERT_EQ(f.status, 0) << f.err;
  std::vector<std::string> table = lines_of(f.out);
  ASSERT_EQ(table.size(), 4u + nodes.size() + 2);

  auto fit = csv_rows(run.file("rep/fit.csv"), &header);
  EXPECT_EQ(header, FIT_HEADER);
  ASSERT_EQ(fit.size(), 4u);
  for (size_t k = 0; k < fit.size(); k++) {
    ASSERT_EQ(fit[k].size(), 7u);
    std::vector<std::string> row = fields_of(table[k + 1], ' ');
    for (int c = 0; c < 5; c++)
      EXPECT_TRUE(same_bits(number(fit[k][(size_t)c]), number(row[(size_t)c])))
          << "point " << k << " column " << c << ": " << fit[k][(size_t)c] << " " << row[(size_t)c];
    const double observed = number(fit[k][3]), computed = number(fit[k][4]);
    EXPECT_GT(computed, 0.0);
    EXPECT_TRUE(same_bits(number(fit[k][5]), computed - observed));
    if (observed == 0.0)
      EXPECT_EQ(fit[k][6], "") << "point " << k;
    else
      EXPECT_TRUE(same_bits(number(fit[k][6]), computed / observed));
  }
  for (size_t n = 0; n < nodes.size(); n++) {
    auto [i, k] = nodes[n];
    std::vector<std::string> row = fields_of(map[6 + (size_t)(nrows - 1 - k)], ' ');
    // The map is a product of row and column factors, which rounds otherwise than the sum at a
    // point: within 1e-11 relative.
    double node = number(row[(size_t)i]);
    double at_point = number(fields_of(table[5 + n], ' ')[4]);
    EXPECT_LE(fabs(node - at_point), 1e-11 * at_point) << "node " << i << "," << k;
    EXPECT_GT(node, 0.0);
  }
  // The whole map is forward mode's map of the same grid, byte for byte (the east and north
  // edges half a spacing past the last node, so that the count of nodes is the map's).
  char grid[256];
  snprintf(grid, sizeof grid, "--grid %.17g,%.17g,%.17g,%.17g,%.17g ", west,
           west + ((double)ncols - 0.5) * spacing, south, south + ((double)nrows - 0.5) * spacing,
           spacing);
  RunResult mapped = run_vulmar(forward.path, "--forward " + std::string(grid) + ARGS);
  ASSERT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(read_file(forward.file("deposit.asc")), read_file(run.file("rep/deposit.asc")));

  // The map's box: the points and the vent, a quarter of the longer side beyond them on each
  // side, 200 nodes along the longer side.
  const double e[] = {527401.8, 531108.2, 529381.0, 533500.0, 532000.0};
  const double n[] = {1378741.0, 1365970.0, 1380621.6, 1379200.0, 1378000.0};
  const double we = *std::max_element(e, e + 5) - *std::min_element(e, e + 5);
  const double sn = *std::max_element(n, n + 5) - *std::min_element(n, n + 5);
  const double longer = std::max(we, sn);
  EXPECT_EQ(sn > we ? nrows : ncols, 200);
  EXPECT_NEAR(spacing, 1.5 * longer / 199.0, 1e-9 * longer);
  EXPECT_NEAR(west, *std::min_element(e, e + 5) - longer / 4, 1e-6);
  EXPECT_NEAR(south, *std::min_element(n, n + 5) - longer / 4, 1e-6);
  EXPECT_LE(sn > we ? ncols : nrows, 200);
  EXPECT_GE(west + (ncols - 1) * spacing, *std::max_element(e, e + 5) + longer / 4 - spacing);
}

struct Unwritable {
  const char* name;
  std::string dir;       // the --report value
  std::string prepare;   // shell commands run in the run's directory first
  std::string message;
};

class ReportDirectory : public ::testing::TestWithParam<Unwritable> {};

// The directory is made after the inputs are read but before the search, so a bad path costs no
// search time: the log ends with the wind stage, stdout is empty and plume2.dat is not written.
TEST_P(ReportDirectory, CannotBeCreatedStopsBeforeAnySearch) {
  TempDir dir;
  write_inputs(dir);
  std::string cmd = "cd '" + dir.path + "' && " + GetParam().prepare;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  RunResult r = run_vulmar(dir.path, "--report '" + GetParam().dir + "' " + ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(r.status, 1);
  // Only the end of stderr is compared, as other text may come before the message.
  EXPECT_TRUE(ends_with(r.err, GetParam().message + "\n")) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("node_")), REPORT_LOG_WIND);
  EXPECT_FALSE(file_exists(dir.file("plume2.dat")));
}

// For a path that is itself a file, mkdir would report "File exists"; the message expected is "Not
// a directory" in both cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDirectory,
    ::testing::Values(
        Unwritable{"under_a_file", "afile/rep", "touch afile",
                   "Cannot create report directory=[afile/rep]:[Not a directory]. Exiting."},
        Unwritable{"is_a_file", "afile", "touch afile",
                   "Cannot create report directory=[afile]:[Not a directory]. Exiting."}),
    [](const ::testing::TestParamInfo<Unwritable>& info) { return std::string(info.param.name); });

struct BlockedFile {
  const char* name;
  std::string file;
  std::string message;
};

class ReportFile : public ::testing::TestWithParam<BlockedFile> {};

// Here the failure comes after the search: all 100 results are printed and plume2.dat is written,
// but the status is 1 and the log lacks its last line.
TEST_P(ReportFile, ThatCannotBeWrittenEndsTheRunWithoutFinished) {
  // A directory where the report file should go: it cannot be opened for writing, even by root.
  TempDir dir;
  write_inputs(dir);
  // Makes rep as well, so the run finds its report directory already there and fails only at the
  // blocked file.
  std::filesystem::create_directories(dir.file("rep/" + GetParam().file));
  RunResult r = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.err, GetParam().message + "\n")) << r.err;
  EXPECT_EQ(lines_of(r.out).size(), 101u);
  EXPECT_EQ(read_file(dir.file("node_")), REPORT_LOG_WIND);
  EXPECT_TRUE(file_exists(dir.file("plume2.dat")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReportFile,
    ::testing::Values(
        BlockedFile{"results", "results.csv",
                    "Cannot write report file=[rep/results.csv]:[Is a directory]. Exiting."},
        BlockedFile{"fit", "fit.csv",
                    "Cannot write report file=[rep/fit.csv]:[Is a directory]. Exiting."},
        BlockedFile{"map", "deposit.asc",
                    "Cannot open grid file=[rep/deposit.asc]:[Is a directory]. Exiting."},
        BlockedFile{"summary", "summary.json",
                    "Cannot write report file=[rep/summary.json]:[Is a directory]. Exiting."}),
    [](const ::testing::TestParamInfo<BlockedFile>& info) { return std::string(info.param.name); });

// The three runs share one directory and their order matters: the first must leave no rep, the
// second makes it and leaves it empty, and the third writes its report into it.
TEST(Report, ARunThatFailsEarlierPutsNothingInTheDirectory) {
  TempDir dir;
  // Fails at the wind stage: the directory is made only after it.
  write_inputs(dir, "1000 4 230\nnot a wind line\n");
  RunResult wind = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(wind.status, 1);
  EXPECT_FALSE(file_exists(dir.file("rep")));
  // Fails in the first search: a NaN observed load. The directory is there, and empty.
  write_inputs(dir);
  write_file(dir.file("points.txt"), POINTS + "533500.0 1379200.0 760.0 nan\n");
  RunResult search = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(search.status, 1);
  ASSERT_TRUE(std::filesystem::is_directory(dir.file("rep")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("rep")));
  // An existing directory is reused: its report files replaced, anything else left.
  write_file(dir.file("points.txt"), REPORT_POINTS);
  write_file(dir.file("rep/results.csv"), "old\n");
  write_file(dir.file("rep/notes.txt"), "mine\n");
  RunResult reused = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1");
  EXPECT_EQ(reused.status, 0) << reused.err;
  EXPECT_EQ(read_file(dir.file("rep/notes.txt")), "mine\n");
  EXPECT_EQ(lines_of(read_file(dir.file("rep/results.csv"))).size(), 101u);
}

// The expected values are listed in the order count, min, p5, median, p95, max.
struct SpreadCase {
  std::vector<double> values;
  Spread expected;
};

TEST(ReportSpread, NearestRankPercentilesWithoutNaNs) {
  const double nan = NAN;
  std::vector<double> hundred, twenty;
  // Stored in falling order, so percentiles taken without sorting would come out wrong.
  for (int k = 100; k >= 1; k--) hundred.push_back(k);  // in any order
  for (int k = 1; k <= 20; k++) twenty.push_back(k * 10.0);
  SpreadCase cases[] = {
      {{7.0}, {1, 7, 7, 7, 7, 7}},
      {{3.0, 1.0, 2.0}, {3, 1, 1, 2, 3, 3}},  // ceil(0.15) = 1, ceil(1.5) = 2, ceil(2.85) = 3
      {{4.0, 1.0, 3.0, 2.0}, {4, 1, 1, 2, 4, 4}},
      {hundred, {100, 1, 5, 50, 95, 100}},
      {twenty, {20, 10, 10, 100, 190, 200}},  // ceil(1) = 1, ceil(10) = 10, ceil(19) = 19
      {{nan, 5.0, nan, 1.0}, {2, 1, 1, 1, 5, 5}},
      {{-0.5, INFINITY, -INFINITY}, {3, -INFINITY, -INFINITY, -0.5, INFINITY, INFINITY}},
  };
  // Worked through for the case with NaNs: 1 and 5 remain, the ranks are ceil(0.1) = 1, ceil(1.0)
  // = 1 and ceil(1.9) = 2, and so p5 and the median are 1 and p95 is 5.
  for (const SpreadCase& c : cases) {
    Spread s = spread_of(c.values);
    EXPECT_EQ(s.count, c.expected.count);
    EXPECT_EQ(s.min, c.expected.min);
    EXPECT_EQ(s.p5, c.expected.p5);
    EXPECT_EQ(s.median, c.expected.median);
    EXPECT_EQ(s.p95, c.expected.p95);
    EXPECT_EQ(s.max, c.expected.max);
  }
  // With no values left there is no rank to take: the count is 0 and each statistic is NaN. NaN
  // never equals itself, so isnan is used instead of EXPECT_EQ.
  for (const std::vector<double>& none : {std::vector<double>{}, std::vector<double>{nan, nan}}) {
    Spread s = spread_of(none);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(std::isnan(s.min) && std::isnan(s.p5) && std::isnan(s.median) &&
                std::isnan(s.p95) && std::isnan(s.max));
  }
}

TEST(ReportPictures, ScriptWritesEveryPictureAndAPageOfExactlyThem) {
  TempDir dir;
  write_inputs(dir);
  ASSERT_EQ(run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1").status, 0);
  // The system's Python, whatever python3 comes first on the PATH.
  std::string cmd = "cd '" + dir.path + "' && MPLBACKEND=Agg /usr/bin/python3 '" VULMAR_TEST_DATA
                    "/../scripts/report_pictures.py' rep > script.txt 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_EQ(status, 0) << read_file(dir.file("script.txt"));
  std::vector<std::string> said = lines_of(read_file(dir.file("script.txt")));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "Report: rep/report.html");

  std::set<std::string> pngs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("rep"))) {
    std::string name = entry.path().filename().string();
    if (!ends_with(name, ".png")) continue;
    pngs.insert(name);
    std::string bytes = read_file(entry.path().string());
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_GT(bytes.size(), 10000u) << name;
    EXPECT_NE(bytes.find("IEND"), std::string::npos) << name;
  }
  EXPECT_EQ(pngs, (std::set<std::string>{"misfit_parameters.png", "observed_computed.png",
                                         "deposit_map.png", "wind_profile.png"}));
  std::string page = read_file(dir.file("rep/report.html"));
  EXPECT_EQ(image_sources(page), pngs);
  // Offline: nothing fetched from elsewhere.
  EXPECT_EQ(page.find("http"), std::string::npos);
}

}  // namespace
