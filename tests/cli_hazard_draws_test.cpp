// The hazard's draws run as a user runs them: masses from the plume heights of a list and drawn
// durations, normals truncated to the box, the same bytes at 1 and 8 threads and again from
// their samples.csv; the aggregated fraction drawn from a normal and a list; and the draws'
// refusals before any run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "reanalysis_fixtures.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

const std::string GRID = "527000,537000,1373000,1383000,1000";  // 11 x 11 nodes
const char* const PRODUCTS[] = {"exceedance_0.5.asc", "exceedance_5.asc", "exceedance_50.asc",
                                "quantile_10.asc",    "quantile_50.asc",  "quantile_90.asc",
                                "mean.asc",           "hazard_curves.csv", "samples.csv"};

// Heights from a list of three, alpha and the median each a normal in the box, the mass from the
// height and a duration drawn log-uniformly from 10 minutes to 6 hours.
const std::string DRAWS =
    "HAZARD_RUNS 150\n"
    "HAZARD_MASS_FROM_HEIGHT 1\n"
    "MIN_DURATION 600\n"
    "MAX_DURATION 21600\n"
    "HAZARD_DRAW_PLUME_HEIGHT list\n"
    "LIST_PLUME_HEIGHT heights.txt\n"
    "HAZARD_DRAW_ALPHA normal\n"
    "MEAN_ALPHA 3\n"
    "SD_ALPHA 0.4\n"
    "HAZARD_DRAW_MEDIAN_PHI normal\n"
    "MEAN_MEDIAN_PHI 0\n"
    "SD_MEDIAN_PHI 2\n";

struct DrawsDir {
  TempDir dir;
  explicit DrawsDir(const std::string& extra) {
    write_file(dir.file("config.txt"), CONFIG + extra);
    write_file(dir.file("points.txt"), POINTS);
    write_file(dir.file("wind.txt"), WIND);
    write_file(dir.file("heights.txt"), "plume_height_m\n6000\n7500\n9000\n");
  }
  RunResult hazard(const std::string& out, const std::string& options, const std::string& env) {
    return run_vulmar(dir.path, "--hazard " + out + " --grid " + GRID +
                                    " --thresholds 0.5,5,50 " + options +
                                    " config.txt points.txt wind.txt", env);
  }
  std::string product(const std::string& out, const std::string& name) {
    return read_file(dir.file(out + "/" + name));
  }
};

TEST(CliHazardDraws, EruptionsAsDrawnTheSameBytesAnywhereAndFromTheirSamples) {
  DrawsDir h(DRAWS);
  for (const char* threads : {"1", "8"}) {
    RunResult r = h.hazard(std::string("t") + threads, "",
                           std::string("VULMAR_SEED=4 OMP_NUM_THREADS=") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* name : PRODUCTS) {
    EXPECT_FALSE(h.product("t1", name).empty()) << name;
    EXPECT_EQ(h.product("t8", name), h.product("t1", name)) << name;
  }
  // Each run's mass from its height and duration: 2500 x ((H - 750) / 2000)^(1 / 0.241) x d.
  const std::vector<std::string> rows = lines_of(h.product("t1", "samples.csv"));
  ASSERT_EQ(rows[0], "run,eruption_mass_kg,alpha,median_phi,plume_height_m,wind_time,duration_s");
  ASSERT_EQ(rows.size(), 151u);
  int64_t outside = 0, at_height[3] = {};
  for (size_t k = 1; k < rows.size(); k++) {
    const std::vector<std::string> f = split(rows[k], ',');
    ASSERT_EQ(f.size(), 7u) << rows[k];
    const double mass = std::stod(f[1]), alpha = std::stod(f[2]), median = std::stod(f[3]),
                 height = std::stod(f[4]), duration = std::stod(f[6]);
    const double by_hand = 2500.0 * std::pow((height - 750.0) / 2000.0, 1.0 / 0.241) * duration;
    EXPECT_NEAR(mass / by_hand, 1.0, 1e-14) << rows[k];
    EXPECT_TRUE(duration >= 600 && duration <= 21600) << rows[k];
    EXPECT_TRUE(alpha >= 2 && alpha <= 5 && median >= -1 && median <= 1) << rows[k];
    ASSERT_TRUE(height == 6000 || height == 7500 || height == 9000) << rows[k];
    at_height[height == 6000 ? 0 : height == 7500 ? 1 : 2]++;
    outside += mass < 1e10 || mass > 1e11 ? 1 : 0;
  }
  for (int64_t n : at_height) EXPECT_GT(n, 30);
  nlohmann::json summary = nlohmann::json::parse(h.product("t1", "summary.json"));
  EXPECT_EQ(summary["sampling"]["runs_with_mass_outside_box"], outside);
  EXPECT_GT(outside, 0);  // the box binds nothing: 6 hours of a 9 km plume is 2.9e11 kg
  EXPECT_EQ(summary["sampling"]["HAZARD_DRAW_ALPHA"], "normal");
  EXPECT_EQ(summary["sampling"]["MIN_DURATION"], 600.0);
  EXPECT_EQ(summary["inputs"]["LIST_PLUME_HEIGHT"]["path"], "heights.txt");
  const std::string log = read_file(h.dir.file("node_"));
  EXPECT_NE(log.find("HAZARD_DRAW: plume height from the 3 values of LIST_PLUME_HEIGHT "
                     "file=[heights.txt], each as likely\n"),
            std::string::npos)
      << log;

  // The runs read back with their durations: the same products, samples.csv included.
  RunResult again = h.hazard("again", "--samples t1/samples.csv", "OMP_NUM_THREADS=3");
  ASSERT_EQ(again.status, 0) << again.err;
  for (const char* name : PRODUCTS)
    EXPECT_EQ(h.product("again", name), h.product("t1", name)) << name;
}

// A searched aggregated fraction drawn as its key says: a normal kept inside its bounds (beside
// the mass from the height and a duration: samples.csv has both columns, and reads back to the
// same products), and a list, each run one of its values.
TEST(CliHazardDraws, AggregatedFractionAsItsKeySays) {
  const std::string BOUNDS = "HAZARD_RUNS 120\nMIN_AGGREGATE_FRACTION 0.1\nMAX_AGGREGATE_FRACTION 0.7\n";
  const struct {
    const char* name;
    std::string config_extra, header, log;
    std::vector<double> list;  // the values a list draws; empty: a normal of 0.2 and sd 0.05
  } cases[] = {
      {"normal_with_the_mass_from_the_height",
       BOUNDS + "HAZARD_DRAW_AGGREGATE_FRACTION normal\nMEAN_AGGREGATE_FRACTION 0.2\n"
                "SD_AGGREGATE_FRACTION 0.05\nHAZARD_MASS_FROM_HEIGHT 1\nMIN_DURATION 600\n"
                "MAX_DURATION 7200\n",
       "run,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction,wind_time,duration_s",
       "HAZARD_DRAW: aggregated fraction normal, mean 0.2 and sd 0.05, drawn again until from 0.1 "
       "to 0.7 (97.72 % of it)\n",
       {}},
      {"list",
       BOUNDS + "HAZARD_DRAW_AGGREGATE_FRACTION list\nLIST_AGGREGATE_FRACTION fractions.txt\n",
       "run,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction,wind_time",
       "HAZARD_DRAW: aggregated fraction from the 2 values of LIST_AGGREGATE_FRACTION "
       "file=[fractions.txt], each as likely\n",
       {0.25, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawsDir h(c.config_extra);
    write_file(h.dir.file("fractions.txt"), "0.25\n0.5\n");
    RunResult r = h.hazard("out", "", "VULMAR_SEED=6 OMP_NUM_THREADS=2");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = read_file(h.dir.file("node_"));
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    const std::vector<std::string> rows = lines_of(h.product("out", "samples.csv"));
    ASSERT_EQ(rows[0], c.header);
    ASSERT_EQ(rows.size(), 121u);
    int seen[2] = {};
    for (size_t k = 1; k < rows.size(); k++) {
      const double f = std::stod(split(rows[k], ',').at(5));
      if (c.list.empty()) {
        // 0.45 is 5 sds above the mean: a uniform draw would pass it in 4 runs of 10.
        EXPECT_TRUE(f >= 0.1 && f <= 0.45) << rows[k];
      } else {
        ASSERT_TRUE(f == c.list[0] || f == c.list[1]) << rows[k];
        seen[f == c.list[0] ? 0 : 1]++;
      }
    }
    if (!c.list.empty()) {
      EXPECT_TRUE(seen[0] > 30 && seen[1] > 30) << seen[0] << " " << seen[1];
    }
    RunResult again = h.hazard("again", "--samples out/samples.csv", "OMP_NUM_THREADS=3");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* name : PRODUCTS)
      EXPECT_EQ(h.product("again", name), h.product("out", name)) << name;
  }
}

TEST(CliHazardDraws, RefusedBeforeAnyRun) {
  // A reanalysis round the scenario's vent in UTM 33N with a step in May and one in June.
  TinyFile may_and_june;
  may_and_june.lats = {12.0, 13.0};
  may_and_june.lons = {15.0, 16.0};
  may_and_june.time_values = "0, 744";
  const std::string UTM = "PROJECTION EPSG:32633\n";
  const std::string LIST = "HAZARD_DRAW_PLUME_HEIGHT list\nLIST_PLUME_HEIGHT ";
  const std::string FRACTION_LIST =
      "HAZARD_DRAW_AGGREGATE_FRACTION list\nLIST_AGGREGATE_FRACTION fractions.txt\n";
  const struct {
    const char* name;
    std::string config_extra, args, message;  // `message`: the whole line, or its beginning
    bool netcdf = false;
  } cases[] = {
      {"distribution_in_the_inversion", "HAZARD_DRAW_ALPHA gaussian\n", "",
       "Configuration refused: HAZARD_DRAW_ALPHA = gaussian, must be uniform, normal or list."},
      {"distribution_in_the_hazard", "HAZARD_DRAW_MEDIAN_PHI log_uniform\n", "--hazard out",
       "Configuration refused: HAZARD_DRAW_MEDIAN_PHI = log_uniform, must be uniform, normal or "
       "list."},
      {"list_missing", LIST + "none.txt\n", "--hazard out",
       "Cannot open LIST_PLUME_HEIGHT file=[none.txt]:[No such file or directory]. Exiting."},
      {"list_empty", LIST + "empty.txt\n", "--hazard out",
       "LIST_PLUME_HEIGHT file=[empty.txt] holds no values. Exiting."},
      {"list_outside_the_box", LIST + "high.txt\n", "--hazard out",
       "LIST_PLUME_HEIGHT file=[high.txt] line 3: plume height '12000' is not from "
       "MIN_PLUME_HEIGHT = 5000 to MAX_PLUME_HEIGHT = 10000. Exiting."},
      {"normal_outside_the_box",
       "HAZARD_DRAW_PLUME_HEIGHT normal\nMEAN_PLUME_HEIGHT 30000\nSD_PLUME_HEIGHT 1000\n",
       "--hazard out",
       "Configuration refused: HAZARD_DRAW_PLUME_HEIGHT = normal, of MEAN_PLUME_HEIGHT = 30000 and "
       "SD_PLUME_HEIGHT = 1000, must leave at least 0.01 % of its draws from MIN_PLUME_HEIGHT = "
       "5000 to MAX_PLUME_HEIGHT = 10000 (it leaves "},
      // The aggregated fraction: no log_uniform, a list's values from 0 to 1 and inside its
      // bounds.
      {"fraction_log_uniform_in_the_inversion", "HAZARD_DRAW_AGGREGATE_FRACTION log_uniform\n", "",
       "Configuration refused: HAZARD_DRAW_AGGREGATE_FRACTION = log_uniform, must be uniform, "
       "normal or list."},
      {"fraction_list_above_1", FRACTION_LIST + "MIN_AGGREGATE_FRACTION 0\nMAX_AGGREGATE_FRACTION 1\n",
       "--hazard out",
       "LIST_AGGREGATE_FRACTION file=[fractions.txt] line 3: aggregated fraction '1.5' is not a "
       "number from 0 to 1. Exiting."},
      {"fraction_list_outside_the_box",
       FRACTION_LIST + "MIN_AGGREGATE_FRACTION 0.4\nMAX_AGGREGATE_FRACTION 0.7\n", "--hazard out",
       "LIST_AGGREGATE_FRACTION file=[fractions.txt] line 2: aggregated fraction '0.3' is not from "
       "MIN_AGGREGATE_FRACTION = 0.4 to MAX_AGGREGATE_FRACTION = 0.7. Exiting."},
      {"samples_duration", "HAZARD_MASS_FROM_HEIGHT 1\nMIN_DURATION 60\nMAX_DURATION 600\n",
       "--hazard out --samples durations.csv",
       "Samples file=[durations.csv] line 2: duration_s '-1' is not a finite number above 0. "
       "Exiting."},
      {"months_with_a_text_wind", "WIND_MONTHS 6,7,8\n", "--hazard out",
       "Configuration refused: WIND_MONTHS = 6,7,8 draws the runs' winds among the steps of a "
       "reanalysis in those months, and the wind file=[wind.txt] is a text profile, with no "
       "times."},
      {"month_without_a_step", UTM + "WIND_MONTHS 5,7\n", "--hazard out",
       "Configuration refused: WIND_MONTHS = 5,7: no step of the wind from WIND_START to WIND_END "
       "lies in month 7.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawsDir h(c.config_extra);
    if (c.netcdf) {
      ASSERT_TRUE(make_netcdf(h.dir, tiny_cdl(may_and_june), "wind.txt", false));
    }
    write_file(h.dir.file("empty.txt"), "plume_height_m\n\n");
    write_file(h.dir.file("high.txt"), "8000\n9000\n12000\n");
    write_file(h.dir.file("fractions.txt"), "aggregate_fraction\n0.3\n1.5\n");
    write_file(h.dir.file("durations.csv"),
               "eruption_mass_kg,alpha,median_phi,plume_height_m,duration_s\n1e10,3,0,7000,-1\n");
    RunResult r = run_vulmar(h.dir.path, c.args + " config.txt points.txt wind.txt",
                             "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1);
    const std::string last = lines_of(r.err).back();
    EXPECT_EQ(last.substr(0, c.message.size()), c.message) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_FALSE(file_exists(h.dir.file("out")));
  }
}

}  // namespace
