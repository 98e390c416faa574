// Aggregates of fine ash in whole runs: a fraction of 0 changes nothing but the echoes, forward
// mode's class columns are what a sieve would measure, and the refusals of the four keywords.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "input/config.hpp"
#include "input/points.hpp"
#include "input/wind.hpp"
#include "model/aggregation.hpp"
#include "model/deposit.hpp"
#include "model/plume.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

// The small scenario's classes run from -4 to 5 phi in four classes: -4, -1.75, 0.5, 2.75.
const std::string AGGREGATING =
    "AGGREGATE_FRACTION 0.6\nAGGREGATE_FROM_PHI 0\nAGGREGATE_PHI 2.4\nAGGREGATE_DENSITY 600\n";

// One run of the program in a directory of its own. Constructing it does the whole run, so a test
// can hold two side by side and compare what they wrote; status, standard output and standard
// error are in result, and the files are read afterwards with file().
struct AggRun {
  TempDir dir;
  RunResult result;
  // Writes the three inputs before the run starts. The seed and the thread count are the same for
  // each AggRun, so a difference between two of them comes from the configuration, the options or
  // the points. The options are joined to ARGS with no separator, which is why each non-empty
  // option string ends in a space.
  AggRun(const std::string& config, const std::string& options,
      const std::string& points = POINTS) {
    write_file(dir.file("config.txt"), config);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), WIND);
    result = run_vulmar(dir.path, options + ARGS, "VULMAR_SEED=3 OMP_NUM_THREADS=2");
  }
  // The name is relative to the run's directory and may lead into a subdirectory, as in
  // "rep/summary.json".
  std::string file(const char* name) const { return read_file(dir.file(name)); }
};

// Splits at white space. A word that is no number becomes 0 instead of an error, so callers check
// the count of values first and pass rows of numbers, not the "#" header.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string word; in >> word;) v.push_back(strtod(word.c_str(), nullptr));
  return v;
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a NaN of the same bits. On values
// read back from text it holds only if they were printed with enough digits to give the same
// double again.
bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// Runs each mode twice, with and without the four keywords. The other three keywords get values
// unlike those of AGGREGATING, so a use of them at fraction 0 would show in the outputs.
TEST(CliAggregation, FractionZeroChangesOnlyTheEchoes) {
  const std::string keys =
      "AGGREGATE_FRACTION 0\nAGGREGATE_FROM_PHI 3\nAGGREGATE_PHI 1.5\nAGGREGATE_DENSITY 450\n";
  // The same keywords and values as in keys, in the same order, but in the form the program echoes
  // them on standard error.
  const std::string echoes =
      "AGGREGATE_FRACTION = 0\nAGGREGATE_FROM_PHI = 3\nAGGREGATE_PHI = 1.5\n"
      "AGGREGATE_DENSITY = 450\n";
  for (const std::string options : {"", "--forward --classes --grid 520000,545000,1365000,1390000,500 "}) {
    AggRun plain(CONFIG + "SEARCHES 4\n", options);
    AggRun keyed(CONFIG + "SEARCHES 4\n" + keys, options);
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    ASSERT_EQ(keyed.result.status, 0) << keyed.result.err;
    EXPECT_EQ(keyed.result.out, plain.result.out) << options;
    EXPECT_EQ(keyed.file("node_"), plain.file("node_")) << options;
    // The echoes follow the configuration's other echoes, in file order.
    std::string err = plain.result.err;
    // The offset just past the SEARCHES echo, which stands directly below the PART_STEPS one. Both
    // runs set SEARCHES, so that echo is in both texts and the new ones belong right after it.
    size_t after = err.find("PART_STEPS = 4\n") + strlen("PART_STEPS = 4\n") +
                   strlen("SEARCHES = 4\n");
    // insert changes err in place and returns it. err is a copy, so the plain run's own text stays
    // as it was.
    EXPECT_EQ(keyed.result.err, err.insert(after, echoes)) << options;
    // The empty options run the searches, which leave plume2.dat; the forward run with a grid
    // leaves deposit.asc instead.
    if (options.empty()) {
      EXPECT_EQ(keyed.file("plume2.dat"), plain.file("plume2.dat"));
    } else {
      EXPECT_EQ(keyed.file("deposit.asc"), plain.file("deposit.asc"));
    }
  }
}

// The inputs of a run as the readers give them, each point's rows by the straightforward
// computation, and its classes as a sieve would measure them.
struct Straightforward {
  // In the order of the points file, each after deposit_at_point. class_mass holds the classes'
  // own loads first and the aggregates' load in the slot after the last class.
  std::vector<Point> points;
  // Indexed by point, then by class; the aggregates have no entry of their own here.
  std::vector<std::vector<double>> sieved;
  int32_t classes = 0;
};

// Reads the files the run itself was given, so that both sides start from the same parsed numbers.
// The configuration must come first: the points need its part_steps and the wind needs its
// eruption.
Straightforward straightforward(const TempDir& dir) {
  Straightforward r;
  Configuration config;
  // Takes the echoes of the readers and the setups, keeping them out of the test's output. It
  // stays open until the last setup is gone.
  FILE* log = tmpfile();
  EXPECT_EQ(read_config(dir.file("config.txt").c_str(), PLUME_MODELS, log, config), STATUS_OK);
  const Eruption& er = config.eruption;
  PointSet pts;
  WindProfile wind;
  FILE* points = fopen(dir.file("points.txt").c_str(), "r");
  EXPECT_EQ(read_points(points, "points.txt", er.part_steps, log, pts), STATUS_OK);
  FILE* wind_file = fopen(dir.file("wind.txt").c_str(), "r");
  EXPECT_EQ(read_wind(wind_file, er, log, wind), STATUS_OK);
  fclose(points);
  fclose(wind_file);
  DiscardedText reports;
  r.classes = er.part_steps;
  for (int32_t i = 0; i < pts.count; i++) {
    // Built anew for each point, so nothing left over from one point can reach the next.
    ModelSetup s(log);
    EXPECT_EQ(build_setup(s, er, wind.levels, reports), STATUS_OK);
    deposit_at_point(s, er, pts.points[i], wind.levels);
    std::vector<double> by_class((size_t)er.part_steps);
    // Must follow deposit_at_point: this call gets neither the eruption nor the wind, and works
    // from the loads already stored in the point.
    sieved_class_loads(s, pts.points[i], by_class.data());
    r.points.push_back(pts.points[i]);
    r.sieved.push_back(by_class);
  }
  fclose(log);
  return r;
}

// Compares each printed column with the reference computed in this process. The total, the four
// classes and the aggregates must agree bit for bit, so the printed digits have to carry the full
// double.
TEST(CliAggregation, ClassColumnsAreWhatASieveWouldMeasure) {
  AggRun run(CONFIG + AGGREGATING, "--forward --classes ");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> lines = lines_of(run.result.out);
  // The header, three points and the misfit line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "# easting_m northing_m elevation_m observed_kg_m2 computed_kg_m2 class_1 class_2 "
            "class_3 class_4 aggregates");
  Straightforward ref = straightforward(run.dir);
  ASSERT_EQ(ref.points.size(), 3u);
  for (size_t k = 0; k < 3; k++) {
    std::vector<double> v = numbers_of(lines[k + 1]);
    // Columns 0 to 2 are the position, 3 the observed load, 4 the computed total, 5 to 8 the four
    // classes and 9 the aggregates.
    ASSERT_EQ(v.size(), 10u) << lines[k + 1];
    const Point& p = ref.points[k];
    EXPECT_TRUE(same_bits(v[4], p.calculated_mass)) << "point " << k;
    double sum = 0.0;
    for (int32_t c = 0; c < 4; c++) {
      EXPECT_TRUE(same_bits(v[5 + (size_t)c], ref.sieved[k][(size_t)c])) << "point " << k;
      sum += v[5 + (size_t)c];
    }
    // The class columns (the aggregates' share within them) add up to the total; the
    // aggregates' own column is already counted.
    EXPECT_NEAR(sum, v[4], 1e-13 * v[4]) << "point " << k;
    // Slot 4 comes after the four classes 0 to 3 and holds what fell as aggregates.
    EXPECT_TRUE(same_bits(v[9], p.class_mass[4])) << "point " << k;
    EXPECT_GT(v[9], 0.0) << "point " << k;
    // The last two classes start at 0.5 and 2.75 phi, above AGGREGATE_FROM_PHI 0, so they are the
    // ones that give mass to the aggregates. A sieve finds that mass again in its own classes,
    // which makes the columns larger than the loads that fell as single grains.
    EXPECT_GT(v[7] + v[8], p.class_mass[2] + p.class_mass[3]) << "point " << k;  // credited
  }
  EXPECT_EQ(lines[4].rfind("# misfit ", 0), 0u);
}

TEST(CliAggregation, MetresStayTheLastColumnsUnderLonlat) {
  std::string config = CONFIG + AGGREGATING + "LONLAT 1\n";
  size_t vent = config.find("VENT_EASTING 532000\nVENT_NORTHING 1378000\n");
  // replace would throw on npos, so a change of the vent lines in CONFIG has to stop the test
  // here.
  ASSERT_NE(vent, std::string::npos);
  config.replace(vent, strlen("VENT_EASTING 532000\nVENT_NORTHING 1378000\n"),
                 "VENT_EASTING 14.426\nVENT_NORTHING 40.821\n");
  AggRun run(config, "--forward --classes ",
             "14.3712 40.8275 580.6 55.013\n14.3951 40.8452 776.0 78.285\n");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> lines = lines_of(run.result.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "# longitude_deg latitude_deg elevation_m observed_kg_m2 computed_kg_m2 class_1 "
            "class_2 class_3 class_4 aggregates x_m y_m");
  std::vector<double> v = numbers_of(lines[1]);
  // The ten columns of a run in metres, then x_m and y_m at 10 and 11. The class columns keep
  // their places 5 to 8.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_GT(v[10], 100000.0);  // metres of the UTM zone, not degrees
  EXPECT_NEAR(v[5] + v[6] + v[7] + v[8], v[4], 1e-13 * v[4]);
}

TEST(CliAggregation, ReportSummaryNamesTheAggregatesOnlyWhenTheyForm) {
  AggRun on(CONFIG + "SEARCHES 3\n" + AGGREGATING, "--report rep ");
  ASSERT_EQ(on.result.status, 0) << on.result.err;
  nlohmann::json s = nlohmann::json::parse(on.file("rep/summary.json"));
  ASSERT_TRUE(s.contains("aggregation"));
  const nlohmann::json& a = s["aggregation"];
  EXPECT_EQ(a["AGGREGATE_FRACTION"], 0.6);
  EXPECT_EQ(a["AGGREGATE_FROM_PHI"], 0.0);
  EXPECT_EQ(a["AGGREGATE_PHI"], 2.4);
  EXPECT_EQ(a["AGGREGATE_DENSITY"], 600.0);
  // Two of the four classes give 0.6 of their weight: a share above 0, below 0.6.
  double share = a["aggregated_mass_fraction"];
  EXPECT_GT(share, 0.05);
  EXPECT_LT(share, 0.6);

  // The keyword is given, with the value 0: the section depends on whether aggregates form, not on
  // whether the keyword is present.
  AggRun off(CONFIG + "SEARCHES 3\nAGGREGATE_FRACTION 0\n", "--report rep ");
  ASSERT_EQ(off.result.status, 0) << off.result.err;
  EXPECT_FALSE(nlohmann::json::parse(off.file("rep/summary.json")).contains("aggregation"));
}

// summary.json without what may differ from run to run, and the inputs' hashes.
std::string without_timings(const std::string& json) {
  nlohmann::json j = nlohmann::json::parse(json);
  j.erase("wall_time_s");
  j.erase("threads");
  // The two configurations compared differ in their text, so their hashes differ even when the
  // runs agree.
  j.erase("inputs");
  // The parsed object keeps its keys sorted, so the order of keys in the file does not matter to
  // the comparison, while each remaining value does.
  return j.dump(1);
}

// Equal bounds of the fraction search nothing: every output but the echoes is the run's at
// AGGREGATE_FRACTION of that value, byte for byte, the report's and forward mode's too.
TEST(CliAggregation, EqualFractionBoundsRunAsTheFraction) {
  const std::string aggregating = "AGGREGATE_FROM_PHI 0\nAGGREGATE_PHI 2.4\n";
  for (const std::string options : {"--report rep ", "--forward --classes "}) {
    SCOPED_TRACE(options);
    AggRun fixed(CONFIG + "SEARCHES 4\nAGGREGATE_FRACTION 0.35\n" + aggregating, options);
    AggRun bounded(CONFIG + "SEARCHES 4\nMIN_AGGREGATE_FRACTION 0.35\nMAX_AGGREGATE_FRACTION 0.35\n" +
                       aggregating,
                   options);
    ASSERT_EQ(fixed.result.status, 0) << fixed.result.err;
    ASSERT_EQ(bounded.result.status, 0) << bounded.result.err;
    EXPECT_EQ(bounded.result.out, fixed.result.out);
    EXPECT_EQ(bounded.file("node_"), fixed.file("node_"));
    // The third character is 'r' in "--report" and 'f' in "--forward": the forward run stops here,
    // as the files below belong to the searches and their report.
    if (options[2] != 'r') continue;
    EXPECT_EQ(bounded.file("plume2.dat"), fixed.file("plume2.dat"));
    for (const char* name : {"rep/results.csv", "rep/fit.csv", "rep/deposit.asc"})
      EXPECT_EQ(bounded.file(name), fixed.file(name)) << name;
    EXPECT_EQ(without_timings(bounded.file("rep/summary.json")),
              without_timings(fixed.file("rep/summary.json")));
  }
}

// A searched fraction follows the plume height in the result lines, results.csv and summary.json,
// each search's its own; the report's best map is the one at the best's fraction; and the hazard
// draws each run's fraction within the bounds, in samples.csv.
TEST(CliAggregation, SearchedFractionFollowsThePlumeHeight) {
  const std::string bounds = "MIN_AGGREGATE_FRACTION 0.1\nMAX_AGGREGATE_FRACTION 0.9\n"
                             "AGGREGATE_FROM_PHI 0\nRANDOM_START 1\nWIND_FOLLOWS_PLUME 1\n";
  AggRun run(CONFIG + "SEARCHES 6\n" + bounds, "--report rep ");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<std::string> lines = lines_of(run.result.out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "# eruption_mass, alpha, median phi, max plume height, aggregate fraction, rmse");
  const std::vector<std::string> rows = lines_of(run.file("rep/results.csv"));
  EXPECT_EQ(rows[0], "search,seed,eruption_mass_kg,alpha,median_phi,plume_height_m,"
                     "aggregate_fraction,misfit");
  // Both lists have a header at 0, so index k is the same search in each.
  for (size_t k = 1; k < lines.size(); k++) {
    const std::vector<double> v = numbers_of(lines[k]);
    ASSERT_EQ(v.size(), 6u) << lines[k];
    // Both bounds are allowed, since a search may end on either of them.
    EXPECT_TRUE(v[4] >= 0.1 && v[4] <= 0.9) << lines[k];
    // The fraction is field 6 in the CSV, where search and seed come first, but field 4 in the
    // result line.
    const double csv = strtod(split(rows[k], ',').at(6).c_str(), nullptr);
    // The tolerance is half a unit of the sixth decimal, the rounding of the shorter number:
    // 0.1234567 against 0.123457 differs by 3e-7 and passes.
    EXPECT_NEAR(csv, v[4], 5e-7) << rows[k];
  }
  const nlohmann::json s = nlohmann::json::parse(run.file("rep/summary.json"));
  EXPECT_EQ(s["search"]["min_aggregate_fraction"], 0.1);
  EXPECT_EQ(s["search"]["max_aggregate_fraction"], 0.9);
  const double best = s["best"]["aggregate_fraction"];
  EXPECT_EQ(s["aggregation"]["AGGREGATE_FRACTION"], 0.1);  // the least: where the searches start
  EXPECT_TRUE(s["spread"]["all"].contains("aggregate_fraction"));
  // The best map, as forward mode lays it at the best's five parameters.
  const int search = s["best"]["search"];
  // The search number counts from 0 and row 0 is the header, so search 0 is rows[1].
  const std::vector<std::string> f = split(rows[(size_t)search + 1], ',');
  // The parameters are passed on as the CSV's own text, without a conversion in between.
  // WIND_FOLLOWS_PLUME has to be repeated, or the forward run would use other wind settings than
  // the searches.
  AggRun forward(CONFIG + "AGGREGATE_FROM_PHI 0\nWIND_FOLLOWS_PLUME 1\nERUPTION_MASS " + f[2] +
                     "\nALPHA " + f[3] +
                     "\nMEDIAN_GRAINSIZE " + f[4] + "\nPLUME_HEIGHT " + f[5] +
                     "\nAGGREGATE_FRACTION " + f[6] + "\n",
                 "--forward ");
  ASSERT_EQ(forward.result.status, 0) << forward.result.err;
  // Checks that the CSV's text gives back the very double in summary.json; without that, the
  // comparison of loads below would be between different fractions.
  EXPECT_EQ(strtod(f[6].c_str(), nullptr), best);
  const std::vector<std::string> fit = lines_of(run.file("rep/fit.csv"));
  const std::vector<std::string> at_points = lines_of(forward.result.out);
  for (size_t i = 1; i <= 3; i++)
    EXPECT_EQ(split(fit[i], ',').at(4), split(at_points[i], ' ').at(4)) << fit[i];

  AggRun hazard(CONFIG + bounds + "HAZARD_RUNS 50\n", "--hazard hz ");
  ASSERT_EQ(hazard.result.status, 0) << hazard.result.err;
  const std::vector<std::string> samples = lines_of(hazard.file("hz/samples.csv"));
  EXPECT_EQ(samples[0], "run,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction,"
                        "wind_time");
  // The header and one row for each of the 50 runs.
  ASSERT_EQ(samples.size(), 51u);
  for (size_t k = 1; k < samples.size(); k++) {
    const double v = strtod(split(samples[k], ',').at(5).c_str(), nullptr);
    // Unlike a search's result, a draw never reaches the upper bound: the range is half open.
    EXPECT_TRUE(v >= 0.1 && v < 0.9) << samples[k];
  }
  const nlohmann::json h = nlohmann::json::parse(hazard.file("hz/summary.json"));
  EXPECT_EQ(h["sampling"]["max_aggregate_fraction"], 0.9);
  EXPECT_TRUE(h.contains("aggregation"));
}

// One refused configuration. The message is compared as the start of the last line on standard
// error, so a row may leave out the end of a long line, as the last row does.
struct Refusal {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* lines;  // added to the configuration
  const char* message;
};

const Refusal REFUSALS[] = {
    {"fraction_below_0", "AGGREGATE_FRACTION -0.1\n",
     "Configuration refused: AGGREGATE_FRACTION = -0.1, must be from 0 to 1.\n"},
    {"fraction_above_1", "AGGREGATE_FRACTION 1.5\n",
     "Configuration refused: AGGREGATE_FRACTION = 1.5, must be from 0 to 1.\n"},
    {"fraction_nan", "AGGREGATE_FRACTION nan\n",
     "Configuration refused: AGGREGATE_FRACTION = nan, must be from 0 to 1.\n"},
    {"from_phi_infinite", "AGGREGATE_FROM_PHI inf\n",
     "Configuration refused: AGGREGATE_FROM_PHI = inf, must be a finite number.\n"},
    {"phi_nan", "AGGREGATE_PHI nan\n",
     "Configuration refused: AGGREGATE_PHI = nan, must be a finite number.\n"},
    {"density_zero", "AGGREGATE_DENSITY 0\n",
     "Configuration refused: AGGREGATE_DENSITY = 0, must be a finite number above 0.\n"},
    {"density_negative", "AGGREGATE_DENSITY -600\n",
     "Configuration refused: AGGREGATE_DENSITY = -600, must be a finite number above 0.\n"},
    {"density_infinite", "AGGREGATE_DENSITY inf\n",
     "Configuration refused: AGGREGATE_DENSITY = inf, must be a finite number above 0.\n"},
    // In that order, after the other checks.
    {"fraction_before_density", "AGGREGATE_DENSITY 0\nAGGREGATE_FRACTION 2\n",
     "Configuration refused: AGGREGATE_FRACTION = 2, must be from 0 to 1.\n"},
    {"from_phi_before_phi", "AGGREGATE_PHI inf\nAGGREGATE_FROM_PHI -inf\n",
     "Configuration refused: AGGREGATE_FROM_PHI = -inf, must be a finite number.\n"},
    {"other_checks_first", "AGGREGATE_FRACTION 2\nCOL_STEPS 0\n",
     "Configuration refused: COL_STEPS = 0, must be at least 1.\n"},
    // The fraction's bounds: both or neither, not with the fraction, each from 0 to 1, in
    // order; after the aggregates' own checks, before CLASS_WEIGHT's; the aggregates then
    // formed at the greatest bound must fall.
    {"least_bound_alone", "MIN_AGGREGATE_FRACTION 0.2\n",
     "Configuration refused: MIN_AGGREGATE_FRACTION = 0.2, must come with MAX_AGGREGATE_FRACTION.\n"},
    {"greatest_bound_alone", "MAX_AGGREGATE_FRACTION 0.7\n",
     "Configuration refused: MAX_AGGREGATE_FRACTION = 0.7, must come with MIN_AGGREGATE_FRACTION.\n"},
    {"bounds_with_the_fraction", "MIN_AGGREGATE_FRACTION 0.2\nAGGREGATE_FRACTION 0.3\nMAX_AGGREGATE_FRACTION 0.7\n",
     "Configuration refused: AGGREGATE_FRACTION = 0.3, must not be given with MIN_AGGREGATE_FRACTION "
     "and MAX_AGGREGATE_FRACTION, which search the fraction.\n"},
    {"least_bound_above_1", "MIN_AGGREGATE_FRACTION 1.5\nMAX_AGGREGATE_FRACTION 1\n",
     "Configuration refused: MIN_AGGREGATE_FRACTION = 1.5, must be from 0 to 1.\n"},
    {"greatest_bound_nan", "MIN_AGGREGATE_FRACTION 0\nMAX_AGGREGATE_FRACTION nan\n",
     "Configuration refused: MAX_AGGREGATE_FRACTION = nan, must be from 0 to 1.\n"},
    {"bounds_crossed", "MIN_AGGREGATE_FRACTION 0.8\nMAX_AGGREGATE_FRACTION 0.25\n",
     "Configuration refused: MIN_AGGREGATE_FRACTION = 0.8, must not be above MAX_AGGREGATE_FRACTION = 0.25.\n"},
    {"aggregates_checked_first", "MIN_AGGREGATE_FRACTION 0.2\nAGGREGATE_DENSITY 0\n",
     "Configuration refused: AGGREGATE_DENSITY = 0, must be a finite number above 0.\n"},
    {"bounds_before_class_weight", "CLASS_WEIGHT -1\nMAX_AGGREGATE_FRACTION 0.7\n",
     "Configuration refused: MAX_AGGREGATE_FRACTION = 0.7, must come with MIN_AGGREGATE_FRACTION.\n"},
    {"searched_aggregates_must_fall", "AGGREGATE_PHI 400\nMIN_AGGREGATE_FRACTION 0\nMAX_AGGREGATE_FRACTION 0.5\n",
     "Configuration refused: AGGREGATE_PHI = 400, must give the aggregates (phi 400) grains that fall"},
};

class CliAggregationRefusal : public ::testing::TestWithParam<Refusal> {};

// Tries each row in search mode and in forward mode, which must refuse it with the same words.
TEST_P(CliAggregationRefusal, OneLineBeforeThePointsAreOpened) {
  const Refusal& c = GetParam();
  for (const char* options : {"", "--forward "}) {
    TempDir dir;
    write_file(dir.file("config.txt"), CONFIG + c.lines);
    // No points or wind file: the refusal comes before either is opened.
    RunResult r = run_vulmar(dir.path, std::string(options) + ARGS);
    EXPECT_EQ(r.status, 1) << options;
    // Guards back() below, which is undefined on an empty list of lines.
    ASSERT_FALSE(r.err.empty()) << options;
    // The echoes may come before the refusal, so the last line alone is compared. The newline is
    // put back because the messages in the table include it.
    const std::string last = lines_of(r.err).back() + "\n";
    ASSERT_EQ(last.rfind(c.message, 0), 0u) << options << r.err;
    EXPECT_EQ(r.out, "") << options;
    // The log file exists even after a refusal, and holds its opening text and nothing more.
    EXPECT_EQ(read_file(dir.file("node_")), LOG_MODEL) << options;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, CliAggregationRefusal, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
