// vulmar-mpi --hazard under mpirun with 1, 2 and 3 ranks: every product byte for byte what
// vulmar --hazard writes (the summary's timings, thread and rank counts apart), the refusals as
// vulmar ends them, and a rank that cannot allocate its accumulators ending the run with status 1
// and no product.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "reanalysis_fixtures.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

const char* const PRODUCTS[] = {"exceedance_1.asc", "exceedance_10.asc", "exceedance_100.asc",
                                "exceedance_1000.asc", "quantile_10.asc", "quantile_50.asc",
                                "quantile_90.asc", "mean.asc", "hazard_curves.csv", "samples.csv"};
const std::string GRID = "--grid 527000,537000,1373000,1383000,500";

struct Ran {
  int status;
  std::string err;
};

// What the program wrote on standard error, without the notices mpirun adds after it (blocks
// framed by lines of dashes, which the program never writes).
std::string without_launcher_notices(const std::string& err) {
  const std::string dashes = "--------------------------------------------------------------------------\n";
  if (err.rfind(dashes, 0) == 0) return "";
  size_t at = err.find("\n" + dashes);
  return at == std::string::npos ? err : err.substr(0, at + 1);
}

// Runs vulmar (ranks 0) or vulmar-mpi under mpirun in `dir`; `wrap` (when not empty) is a shell
// line run by every rank before the program, with the program's arguments in "$@".
Ran run_in(const std::string& dir, int ranks, const std::string& args, const std::string& env,
           const std::string& wrap = "") {
  std::string program = ranks > 0 ? std::string(VULMAR_MPI_BINARY) : std::string(VULMAR_BINARY);
  std::string launcher = "'" + program + "'";
  if (!wrap.empty()) launcher = "sh -c '" + wrap + "; exec \"$0\" \"$@\"' '" + program + "'";
  if (ranks > 0)
    launcher = "mpirun --allow-run-as-root --oversubscribe -n " + std::to_string(ranks) + " " + launcher;
  std::string cmd = "cd '" + dir + "' && " + env + " timeout 300 " + launcher + " " + args +
                    " >stdout.txt 2>stderr.txt </dev/null";
  int raw = std::system(cmd.c_str());
  Ran r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
        without_launcher_notices(read_file(dir + "/stderr.txt"))};
  return r;
}

std::string summary_without_run_counts(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("wall_time_s") == std::string::npos && line.find("runs_per_second") == std::string::npos &&
        line.find("\"threads\"") == std::string::npos && line.find("\"ranks\"") == std::string::npos)
      kept += line + "\n";
  return kept;
}

struct Scenario {
  TempDir dir;
  explicit Scenario(const std::string& extra, const std::string& points = POINTS) {
    write_file(dir.file("config.txt"), CONFIG + extra);
    write_file(dir.file("points.txt"), points);
    write_file(dir.file("wind.txt"), WIND);
  }
};

TEST(MpiHazard, EveryProductAsOneProcessWritesIt) {
  ASSERT_STRNE(VULMAR_MPI_BINARY, "") << "vulmar-mpi was not built (no MPI found)";
  // Three blocks of runs, the last one short.
  Scenario s("HAZARD_RUNS 150\n");
  write_file(s.dir.file("runs.csv"), "eruption_mass_kg,alpha,median_phi,plume_height_m\n"
                                     "2e10,3,0.5,7000\n3e10,2.5,0,8000\n");
  const struct {
    const char* name;
    std::string options;
  } cases[] = {{"drawn", GRID}, {"read", GRID + " --samples runs.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ran one = run_in(s.dir.path, 0, "--hazard one " + c.options + " config.txt points.txt wind.txt",
                     "VULMAR_SEED=9 OMP_NUM_THREADS=2");
    ASSERT_EQ(one.status, 0) << one.err;
    for (int ranks : {1, 2, 3}) {
      SCOPED_TRACE("ranks " + std::to_string(ranks));
      const std::string out = "r" + std::to_string(ranks);
      Ran r = run_in(s.dir.path, ranks, "--hazard " + out + " " + c.options + " config.txt points.txt wind.txt",
                     "VULMAR_SEED=9 OMP_NUM_THREADS=" + std::to_string(ranks == 2 ? 1 : 2));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, one.err);
      for (const char* p : PRODUCTS) {
        std::string want = read_file(s.dir.file("one/" + std::string(p)));
        EXPECT_FALSE(want.empty()) << p;
        EXPECT_EQ(read_file(s.dir.file(out + "/" + p)), want) << p;
      }
      std::string summary = read_file(s.dir.file(out + "/summary.json"));
      EXPECT_NE(summary.find("\"ranks\": " + std::to_string(ranks)), std::string::npos);
      EXPECT_EQ(summary_without_run_counts(summary),
                summary_without_run_counts(read_file(s.dir.file("one/summary.json"))));
    }
    std::filesystem::remove_all(s.dir.file("one"));
    for (int ranks : {1, 2, 3}) std::filesystem::remove_all(s.dir.file("r" + std::to_string(ranks)));
  }
}

// Over a reanalysis wind, rank 0 sends the profiles of the steps the runs drew, not the file: the
// other ranks' runs take the same winds (the vent in degrees over the old ERA5 layout's three
// hourly steps, every run drawing its own).
TEST(MpiHazard, ReanalysisWindsAsOneProcessTakesThem) {
  ASSERT_STRNE(VULMAR_MPI_BINARY, "") << "vulmar-mpi was not built (no MPI found)";
  TempDir dir;
  const std::string vent = "VENT_EASTING 532000\nVENT_NORTHING 1378000\n";
  std::string config = CONFIG;
  config.replace(config.find(vent), vent.size(), "VENT_EASTING 14.426\nVENT_NORTHING 40.821\nLONLAT 1\n");
  write_file(dir.file("config.txt"), config + "HAZARD_RUNS 140\n");
  write_file(dir.file("points.txt"), "14.46 40.825 300 0\n14.52 40.83 200 0\n14.6 40.80 100 0\n");
  ASSERT_TRUE(make_netcdf(dir, fixture_cdl("era5_old"), "wind.nc", false));
  const std::string args = " --thresholds 10,100,1000 config.txt points.txt wind.nc";
  Ran one = run_in(dir.path, 0, "--hazard one" + args, "VULMAR_SEED=5 OMP_NUM_THREADS=2");
  ASSERT_EQ(one.status, 0) << one.err;
  Ran two = run_in(dir.path, 2, "--hazard two" + args, "VULMAR_SEED=5 OMP_NUM_THREADS=1");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err, one.err);
  for (const char* p : {"hazard_curves.csv", "samples.csv"}) {
    std::string want = read_file(dir.file("one/" + std::string(p)));
    EXPECT_FALSE(want.empty()) << p;
    EXPECT_EQ(read_file(dir.file("two/" + std::string(p))), want) << p;
  }
  EXPECT_NE(read_file(dir.file("one/samples.csv")).find(",2024-05-01T08:00:00Z\n"), std::string::npos);
  EXPECT_EQ(summary_without_run_counts(read_file(dir.file("two/summary.json"))),
            summary_without_run_counts(read_file(dir.file("one/summary.json"))));
}

// The draws over the ranks: rank 0 reads the list and sends its values with the runs' plan, and
// every rank's runs draw as one process's (heights from a list, a normal alpha, the mass from
// the height and a duration).
TEST(MpiHazard, DrawsAsOneProcessDrawsThem) {
  ASSERT_STRNE(VULMAR_MPI_BINARY, "") << "vulmar-mpi was not built (no MPI found)";
  Scenario s("HAZARD_RUNS 140\nHAZARD_MASS_FROM_HEIGHT 1\nMIN_DURATION 600\nMAX_DURATION 7200\n"
             "HAZARD_DRAW_PLUME_HEIGHT list\nLIST_PLUME_HEIGHT heights.txt\n"
             "HAZARD_DRAW_ALPHA normal\nMEAN_ALPHA 3\nSD_ALPHA 0.5\n");
  write_file(s.dir.file("heights.txt"), "6000\n7000\n9500\n");
  const std::string args = " " + GRID + " config.txt points.txt wind.txt";
  Ran one = run_in(s.dir.path, 0, "--hazard one" + args, "VULMAR_SEED=3 OMP_NUM_THREADS=2");
  ASSERT_EQ(one.status, 0) << one.err;
  Ran two = run_in(s.dir.path, 2, "--hazard two" + args, "VULMAR_SEED=3 OMP_NUM_THREADS=1");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err, one.err);
  for (const char* p : PRODUCTS) {
    const std::string want = read_file(s.dir.file("one/" + std::string(p)));
    EXPECT_FALSE(want.empty()) << p;
    EXPECT_EQ(read_file(s.dir.file("two/" + std::string(p))), want) << p;
  }
  EXPECT_NE(read_file(s.dir.file("one/samples.csv")).find(",duration_s\n"), std::string::npos);
}

TEST(MpiHazard, RefusalsEndEveryRankAsVulmarEnds) {
  const struct {
    const char* name;
    std::string extra, args, err_has;
  } cases[] = {
      {"threshold", "", "--hazard out --thresholds 5,1", "option '--thresholds': 1 after 5"},
      {"samples_column", "", "--hazard out --samples cols.csv", "the header has no column alpha"},
      {"directory", "", "--hazard afile/out", "Cannot create hazard directory=[afile/out]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s(c.extra);
    write_file(s.dir.file("cols.csv"), "eruption_mass_kg\n1e10\n");
    write_file(s.dir.file("afile"), "");
    const std::string args = c.args + " config.txt points.txt wind.txt";
    Ran want = run_in(s.dir.path, 0, args, "VULMAR_SEED=1");
    EXPECT_EQ(want.status, 1);
    EXPECT_NE(want.err.find(c.err_has), std::string::npos) << want.err;
    for (int ranks : {1, 2, 3}) {
      Ran got = run_in(s.dir.path, ranks, args, "VULMAR_SEED=1 OMP_NUM_THREADS=1");
      EXPECT_EQ(got.status, 1) << ranks;
      EXPECT_EQ(got.err, want.err) << ranks;
      EXPECT_FALSE(file_exists(s.dir.file("out"))) << ranks;
    }
  }
}

TEST(MpiHazard, ARankThatCannotAllocateEndsTheRun) {
  // One class at one step on 1500 x 1000 nodes: accumulators of 1.1 GB, which the other ranks
  // get as untouched zero pages, and rank 1 cannot get at all.
  Scenario s("PART_STEPS 1\nCOL_STEPS 1\nHAZARD_RUNS 2\n");
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit = "export ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=800\"";
#else
  const std::string limit = "ulimit -v 1000000";
#endif
  Ran r = run_in(s.dir.path, 2, "--hazard out --grid 0,1499,0,999,1 config.txt points.txt wind.txt",
                 "VULMAR_SEED=1 OMP_NUM_THREADS=1",
                 "if [ \"$OMPI_COMM_WORLD_RANK\" = 1 ]; then " + limit + "; fi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vulmar-mpi: rank 1 cannot allocate its hazard accumulators (1500000 nodes, 3 "
                       "points x 2 runs). Exiting.\n"),
            std::string::npos)
      << r.err;
  // The directory was made before the runs; no product was left in it, under any name.
  EXPECT_TRUE(file_exists(s.dir.file("out")));
  EXPECT_TRUE(std::filesystem::is_empty(s.dir.file("out")));
}

}  // namespace
