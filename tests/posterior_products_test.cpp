// The posterior's products from a short run of the sampler: nothing under its own name before
// the end; chain.csv streamed with every step's states; posterior_samples.csv as the hazard's
// samples reader takes it, the fixed parameters at their values; predictive.csv; posterior.json;
// a file that cannot be written; and the pictures script's page.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "input/samples.hpp"
#include "inversion/posterior_summary.hpp"
#include "output/posterior_json.hpp"
#include "output/posterior_tables.hpp"
#include "posterior_scenario.hpp"
#include "support.hpp"

namespace {

// Streams every step into chain.csv, as the run will.
struct ToChainCsv final : ChainListener {
  explicit ToChainCsv(ChainCsv& c) : csv(c) {}
  Status on_step(int64_t step, const WalkerState* walkers, int32_t count, int64_t) override {
    csv.write_step(step, walkers, count);
    return STATUS_OK;
  }
  ChainCsv& csv;
};

// write_products fills the members with what the run held in memory, and the tests then compare
// the files on disk with those values. Each test gets a fresh fixture and its own temporary
// directory, so the directory listings can be compared as whole sets.
struct PosteriorProducts : ::testing::Test {
  PosteriorScenario s;
  TempDir dir;
  ProductFiles files;
  EveryStep steps;
  SampledRun r;
  PosteriorSummary summary;
  std::vector<PointPredictive> predictive;
  // 8 walkers, 40 steps, seed 9. With a burn-in of 10 steps, chain.csv gets 8 * 40 = 320 rows and
  // posterior_samples.csv 8 * 30 = 240.
  const SamplerSettings settings{8, 40, 9};
  const int64_t burn = 10;

  // A run with the mass and the plume height sampled (and the fraction, when asked), alpha and
  // the median fixed at their known values, every product written and not yet renamed.
  void write_products(bool with_fraction) {
    // The bounds have to be opened before sample_box, which builds the space from the box: a
    // parameter is sampled only where its two bounds differ, and alpha and the median keep equal
    // ones.
    s.settings.box.min_eruption_mass = 1e9;
    s.settings.box.max_eruption_mass = 1e12;
    s.settings.box.min_plume_height = 5000;
    s.settings.box.max_plume_height = 12000;
    // Equal bounds of 0 and 0 keep the fraction fixed; 0 and 0.5 make it the third coordinate,
    // after the mass and the height.
    s.sample_box(0.0, with_fraction ? 0.5 : 0.0);
    s.model.prior[POSTERIOR_HEIGHT] = {true, 8000, 900};
    files.dir = dir.path;
    files.kind = "posterior";
    ChainCsv chain;
    ASSERT_EQ(chain.open(files, s.model.space), STATUS_OK);
    ToChainCsv to_csv(chain);
    ChainListeners both;
    // The sampler's states go both into memory and into chain.csv, so the file can be checked row
    // by row against `steps`.
    both.listeners = {&steps, &to_csv};
    InTurn in_turn(s);
    // In the order of the space's coordinates, the mass as log10. The third value counts only when
    // the fraction is sampled; with two dimensions it is left over.
    const double start[] = {log10(KNOWN_MASS), KNOWN_HEIGHT, 0.1};
    sample(s.model.space, settings, burn, start, in_turn.walkers, r, &both);
    // An ASSERT that fails inside sample() returns only from sample(). The status starts as
    // STATUS_FAILED, so this check stops here in that case too.
    ASSERT_EQ(r.status, STATUS_OK) << r.messages.text_;
    ASSERT_EQ(chain.close(), STATUS_OK);
    summary = summarise_posterior(r.chain, r.run, settings.steps);
    // Only the states kept after the burn-in go here, whereas chain.csv has the burn-in steps as
    // well.
    ASSERT_EQ(write_posterior_samples_csv(files, s.model.space, r.chain.kept), STATUS_OK);
    // This evaluates the model again through in_turn's walkers, so it has to run while in_turn and
    // the records it refers to are alive.
    ASSERT_EQ(predictive_loads(in_turn.walkers, r.chain, predictive), STATUS_OK);
    // The scenario's own points, which hold the observed loads; in_turn evaluates on a copy of
    // them.
    PointSet pts{s.points.data(), (int32_t)s.points.size(), nullptr};
    ASSERT_EQ(write_predictive_csv(files, pts, predictive), STATUS_OK);
    const std::vector<std::string> warnings = posterior_warnings(s.model.space, summary);
    // Three different marks in the order config, points, wind, so that a hash put under the wrong
    // input shows: the wind's must come out as "cc".
    const std::string hashes[3] = {"aa", "bb", "cc"};
    PosteriorReport report;
    report.version = "9.9.9";
    report.input_paths[0] = "config.txt";
    report.input_paths[1] = "points.txt";
    report.input_paths[2] = "wind.txt";
    report.input_sha256 = hashes;
    report.misfit_name = "log_rmse";
    // The report points at the space, the summary and the local warnings and hashes instead of
    // owning them, so it must be written before this function returns.
    report.space = &s.model.space;
    report.prior = s.model.prior;
    report.walkers = settings.walkers;
    report.steps = settings.steps;
    report.burn = burn;
    report.seed = settings.seed;
    report.summary = &summary;
    report.warnings = &warnings;
    ASSERT_EQ(write_posterior_json(files, report), STATUS_OK);
  }

  // A set, because a directory is listed in no fixed order. It holds whatever is in the directory,
  // so a temporary file left behind makes a comparison fail.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      found.insert(e.path().filename().string());
    return found;
  }
};

const std::set<std::string> PRODUCTS = {"chain.csv", "posterior_samples.csv", "predictive.csv",
                                        "posterior.json"};

TEST_F(PosteriorProducts, WrittenUnderTemporaryNamesAndRenamedAtTheEnd) {
  write_products(false);
  EXPECT_EQ(names(), (std::set<std::string>{"chain.part.csv", "posterior_samples.part.csv",
                                            "predictive.part.csv", "posterior.part.json"}));
  ASSERT_EQ(publish_products(files), STATUS_OK);
  EXPECT_EQ(names(), PRODUCTS);
}

TEST_F(PosteriorProducts, ChainHoldsEveryStepOfEveryWalkerWithTheMassInKilograms) {
  write_products(false);
  ASSERT_EQ(publish_products(files), STATUS_OK);
  const std::vector<std::string> lines = lines_of(read_file(dir.file("chain.csv")));
  // The header and 320 rows, burn-in included.
  ASSERT_EQ(lines.size(), 1u + 8u * 40u);
  EXPECT_EQ(lines[0],
            "step,walker,eruption_mass_kg,plume_height_m,log_prior,log_likelihood,misfit");
  // Rows run through the walkers within a step; steps count from 1 and walkers from 0. Row k = 19
  // is step 19 / 8 + 1 = 3, walker 19 % 8 = 3.
  for (size_t k = 0; k < steps.states.size(); k++) {
    const std::vector<std::string> f = split(lines[k + 1], ',');
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(std::stoll(f[0]), (long long)(k / 8 + 1));
    EXPECT_EQ(std::stoi(f[1]), (int)(k % 8));
    const WalkerState& w = steps.states[k];
    // Compared exactly: the text must carry enough digits to give back the same double, here the
    // sampled log10 turned into kg.
    EXPECT_EQ(strtod(f[2].c_str(), nullptr), pow(10.0, w.x[0]));
    EXPECT_EQ(strtod(f[3].c_str(), nullptr), w.x[1]);
    EXPECT_EQ(strtod(f[4].c_str(), nullptr), w.log_prior);
    EXPECT_EQ(strtod(f[5].c_str(), nullptr), w.log_likelihood);
    EXPECT_EQ(strtod(f[6].c_str(), nullptr), w.misfit);
  }
}

TEST_F(PosteriorProducts, SamplesAreWhatTheHazardReadsWithTheFixedParametersAtTheirValues) {
  write_products(false);
  ASSERT_EQ(publish_products(files), STATUS_OK);
  EXPECT_EQ(lines_of(read_file(dir.file("posterior_samples.csv")))[0],
            "step,walker,eruption_mass_kg,alpha,median_phi,plume_height_m");
  std::vector<RunSample> runs;
  ASSERT_EQ(read_samples(dir.file("posterior_samples.csv").c_str(), s.er, runs), STATUS_OK);
  ASSERT_EQ(runs.size(), 8u * 30u);
  const KeptSamples& kept = r.chain.kept;
  // The same order as in the chain, with i counted from the first kept step: k = 19 is i = 2,
  // walker 3.
  for (size_t k = 0; k < runs.size(); k++) {
    const int64_t i = (int64_t)(k / 8);
    const int32_t w = (int32_t)(k % 8);
    EXPECT_EQ(runs[k].eruption_mass, pow(10.0, kept.coordinate(0, w, i)));
    EXPECT_EQ(runs[k].plume_height, kept.coordinate(1, w, i));
    EXPECT_EQ(runs[k].alpha, KNOWN_ALPHA);
    EXPECT_EQ(runs[k].median_grainsize, KNOWN_MEDIAN);
  }
  // The same positions as every step's states after the burn-in.
  EXPECT_EQ(kept.coordinate(1, 3, 0), steps.states[(size_t)(burn * 8 + 3)].x[1]);
}

TEST_F(PosteriorProducts, ASampledFractionHasItsColumn) {
  write_products(true);
  ASSERT_EQ(publish_products(files), STATUS_OK);
  EXPECT_EQ(lines_of(read_file(dir.file("posterior_samples.csv")))[0],
            "step,walker,eruption_mass_kg,alpha,median_phi,plume_height_m,aggregate_fraction");
  EXPECT_EQ(lines_of(read_file(dir.file("chain.csv")))[0],
            "step,walker,eruption_mass_kg,plume_height_m,aggregate_fraction,log_prior,"
            "log_likelihood,misfit");
}

TEST_F(PosteriorProducts, PredictiveAndSummary) {
  write_products(false);
  ASSERT_EQ(publish_products(files), STATUS_OK);
  const std::vector<std::string> lines = lines_of(read_file(dir.file("predictive.csv")));
  ASSERT_EQ(lines.size(), 1 + s.points.size());
  EXPECT_EQ(lines[0],
            "point,easting_m,northing_m,elevation_m,observed_kg_m2,model_at_best_kg_m2,"
            "model_p5_no_error_kg_m2,model_p50_no_error_kg_m2,model_p95_no_error_kg_m2");
  for (size_t i = 0; i < s.points.size(); i++) {
    const std::vector<std::string> f = split(lines[i + 1], ',');
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(strtod(f[4].c_str(), nullptr), s.points[i].observed_mass);
    EXPECT_EQ(strtod(f[5].c_str(), nullptr), predictive[i].at_best);
    EXPECT_LE(predictive[i].p5, predictive[i].p50);
    EXPECT_LE(predictive[i].p50, predictive[i].p95);
    // Strictly greater: a set of draws that all gave one load would pass the two checks above but
    // not this one.
    EXPECT_GT(predictive[i].p95, predictive[i].p5);
  }

  const nlohmann::json j = nlohmann::json::parse(read_file(dir.file("posterior.json")));
  ASSERT_EQ(j["parameters"].size(), 2u);
  EXPECT_EQ(j["parameters"][0]["name"], "log10_eruption_mass");
  EXPECT_EQ(j["parameters"][1]["name"], "plume_height_m");
  EXPECT_EQ(j["parameters"][1]["prior"]["sd"], 900.0);
  EXPECT_TRUE(j["parameters"][0]["prior"].is_null());
  EXPECT_EQ(j["parameters"][1]["p50"].get<double>(), summary.coordinate[1].percentile[2]);
  // Index 2 is the median and 4 the 95 % point. A power of ten keeps the order of the samples, so
  // the percentile in kg is the power of the percentile in log10.
  EXPECT_EQ(j["parameters"][0]["in_kg"]["p95"].get<double>(),
            pow(10.0, summary.coordinate[0].percentile[4]));
  EXPECT_EQ(j["settings"]["fixed"]["alpha"], KNOWN_ALPHA);
  EXPECT_EQ(j["settings"]["walkers"], 8);
  EXPECT_EQ(j["inputs"]["wind"]["sha256"], "cc");
  EXPECT_EQ(j["evaluations"].get<int64_t>(), r.run.evaluations);
  EXPECT_EQ(j["correlation"]["matrix"][0][0], 1.0);
  // 30 kept steps can hold no 50 autocorrelation times: the warning says so.
  EXPECT_TRUE(j["too_short"].get<bool>());
  ASSERT_GE(j["warnings"].size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // figures in the brackets free.
  EXPECT_EQ(j["warnings"][0].get<std::string>().rfind(
                "the chain is too short to trust its intervals (", 0),
            0u);
}

TEST_F(PosteriorProducts, AFileThatCannotBeWrittenIsNamed) {
  // This directory is not created, so opening the temporary file fails, and the message must name
  // that file rather than chain.csv.
  files.dir = dir.file("missing");
  files.kind = "posterior";
  testing::internal::CaptureStderr();
  ChainCsv chain;
  EXPECT_EQ(chain.open(files, s.model.space), STATUS_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot write posterior file=[" + dir.file("missing") +
                "/chain.part.csv]:[No such file or directory]. Exiting.\n");
}

TEST_F(PosteriorProducts, PicturesScriptWritesEveryPictureAndAnOfflinePage) {
  write_products(true);
  ASSERT_EQ(publish_products(files), STATUS_OK);
  // Agg draws without a display. Both output streams go to script.txt, which explains a failure
  // and supplies the last line checked below.
  const std::string cmd = "cd '" + dir.path +
                          "' && MPLBACKEND=Agg /usr/bin/python3 '" VULMAR_TEST_DATA
                          "/../scripts/posterior_pictures.py' . > script.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir.file("script.txt"));
  const std::vector<std::string> said = lines_of(read_file(dir.file("script.txt")));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "Posterior: ./posterior.html");
  std::set<std::string> pngs;
  for (const std::string& name : names()) {
    if (!ends_with(name, ".png")) continue;
    pngs.insert(name);
    const std::string bytes = read_file(dir.file(name));
    // The eight bytes that open any PNG file.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_GT(bytes.size(), 10000u) << name;
  }
  EXPECT_EQ(pngs, (std::set<std::string>{"corner.png", "traces.png", "predictive.png"}));
  const std::string page = read_file(dir.file("posterior.html"));
  // The page must show exactly the pictures written, with none missing and none extra.
  EXPECT_EQ(image_sources(page), pngs);
  // Strict on purpose: even a plain link in the text would fail, not only a script or picture
  // loaded from the network.
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_NE(page.find("the chain is too short to trust its intervals"), std::string::npos);
}

}  // namespace
