// Whole runs compared byte for byte with reference runs computed independently of this code.
#include <filesystem>

#include <gtest/gtest.h>

#include "support.hpp"

namespace fs = std::filesystem;

// The parameter is a directory name under golden; that directory holds a run's three input files
// and an expected subdirectory with its outputs.
class GoldenRun : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, EveryOutputByteMatches) {
  fs::path ref = fs::path(VULMAR_TEST_DATA) / "golden" / GetParam();
  TempDir dir;
  for (const char* input : {"config.txt", "points.txt", "wind.txt"})
    fs::copy_file(ref / input, dir.file(input));
  // Both thread counts are held to the same expected bytes under one fixed seed, so a result that
  // depends on how work is split between threads fails here.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("OMP_NUM_THREADS=") + threads);
    RunResult r = run_vulmar(dir.path, "config.txt points.txt wind.txt",
                             std::string("VULMAR_SEED=1700000000 OMP_NUM_THREADS=") + threads);
    fs::path expected = ref / "expected";
    // The status file holds the exit status as decimal text with a newline, so a run that ends
    // with 0 must match "0\n".
    EXPECT_EQ(std::to_string(r.status) + "\n", read_file(expected / "status"));
    EXPECT_EQ(r.out, read_file(expected / "stdout"));
    EXPECT_EQ(r.err, read_file(expected / "stderr"));
    EXPECT_EQ(read_file(dir.file("node_")), read_file(expected / "node_"));
    EXPECT_EQ(read_file(dir.file("plume2.dat")), read_file(expected / "plume2.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceRuns, GoldenRun,
                         ::testing::Values("beta_basic", "uniform_model", "wind_angles",
                                           "vent_sea_level"));
