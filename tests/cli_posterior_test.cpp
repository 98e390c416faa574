// --posterior run as a user runs it: the searches exactly as a plain run's, then the same
// products at any number of threads, a fixed parameter at its value, the seed told and kept, and
// what it refuses in one line before any product.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "small_run.hpp"
#include "support.hpp"

namespace {

const char* const PRODUCTS[] = {"chain.csv", "posterior_samples.csv", "predictive.csv",
                                "posterior.json"};

// A short posterior of the small scenario.
const std::string SHORT = "SEARCHES 6\nPOSTERIOR_STEPS 400\nPOSTERIOR_WALKERS 16\n";

// The small scenario's points and four more: an error inferred from the loads needs more points
// than parameters sampled (five at most).
const std::string SEVEN_POINTS = POINTS +
                                 "534500.0 1376000.0 700.0 30.5\n"
                                 "526000.0 1382000.0 600.0 41.2\n"
                                 "538000.0 1379000.0 650.0 12.7\n"
                                 "530000.0 1372000.0 900.0 25.1\n";

struct PosteriorDir {
  TempDir dir;
  explicit PosteriorDir(const std::string& extra_config = SHORT,
                        const std::string& points = SEVEN_POINTS) {
    write_file(dir.file("config.txt"), CONFIG + extra_config);
    write_file(dir.file("points.txt"), points);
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
  EXPECT_EQ(j["settings"]["walkers"], 16);
  EXPECT_EQ(j["settings"]["steps"], 400);
  EXPECT_EQ(j["settings"]["burn"], 200);  // half the steps, by default
  EXPECT_EQ(count_lines(h.product("t1", "chain.csv")), 1 + 16 * 400);
  EXPECT_EQ(count_lines(h.product("t1", "posterior_samples.csv")), 1 + 16 * 200);
  EXPECT_EQ(count_lines(h.product("t1", "predictive.csv")), 1 + 7);
  // What reruns the run: each search's seed, and the best search, where the sampler started, as
  // its result line gives it.
  EXPECT_EQ(j["settings"]["search_seeds"], nlohmann::json({7, 8, 9, 10, 11, 12}));
  const nlohmann::json& start = j["settings"]["start"];
  const std::vector<std::string> lines = lines_of(plain.out);
  ASSERT_EQ(lines.size(), 1u + 6u);
  const int best = start["search"].get<int>();
  ASSERT_TRUE(best >= 0 && best < 6) << start;
  EXPECT_EQ(start["seed"], 7 + best);
  char line[256];
  snprintf(line, sizeof line, "%lf %lf %lf %lf %lf", start["eruption_mass_kg"].get<double>(),
           start["alpha"].get<double>(), start["median_phi"].get<double>(),
           start["plume_height_m"].get<double>(), start["misfit"].get<double>());
  EXPECT_EQ(lines[1 + (size_t)best], line);
  EXPECT_FALSE(start.contains("aggregate_fraction"));  // not sampled
  for (size_t k = 1; k < lines.size(); k++)
    EXPECT_GE(strtod(split(lines[k], ' ').back().c_str(), nullptr),
              strtod(split(line, ' ').back().c_str(), nullptr)) << lines[k];
}

// Without the keys, the sampler's defaults: 32 walkers, 2000 steps, 1000 of them burnt.
TEST(CliPosterior, TheDefaults) {
  PosteriorDir h("SEARCHES 2\n");
  RunResult r = h.posterior("out");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(h.product("out", "posterior.json"));
  EXPECT_EQ(j["settings"]["walkers"], 32);
  EXPECT_EQ(j["settings"]["steps"], 2000);
  EXPECT_EQ(j["settings"]["burn"], 1000);
  EXPECT_EQ(j["settings"]["load_error_known"], false);
  EXPECT_EQ(count_lines(h.product("out", "posterior_samples.csv")), 1 + 32 * 1000);
}

// A tight prior on the plume height pulls the posterior's height to it, away from where the
// deposit alone puts it; a known LOAD_ERROR is the one used.
TEST(CliPosterior, ATightHeightPriorPullsTheHeight) {
  auto height = [](const nlohmann::json& j) {
    for (const auto& p : j["parameters"])
      if (p["name"] == "plume_height_m") return p;
    return nlohmann::json();
  };
  const std::string known = SHORT + "MISFIT 3\nLOAD_ERROR 0.5\n";
  PosteriorDir free_height(known);
  ASSERT_EQ(free_height.posterior("out").status, 0);
  const nlohmann::json alone = height(nlohmann::json::parse(free_height.product("out", "posterior.json")));
  PosteriorDir h(known + "PRIOR_PLUME_HEIGHT_MEAN 5600\nPRIOR_PLUME_HEIGHT_SD 40\n");
  RunResult r = h.posterior("out");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(h.product("out", "posterior.json"));
  const nlohmann::json pulled = height(j);
  EXPECT_GT(std::fabs(alone["p50"].get<double>() - 5600), 500) << alone;
  EXPECT_LT(std::fabs(pulled["p50"].get<double>() - 5600), 120) << pulled;
  EXPECT_LT(pulled["p95"].get<double>() - pulled["p5"].get<double>(), 300) << pulled;
  EXPECT_EQ(pulled["prior"]["mean"], 5600.0);
  EXPECT_EQ(pulled["prior"]["sd"], 40.0);
  EXPECT_EQ(j["settings"]["load_error"], 0.5);
  EXPECT_EQ(j["settings"]["load_error_known"], true);
}

// A searched fraction is a coordinate of the chain and a column of the samples, which the hazard
// takes as each run's fraction.
TEST(CliPosterior, TheFractionSampledAndTakenByTheHazard) {
  PosteriorDir h(SHORT + "MIN_AGGREGATE_FRACTION 0\nMAX_AGGREGATE_FRACTION 0.8\n"
                         "AGGREGATE_FROM_PHI 0\n");
  RunResult r = h.posterior("out");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(h.product("out", "chain.csv"))[0],
            "step,walker,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction,"
            "log_prior,log_likelihood,misfit");
  const std::vector<std::string> rows = lines_of(h.product("out", "posterior_samples.csv"));
  ASSERT_EQ(rows[0],
            "step,walker,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction");
  for (size_t k = 1; k < rows.size(); k++) {
    const double f = strtod(split(rows[k], ',').at(6).c_str(), nullptr);
    ASSERT_TRUE(f >= 0 && f <= 0.8) << rows[k];
  }
  RunResult hz = run_vulmar(h.dir.path, "--hazard hz --samples out/posterior_samples.csv " + ARGS,
                            "VULMAR_SEED=1");
  ASSERT_EQ(hz.status, 0) << hz.err;
  const std::vector<std::string> runs = lines_of(read_file(h.dir.file("hz/samples.csv")));
  ASSERT_EQ(runs.size(), rows.size());
  EXPECT_EQ(split(runs[5], ',').at(5), split(rows[5], ',').at(6));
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
  // The searches' own clock seeds, one a search and each past the one before, and the start's.
  const std::vector<unsigned long> seeds = j["settings"]["search_seeds"];
  ASSERT_EQ(seeds.size(), 6u);
  EXPECT_GT(seeds[0], 1700000000ul);
  for (size_t k = 1; k < seeds.size(); k++) EXPECT_GT(seeds[k], seeds[k - 1]);
  const nlohmann::json& start = j["settings"]["start"];
  EXPECT_EQ(start["seed"], seeds.at(start["search"].get<size_t>()));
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

// What --posterior refuses in one line and status 1, before any product is written: the options
// it does not go with, before anything is read; its keys, after the other checks and before the
// points file is opened; an error inferred from too few points or (point, bin) pairs, once they
// are read and before the searches.
TEST(CliPosterior, Refusals) {
  const std::string FIXED = "MIN_ALPHA 3\nMAX_ALPHA 3\nMIN_ERUPTION_MASS 2e10\nMAX_ERUPTION_MASS 2e10\n"
                            "MIN_MEDIAN_PHI 0.5\nMAX_MEDIAN_PHI 0.5\nMIN_PLUME_HEIGHT 7500\n"
                            "MAX_PLUME_HEIGHT 7500\n";
  const std::string KEYS = "Configuration refused: ";
  const std::string WALKERS = ", must be even, at least 8 (twice the 4 parameters sampled) and at most 100000.";
  const struct {
    const char* name;
    std::string config_extra, args, message;
    bool after_inputs = false;  // refused once the inputs are read
    std::string points = SEVEN_POINTS;
  } cases[] = {
      {"walkers_odd", SHORT + "POSTERIOR_WALKERS 15\n", "--posterior out ", KEYS + "POSTERIOR_WALKERS = 15" + WALKERS},
      {"walkers_too_few", SHORT + "POSTERIOR_WALKERS 6\n", "--posterior out ", KEYS + "POSTERIOR_WALKERS = 6" + WALKERS},
      {"walkers_too_few_for_five", SHORT + "POSTERIOR_WALKERS 8\nMIN_AGGREGATE_FRACTION 0\nMAX_AGGREGATE_FRACTION 1\n", "--posterior out ",
       KEYS + "POSTERIOR_WALKERS = 8, must be even, at least 10 (twice the 5 parameters sampled) and at most 100000."},
      {"walkers_too_many", SHORT + "POSTERIOR_WALKERS 100002\n", "--posterior out ", KEYS + "POSTERIOR_WALKERS = 100002" + WALKERS},
      {"no_parameter_free", SHORT + FIXED, "--posterior out ",
       KEYS + "no parameter is free for the posterior: give one of the MIN_ and MAX_ pairs two different bounds."},
      {"steps_zero", SHORT + "POSTERIOR_STEPS 0\n", "--posterior out ", KEYS + "POSTERIOR_STEPS = 0, must be from 1 to 10000000."},
      {"steps_too_many", SHORT + "POSTERIOR_STEPS 10000001\n", "--posterior out ", KEYS + "POSTERIOR_STEPS = 10000001, must be from 1 to 10000000."},
      {"steps_beyond_32_bits", SHORT + "POSTERIOR_STEPS 4294967297\n", "--posterior out ", KEYS + "POSTERIOR_STEPS = 4294967297, must be from 1 to 10000000."},
      {"walkers_before_steps", SHORT + "POSTERIOR_STEPS 0\nPOSTERIOR_WALKERS 3\n", "--posterior out ", KEYS + "POSTERIOR_WALKERS = 3" + WALKERS},
      {"burn_at_the_steps", SHORT + "POSTERIOR_BURN 400\n", "--posterior out ", KEYS + "POSTERIOR_BURN = 400, must be from 0 to 399 (POSTERIOR_STEPS - 1)."},
      {"burn_negative", SHORT + "POSTERIOR_BURN -1\n", "--posterior out ", KEYS + "POSTERIOR_BURN = -1, must be from 0 to 399 (POSTERIOR_STEPS - 1)."},
      {"kept_past_4_gib", SHORT + "POSTERIOR_WALKERS 100000\nPOSTERIOR_STEPS 10000000\n", "--posterior out ",
       KEYS + "the posterior's kept positions, 100000 walkers x 5000000 kept steps x 4 parameters x 8 bytes = 1.6e+13 bytes, "
              "must take at most 4 GiB (4294967296 bytes): fewer walkers, fewer steps or a longer POSTERIOR_BURN."},
      {"load_error_negative", SHORT + "LOAD_ERROR -0.1\n", "--posterior out ", KEYS + "LOAD_ERROR = -0.1, must be a finite number, at least 0."},
      {"class_error_nan", SHORT + "CLASS_ERROR nan\n", "--posterior out ", KEYS + "CLASS_ERROR = nan, must be a finite number, at least 0."},
      {"prior_mean_alone", SHORT + "PRIOR_PLUME_HEIGHT_MEAN 14000\n", "--posterior out ", KEYS + "PRIOR_PLUME_HEIGHT_MEAN = 14000, must come with PRIOR_PLUME_HEIGHT_SD."},
      {"prior_sd_alone", SHORT + "PRIOR_ALPHA_SD 1\n", "--posterior out ", KEYS + "PRIOR_ALPHA_SD = 1, must come with PRIOR_ALPHA_MEAN."},
      {"prior_sd_zero", SHORT + "PRIOR_LOG10_MASS_MEAN 10.5\nPRIOR_LOG10_MASS_SD 0\n", "--posterior out ", KEYS + "PRIOR_LOG10_MASS_SD = 0, must be a finite number above 0."},
      {"prior_mean_infinite", SHORT + "PRIOR_MEDIAN_PHI_MEAN inf\nPRIOR_MEDIAN_PHI_SD 1\n", "--posterior out ", KEYS + "PRIOR_MEDIAN_PHI_MEAN = inf, must be a finite number."},
      {"prior_sd_nan", SHORT + "PRIOR_AGGREGATE_FRACTION_MEAN 0.5\nPRIOR_AGGREGATE_FRACTION_SD nan\n", "--posterior out ", KEYS + "PRIOR_AGGREGATE_FRACTION_SD = nan, must be a finite number above 0."},
      {"fraction_bounds_first", SHORT + "POSTERIOR_WALKERS 3\nMIN_AGGREGATE_FRACTION 0.5\n", "--posterior out ", KEYS + "MIN_AGGREGATE_FRACTION = 0.5, must come with MAX_AGGREGATE_FRACTION."},
      {"load_error_inferred_from_too_few_points", SHORT, "--posterior out ",
       KEYS + "LOAD_ERROR = 0 infers the loads' error from the points: needs more points (3) than parameters sampled (4); give LOAD_ERROR above 0.",
       true, POINTS},
      {"class_error_inferred_from_too_few_pairs", SHORT, "--posterior out --grain-sizes gs.txt ",
       KEYS + "CLASS_ERROR = 0 infers the grain sizes' error from the (point, bin) pairs: needs more pairs (3) than parameters sampled (4); give CLASS_ERROR above 0.",
       true},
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
    PosteriorDir h(c.config_extra, c.points);
    write_file(h.dir.file("afile"), "");
    write_file(h.dir.file("gs.txt"), "# one site, three bins\n-5 0 2 4\n1 60.5 30 9.5\n");
    RunResult r = run_vulmar(h.dir.path, c.args + ARGS, "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.err, "\n" + c.message + "\n") || r.err == c.message + "\n") << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists(h.dir.file("out")));
    // A key is refused before the points file is opened; the inferred error once it is read.
    if (c.after_inputs) {
      EXPECT_NE(read_file(h.dir.file("node_")).find("EXIT[get_points]"), std::string::npos);
    } else if (c.message.rfind(KEYS, 0) == 0) {
      EXPECT_EQ(read_file(h.dir.file("node_")), LOG_MODEL);
    }
  }
}

// The posterior's keys are the posterior's: a plain inversion neither checks nor uses them.
TEST(CliPosterior, KeysNotCheckedByAPlainInversion) {
  PosteriorDir plain("SEARCHES 3\n");
  PosteriorDir keyed("SEARCHES 3\nPOSTERIOR_WALKERS 7\nPOSTERIOR_STEPS 0\nLOAD_ERROR -1\n"
                     "PRIOR_ALPHA_MEAN 3\n");
  RunResult a = run_vulmar(plain.dir.path, ARGS, "VULMAR_SEED=2");
  RunResult b = run_vulmar(keyed.dir.path, ARGS, "VULMAR_SEED=2");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(read_file(keyed.dir.file("node_")), read_file(plain.dir.file("node_")));
}

}  // namespace
