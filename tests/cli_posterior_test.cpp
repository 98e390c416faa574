// --posterior run as a user runs it: the searches exactly as a plain run's, then the same
// products at any number of threads, a fixed parameter at its value, the seed told and kept, and
// what it refuses in one line before any product.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "small_run.hpp"
#include "support.hpp"

namespace {

const char* const PRODUCTS[] = {"chain.csv", "posterior_samples.csv", "predictive.csv",
                                "posterior.json"};

// A short posterior of the small scenario.
const std::string SHORT = "SEARCHES 6\n";

struct PosteriorDir {
  TempDir dir;
  explicit PosteriorDir(const std::string& extra_config = SHORT) {
    write_file(dir.file("config.txt"), CONFIG + extra_config);
    write_file(dir.file("points.txt"), POINTS);
    write_file(dir.file("wind.txt"), WIND);
  }
  RunResult posterior(const std::string& out, const std::string& env = "VULMAR_SEED=7",
                      const std::string& options = "") {
    return run_vulmar(dir.path, "--posterior " + out + " " + options + ARGS, env);
  }
  std::string product(const std::string& out, const std::string& name) const {
    return read_file(dir.file(out + "/" + name));
  }
};

// posterior.json without what may differ from run to run: the wall time and the threads.
std::string without_timings(const std::string& json) {
  nlohmann::json j = nlohmann::json::parse(json);
  j.erase("wall_time_s");
  j["settings"].erase("threads");
  return j.dump(1);
}

// The searches run as a plain run makes them (the same result lines, node_ and plume2.dat), and
// the sampler's products are the same bytes on 1, 2 and 8 threads.
TEST(CliPosterior, SearchesAsAPlainRunAndTheSameProductsOnAnyThreadCount) {
  PosteriorDir h;
  RunResult plain = run_vulmar(h.dir.path, ARGS, "VULMAR_SEED=7");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string node = read_file(h.dir.file("node_")), summary = read_file(h.dir.file("plume2.dat"));
  std::vector<std::string> first;
  for (const char* threads : {"1", "2", "8"}) {
    SCOPED_TRACE(threads);
    const std::string out = std::string("t") + threads;
    RunResult r = h.posterior(out, std::string("VULMAR_SEED=7 OMP_NUM_THREADS=") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(read_file(h.dir.file("node_")), node);
    EXPECT_EQ(read_file(h.dir.file("plume2.dat")), summary);
    EXPECT_EQ(r.err.substr(0, plain.err.size()), plain.err);
    EXPECT_EQ(r.err.substr(plain.err.size()).rfind("Posterior seed = 7\n", 0), 0u) << r.err;
    std::vector<std::string> products;
    for (const char* name : PRODUCTS) products.push_back(h.product(out, name));
    products.back() = without_timings(products.back());
    if (first.empty()) first = products;
    for (size_t k = 0; k < products.size(); k++) EXPECT_EQ(products[k], first[k]) << PRODUCTS[k];
  }
  const nlohmann::json j = nlohmann::json::parse(h.product("t1", "posterior.json"));
  EXPECT_EQ(j["settings"]["seed"], 7);
  EXPECT_EQ(j["settings"]["seed_fixed"], true);
  EXPECT_EQ(j["settings"]["walkers"], 32);
  EXPECT_EQ(j["settings"]["steps"], 2000);
  EXPECT_EQ(j["settings"]["burn"], 1000);
  EXPECT_EQ(count_lines(h.product("t1", "chain.csv")), 1 + 32 * 2000);
  EXPECT_EQ(count_lines(h.product("t1", "posterior_samples.csv")), 1 + 32 * 1000);
  EXPECT_EQ(count_lines(h.product("t1", "predictive.csv")), 1 + 3);
}

// Without VULMAR_SEED the sampler's seed is the clock's seconds, told and kept.
TEST(CliPosterior, TheClocksSeedIsToldAndKept) {
  PosteriorDir h;
  RunResult r = h.posterior("out", "");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.err.find("Posterior seed = ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const unsigned long told = strtoul(r.err.c_str() + at + 17, nullptr, 10);
  const nlohmann::json j = nlohmann::json::parse(h.product("out", "posterior.json"));
  EXPECT_EQ(j["settings"]["seed"].get<unsigned long>(), told);
  EXPECT_EQ(j["settings"]["seed_fixed"], false);
  EXPECT_GT(told, 1700000000ul);
}

// A parameter whose bounds are equal is not sampled: no column of the chain, its value in every
// sample, named among the fixed ones.
TEST(CliPosterior, AFixedParameterStaysAtItsValue) {
  PosteriorDir h(SHORT + "MIN_ALPHA 3.25\nMAX_ALPHA 3.25\n");
  RunResult r = h.posterior("out");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(h.product("out", "chain.csv"))[0],
            "step,walker,eruption_mass_kg,median_phi,plume_height_m,log_prior,log_likelihood,misfit");
  const std::vector<std::string> rows = lines_of(h.product("out", "posterior_samples.csv"));
  ASSERT_EQ(rows[0], "step,walker,eruption_mass_kg,alpha,median_phi,plume_height_m");
  for (size_t k = 1; k < rows.size(); k++) ASSERT_EQ(split(rows[k], ',').at(3), "3.25") << rows[k];
  const nlohmann::json j = nlohmann::json::parse(h.product("out", "posterior.json"));
  EXPECT_EQ(j["settings"]["fixed"]["alpha"], 3.25);
  EXPECT_EQ(j["parameters"].size(), 3u);
}

// What --posterior refuses in one line and status 1, before any product is written.
TEST(CliPosterior, Refusals) {
  const struct {
    const char* name;
    std::string config_extra, args, message;
  } cases[] = {
      {"no_directory_name", SHORT, "--posterior= ", "vulmar: option '--posterior' needs a directory name."},
      {"with_report", SHORT, "--posterior out --report rep ", "vulmar: option '--report' does not go with --posterior."},
      {"with_forward", SHORT, "--forward --posterior out ", "vulmar: option '--forward' does not go with --posterior."},
      {"with_grid", SHORT, "--posterior out --grid 0,1,0,1,1 ", "vulmar: option '--grid' does not go with --posterior."},
      {"with_classes", SHORT, "--posterior out --classes ", "vulmar: option '--classes' does not go with --posterior."},
      {"with_samples", SHORT, "--posterior out --samples s.csv ", "vulmar: option '--samples' needs --hazard."},
      {"with_hazard", SHORT, "--posterior out --hazard hz ", "vulmar: option '--posterior' does not go with --hazard."},
      {"with_wind_profile", SHORT, "--posterior out --wind-profile ", "vulmar: option '--posterior' does not go with --wind-profile."},
      {"directory_cannot_be_made", SHORT, "--posterior afile/out ", "Cannot create posterior directory=[afile/out]:[Not a directory]. Exiting."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PosteriorDir h(c.config_extra);
    write_file(h.dir.file("afile"), "");
    RunResult r = run_vulmar(h.dir.path, c.args + ARGS, "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists(h.dir.file("out")));
  }
}

}  // namespace
