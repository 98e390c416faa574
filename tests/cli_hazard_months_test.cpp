// The hazard month by month (--by-month) run as a user runs it: the year's products the same
// bytes as without it; each month's the same at 1 and 8 threads and equal to a --samples hazard
// of that month's rows of samples.csv (counts exactly, the mean within rounding); a month with no
// run writes nothing and is named in the summary.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "reanalysis_fixtures.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

const std::string GRID = "527000,537000,1373000,1383000,1000";  // 11 x 11 nodes
const char* const MAPS[] = {"exceedance_0.5.asc", "exceedance_5.asc", "exceedance_50.asc",
                            "quantile_10.asc", "quantile_50.asc", "quantile_90.asc"};

// The scenario over a reanalysis round its vent (in UTM 33N) with a step on 2024-05-01T00:00 and
// one on 2024-06-01T00:00: the runs' winds in May and June.
struct MonthsHazard {
  TempDir dir;
  explicit MonthsHazard(const std::string& extra_config = "HAZARD_RUNS 90\n") {
    write_file(dir.file("config.txt"), CONFIG + "PROJECTION EPSG:32633\n" + extra_config);
    write_file(dir.file("points.txt"), POINTS);
    TinyFile tiny;
    tiny.lats = {12.0, 13.0};
    tiny.lons = {15.0, 16.0};
    tiny.time_values = "0, 744";
    EXPECT_TRUE(make_netcdf(dir, tiny_cdl(tiny), "wind.nc", false));
  }
  RunResult hazard(const std::string& out, const std::string& options,
                   const std::string& env = "VULMAR_SEED=5") {
    return run_vulmar(dir.path, "--hazard " + out + " --grid " + GRID +
                                    " --thresholds 0.5,5,50 " + options +
                                    " config.txt points.txt wind.nc", env);
  }
  std::string product(const std::string& out, const std::string& name) {
    return read_file(dir.file(out + "/" + name));
  }
};

TEST(CliHazardByMonth, EachMonthIsTheHazardOfItsRuns) {
  MonthsHazard h;
  ASSERT_EQ(h.hazard("year", "").status, 0);
  for (const char* threads : {"1", "8"}) {
    // On 8 threads the maps in a second format too: each month's in it as the year's are.
    const std::string formats = threads[0] == '8' ? " --grid-format asc,tif" : "";
    RunResult r = h.hazard(std::string("t") + threads, "--by-month" + formats,
                           std::string("VULMAR_SEED=5 OMP_NUM_THREADS=") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const nlohmann::json products = nlohmann::json::parse(h.product("t8", "summary.json"))["products"];
  for (const char* name : {"exceedance_5.tif", "month_05/exceedance_5.tif", "month_06/mean.tif"}) {
    EXPECT_NE(std::find(products.begin(), products.end(), name), products.end()) << name;
    EXPECT_TRUE(file_exists(h.dir.file(std::string("t8/") + name))) << name;
  }
  std::vector<std::string> names(std::begin(MAPS), std::end(MAPS));
  names.push_back("mean.asc");
  names.push_back("hazard_curves.csv");
  // The year's products are those of the same runs without --by-month.
  for (const std::string& name : names)
    EXPECT_EQ(h.product("t1", name), h.product("year", name)) << name;
  EXPECT_EQ(h.product("t1", "samples.csv"), h.product("year", "samples.csv"));

  nlohmann::json by_month = nlohmann::json::parse(h.product("t1", "summary.json"))["by_month"];
  ASSERT_EQ(by_month["months"].size(), 2u) << by_month;
  EXPECT_EQ(by_month["months_without_runs"],
            nlohmann::json::parse("[1, 2, 3, 4, 7, 8, 9, 10, 11, 12]"));
  EXPECT_FALSE(file_exists(h.dir.file("t1/month_07")));
  EXPECT_NE(read_file(h.dir.file("node_")).find("HAZARD_MONTHS: the products of months 5,6 in "
                                                "month_MM/; no run's wind in 1,2,3,4,7,8,9,10,11,12"),
            std::string::npos);

  // Each month's rows of samples.csv, run as a samples file.
  const std::vector<std::string> rows = lines_of(h.product("t1", "samples.csv"));
  int64_t counted = 0;
  for (const auto& month : by_month["months"]) {
    const std::string dir = month["dir"], prefix = dir == "month_05" ? "2024-05" : "2024-06";
    SCOPED_TRACE(dir);
    std::string mine = rows[0] + "\n";
    int64_t runs = 0;
    for (size_t k = 1; k < rows.size(); k++)
      if (split(rows[k], ',')[5].rfind(prefix, 0) == 0) {
        mine += rows[k] + "\n";
        runs++;
      }
    EXPECT_EQ(month["runs"], runs);
    counted += runs;
    write_file(h.dir.file(dir + ".csv"), mine);
    ASSERT_EQ(h.hazard("of_" + dir, "--samples " + dir + ".csv").status, 0);
    for (const std::string& name : names) {
      const std::string m = h.product("t1", dir + "/" + name);
      EXPECT_FALSE(m.empty()) << name;
      EXPECT_EQ(h.product("t8", dir + "/" + name), m) << name;
      if (name != "mean.asc") {
        EXPECT_EQ(m, h.product("of_" + dir, name)) << name;
      }
    }
    // The mean adds the month's runs in the blocks of 64 of all the runs: within rounding of the
    // samples' hazard, which adds them in blocks of their own.
    const std::vector<double> mean = grid_values(h.product("t1", dir + "/mean.asc"));
    const std::vector<double> alone = grid_values(h.product("of_" + dir, "mean.asc"));
    ASSERT_EQ(mean.size(), alone.size());
    double largest = 0;
    for (size_t n = 0; n < mean.size(); n++) {
      EXPECT_NEAR(mean[n], alone[n], 1e-12 * std::fabs(alone[n]) + 1e-300) << n;
      largest = std::max(largest, mean[n]);
    }
    EXPECT_GT(largest, 0.0);
  }
  EXPECT_EQ(counted, 90);

  // The hazard's page shows each month's curves at the points.
  const std::string cmd = "cd '" + h.dir.path + "' && MPLBACKEND=Agg /usr/bin/python3 '" +
                          VULMAR_TEST_DATA "/../scripts/hazard_pictures.py' t1 > said.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(h.dir.file("said.txt"));
  EXPECT_TRUE(file_exists(h.dir.file("t1/monthly_curves.png")));
  const std::string page = h.product("t1", "hazard.html");
  EXPECT_NE(page.find("<img src=\"monthly_curves.png\""), std::string::npos);
  EXPECT_NE(page.find("May " + std::to_string((int64_t)by_month["months"][0]["runs"]) + ", Jun "),
            std::string::npos)
      << page;
}

// WIND_MONTHS draws the runs' winds among the steps of its months only; by month, the months it
// lists are those a month without a run is named among (a month listed with no step in the
// file is refused).
TEST(CliHazardByMonth, WindMonthsDrawOnlyTheirSteps) {
  MonthsHazard h("HAZARD_RUNS 20\nWIND_MONTHS 6\n");
  RunResult r = h.hazard("out", "--by-month");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(h.product("out", "samples.csv"));
  ASSERT_EQ(rows.size(), 21u);
  for (size_t k = 1; k < rows.size(); k++)
    EXPECT_EQ(split(rows[k], ',')[5], "2024-06-01T00:00:00Z") << k;
  nlohmann::json summary = nlohmann::json::parse(h.product("out", "summary.json"));
  EXPECT_EQ(summary["wind"]["WIND_MONTHS"], "6");
  EXPECT_EQ(summary["wind_source"]["steps"], 1);
  EXPECT_EQ(summary["by_month"]["months"],
            nlohmann::json::parse(R"([{"month": 6, "runs": 20, "dir": "month_06"}])"));
  EXPECT_EQ(summary["by_month"]["months_without_runs"], nlohmann::json::array());
  EXPECT_EQ(h.product("out", "month_06/hazard_curves.csv"), h.product("out", "hazard_curves.csv"));
}

// DIR holds one run's products: an earlier run's months that this one writes nothing in are
// taken away as its products are published (a file of another name stays, and keeps its
// month_MM/), and the page draws the months summary.json gives, not every month_MM/ it finds.
TEST(CliHazardByMonth, AnEarlierRunsMonthsGoWhenThisRunIsPublished) {
  MonthsHazard h("HAZARD_RUNS 20\n");
  auto names_in = [&h](const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(h.dir.file(dir)))
      names.insert(entry.path().filename().string());
    return names;
  };
  ASSERT_EQ(h.hazard("out", "--by-month --grid-format asc,tif").status, 0);  // May and June
  write_file(h.dir.file("out/month_05/notes.txt"), "May's soundings\n");
  write_file(h.dir.file("config.txt"),
             CONFIG + "PROJECTION EPSG:32633\nHAZARD_RUNS 20\nWIND_MONTHS 6\n");
  RunResult r = h.hazard("out", "--by-month");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names_in("out/month_05"), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(h.product("out", "month_06/hazard_curves.csv"), h.product("out", "hazard_curves.csv"));
  r = h.hazard("out", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(h.dir.file("out/month_06")));
  EXPECT_EQ(names_in("out/month_05"), std::set<std::string>{"notes.txt"});

  // A month's curves that summary.json does not give.
  write_file(h.dir.file("out/month_05/hazard_curves.csv"), h.product("out", "hazard_curves.csv"));
  const std::string cmd = "cd '" + h.dir.path + "' && MPLBACKEND=Agg /usr/bin/python3 '" +
                          VULMAR_TEST_DATA "/../scripts/hazard_pictures.py' out > said.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(h.dir.file("said.txt"));
  EXPECT_FALSE(file_exists(h.dir.file("out/monthly_curves.png")));
  EXPECT_EQ(h.product("out", "hazard.html").find("monthly_curves"), std::string::npos);
}

TEST(CliHazardByMonth, RefusedBeforeAnyRun) {
  const struct {
    const char* name;
    std::string args, message;
    bool text_wind = false;
  } cases[] = {
      {"without_hazard", "--by-month", "vulmar: option '--by-month' needs --hazard."},
      {"with_forward", "--forward --by-month", "vulmar: option '--by-month' needs --hazard."},
      {"takes_no_value", "--hazard out --by-month=1", "vulmar: option '--by-month' takes no value."},
      {"text_wind", "--hazard out --by-month",
       "vulmar: --by-month groups the runs by the month of their wind, and the wind "
       "file=[wind.txt] is a text profile, with no times: give a reanalysis wind (a netCDF or "
       "GRIB file, or a directory of them).",
       true},
      // 1501 x 1501 nodes: the year's accumulators take 1.56 GiB, with May's and June's 4.68.
      {"accumulators_with_months_past_4_gib", "--hazard out --by-month --grid 0,1500,0,1500,1",
       "vulmar: the hazard grid of 1501 x 1501 nodes and its histograms, for the year and 2 "
       "months, would take 4.68 GiB, more than 4 GiB: give a coarser --grid or fewer months. "
       "Exiting."},
  };
  for (const auto& c : cases) {
    MonthsHazard h;
    write_file(h.dir.file("wind.txt"), WIND);
    RunResult r = run_vulmar(h.dir.path, c.args + " --thresholds 0.5,5,50 config.txt points.txt " +
                                             (c.text_wind ? "wind.txt" : "wind.nc"),
                             "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(lines_of(r.err).back(), c.message) << c.name << ": " << r.err;
    EXPECT_FALSE(file_exists(h.dir.file("out"))) << c.name;
  }
}

}  // namespace
