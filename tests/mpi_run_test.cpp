// vulmar-mpi under mpirun with 1, 2 and 3 ranks: the reference runs byte for byte, and the
// failures (a refused configuration, an input that cannot be read, a summary that cannot be
// written, a first evaluation without a finite deposit, --forward) exactly as vulmar ends them,
// the launcher's own notices apart. A machine where mpirun cannot start fails these tests.
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {

struct Outputs {
  int status;
  std::string out, err, log, summary;
};

// What the program wrote on standard error, without the notices that mpirun adds after it
// (blocks framed by lines of dashes, which the program never writes).
std::string without_launcher_notices(const std::string& err) {
  size_t at = err.find("\n--------------------------------------------------------------------------\n");
  if (err.rfind("--------------------------------------------------------------------------\n", 0) == 0)
    return "";
  return at == std::string::npos ? err : err.substr(0, at + 1);
}

// Runs `program` (with `ranks` ranks under mpirun when ranks > 0) in `dir`.
Outputs run_in(const std::string& dir, int ranks, const std::string& args,
               const std::string& env = "VULMAR_SEED=1700000000") {
  std::remove((dir + "/node_").c_str());
  std::string launcher =
      ranks > 0 ? "mpirun --allow-run-as-root --oversubscribe -n " + std::to_string(ranks) + " '" +
                      std::string(VULMAR_MPI_BINARY) + "'"
                : "'" + std::string(VULMAR_BINARY) + "'";
  std::string cmd = "cd '" + dir + "' && OMP_NUM_THREADS=1 " + env + " timeout 300 " + launcher +
                    " " + args + " >stdout.txt 2>stderr.txt </dev/null";
  int raw = std::system(cmd.c_str());
  Outputs o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = read_file(dir + "/stdout.txt");
  o.err = without_launcher_notices(read_file(dir + "/stderr.txt"));
  o.log = read_file(dir + "/node_");
  // (A summary sent to /dev/full is not read back: the device reads as endless zeros.)
  if (!fs::is_symlink(dir + "/plume2.dat")) o.summary = read_file(dir + "/plume2.dat");
  return o;
}

void expect_same(const Outputs& want, const Outputs& got) {
  EXPECT_EQ(want.status, got.status);
  EXPECT_EQ(want.out, got.out);
  EXPECT_EQ(want.err, got.err);
  EXPECT_EQ(want.log, got.log);
  EXPECT_EQ(want.summary, got.summary);
}

const int RANKS[] = {1, 2, 3};

TEST(MpiProgram, IsBuiltAndMpirunStarts) {
  ASSERT_STRNE(VULMAR_MPI_BINARY, "") << "vulmar-mpi was not built (no MPI found)";
  TempDir dir;
  std::string cmd = "cd '" + dir.path +
                    "' && mpirun --allow-run-as-root --oversubscribe -n 2 true >out.txt 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir.file("out.txt"));
}

class MpiReferenceRun : public ::testing::TestWithParam<std::string> {};

TEST_P(MpiReferenceRun, EveryOutputByteMatches) {
  fs::path ref = fs::path(VULMAR_TEST_DATA) / "golden" / GetParam();
  fs::path expected = ref / "expected";
  TempDir dir;
  for (const char* input : {"config.txt", "points.txt", "wind.txt"})
    fs::copy_file(ref / input, dir.file(input));
  for (int ranks : RANKS) {
    SCOPED_TRACE("ranks " + std::to_string(ranks));
    Outputs r = run_in(dir.path, ranks, ARGS);
    EXPECT_EQ(std::to_string(r.status) + "\n", read_file(expected / "status"));
    EXPECT_EQ(r.out, read_file(expected / "stdout"));
    EXPECT_EQ(r.err, read_file(expected / "stderr"));
    EXPECT_EQ(r.log, read_file(expected / "node_"));
    EXPECT_EQ(r.summary, read_file(expected / "plume2.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceRuns, MpiReferenceRun,
                         ::testing::Values("beta_basic", "uniform_model", "wind_angles",
                                           "vent_sea_level"));

// A failure on rank 0 or in the inputs: one message (from rank 0), status 1, as vulmar gives.
struct Failure {
  const char* name;
  std::string config, points;
  const char* args;
  bool summary_on_full_device;
  const char* err_has;
};

TEST(MpiFailures, EndEveryRankAsVulmarEnds) {
  const Failure FAILURES[] = {
      {"refused_configuration", CONFIG + "COL_STEPS 0\n", POINTS, "config.txt points.txt wind.txt",
       false, "Configuration refused: COL_STEPS = 0"},
      {"points_file_missing", CONFIG, POINTS, "config.txt missing.txt wind.txt", false,
       "Cannot open points  file=[missing.txt]"},
      {"summary_cannot_be_written", CONFIG, POINTS, "config.txt points.txt wind.txt", true,
       "Cannot write the summary line"},
      {"no_finite_deposit", CONFIG, "527401.8 1378741.0 580.6 nan\n" + POINTS_AFTER_FIRST,
       "config.txt points.txt wind.txt", false, "The model gives no finite deposit"},
      {"usage", CONFIG, POINTS, "config.txt points.txt", false, "USAGE:"},
      {"refused_aggregation", CONFIG + "AGGREGATE_DENSITY 0\n", POINTS,
       "config.txt points.txt wind.txt", false, "Configuration refused: AGGREGATE_DENSITY = 0"},
  };
  for (const Failure& f : FAILURES) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    write_file(dir.file("config.txt"), f.config);
    write_file(dir.file("points.txt"), f.points);
    write_file(dir.file("wind.txt"), WIND);
    if (f.summary_on_full_device) {
      ASSERT_EQ(symlink("/dev/full", dir.file("plume2.dat").c_str()), 0);
    }
    Outputs want = run_in(dir.path, 0, f.args);
    EXPECT_EQ(want.status, 1);
    EXPECT_NE(want.err.find(f.err_has), std::string::npos) << want.err;
    for (int ranks : RANKS) {
      SCOPED_TRACE("ranks " + std::to_string(ranks));
      expect_same(want, run_in(dir.path, ranks, f.args));
    }
  }
}

// The modes and options that run in one process: refused in one line, before anything is read.
TEST(MpiFailures, ModesAndOptionsOfOneProcessAreRefused) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG);
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  const struct {
    const char* options;
    const char* err;
  } modes[] = {
      {"--forward", "vulmar-mpi: --forward runs in vulmar, not over MPI ranks.\n"},
      {"--wind-profile", "vulmar-mpi: --wind-profile runs in vulmar, not over MPI ranks.\n"},
      {"--hazard out --by-month", "vulmar-mpi: --by-month runs in vulmar, not over MPI ranks.\n"},
      {"--posterior post",
       "vulmar-mpi: --posterior runs in one process, in vulmar, not over MPI ranks.\n"},
  };
  for (const auto& mode : modes) {
    Outputs r = run_in(dir.path, 2, std::string(mode.options) + " config.txt points.txt wind.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, mode.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists(dir.file("node_")));
    EXPECT_FALSE(file_exists(dir.file("post")));
  }
}

// Several threads in each rank, searches handed out as ranks become free: still every byte.
TEST(MpiProgram, ThreadsInEachRankAsOneProcess) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG);
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  Outputs want = run_in(dir.path, 0, ARGS);
  ASSERT_EQ(want.status, 0);
  Outputs got = run_in(dir.path, 3, ARGS, "VULMAR_SEED=1700000000 OMP_NUM_THREADS=3");
  expect_same(want, got);
}

// Aggregates of fine ash: the keywords reach every rank, and the bytes are vulmar's.
TEST(MpiProgram, AggregatesAsVulmarGivesThem) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG + "SEARCHES 20\nAGGREGATE_FRACTION 0.5\n"
                                              "AGGREGATE_FROM_PHI 0\nAGGREGATE_DENSITY 700\n");
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  Outputs want = run_in(dir.path, 0, ARGS);
  ASSERT_EQ(want.status, 0) << want.err;
  for (int ranks : {2, 3}) {
    SCOPED_TRACE("ranks " + std::to_string(ranks));
    expect_same(want, run_in(dir.path, ranks, ARGS));
  }
  // Not the run without them.
  write_file(dir.file("config.txt"), CONFIG + "SEARCHES 20\n");
  EXPECT_NE(run_in(dir.path, 0, ARGS).out, want.out);
}

// Sieve data at the sites: every rank fits them, and the bytes are vulmar's.
TEST(MpiProgram, GrainSizesAsVulmarGivesThem) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG + "SEARCHES 20\nMISFIT 3\nCLASS_WEIGHT 0.5\n");
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  write_file(dir.file("gs.txt"), "-5 0 2 4\n3 30 50 15\n1 60 30 10\n");
  const std::string args = "--grain-sizes gs.txt " + ARGS;
  Outputs want = run_in(dir.path, 0, args);
  ASSERT_EQ(want.status, 0) << want.err;
  for (int ranks : {2, 3}) {
    SCOPED_TRACE("ranks " + std::to_string(ranks));
    expect_same(want, run_in(dir.path, ranks, args));
  }
  EXPECT_NE(run_in(dir.path, 0, ARGS).out, want.out);  // not the run without them
}

// The report: every file as vulmar writes it, the run's wall time apart.
TEST(MpiProgram, ReportAsVulmarWritesIt) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG);
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  Outputs want = run_in(dir.path, 0, "--report one " + ARGS);
  Outputs got = run_in(dir.path, 2, "--report two " + ARGS);
  ASSERT_EQ(want.status, 0);
  expect_same(want, got);
  auto without_wall_time = [](std::string json) {
    size_t at = json.find("\"wall_time_s\"");
    if (at == std::string::npos) return json;
    return json.substr(0, at) + json.substr(json.find('\n', at));
  };
  for (const char* file : {"results.csv", "fit.csv", "deposit.asc", "summary.json"}) {
    SCOPED_TRACE(file);
    std::string a = read_file(dir.file(std::string("one/") + file));
    std::string b = read_file(dir.file(std::string("two/") + file));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(without_wall_time(a), without_wall_time(b));
  }
}

}  // namespace
