// --posterior DIR: the searches as a plain run makes them, then the ensemble sampler from the
// best of them, its products and its warnings.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/refusals.hpp"
#include "driver/stages.hpp"
#include "inversion/kept_chain.hpp"
#include "inversion/posterior_density.hpp"
#include "inversion/posterior_summary.hpp"
#include "output/output_dir.hpp"
#include "output/posterior_json.hpp"
#include "output/posterior_tables.hpp"
#include "output/progress.hpp"
#include "output/report_files.hpp"
#include "output/stderr_sink.hpp"
#include "parallel/ensemble_side_by_side.hpp"

namespace {

// Counts the plume model's reports from the sampler's evaluations, which may come by the
// thousand, and keeps the first to be told once at the end.
struct CountedText final : TextSink {
  void write(const char* text) override {
    if (count++ == 0) first = text;
  }
  int64_t count = 0;
  std::string first;
};

// Streams every step into chain.csv and shows the progress line.
struct StepWriter final : ChainListener {
  StepWriter(ChainCsv& c, int64_t n) : csv(c), steps(n) {}
  Status on_step(int64_t step, const WalkerState* walkers, int32_t count,
                 int64_t accepted) override {
    csv.write_step(step, walkers, count);
    progress_show_steps(step, steps, (double)accepted / ((double)count * (double)step));
    return STATUS_OK;
  }
  ChainCsv& csv;
  int64_t steps;
};

// A prior of the configuration as the density takes it.
NormalPrior prior_of(const PriorKeys& k) {
  if (std::isnan(k.mean)) return NormalPrior{};
  return NormalPrior{true, k.mean, k.sd};
}

// What the density is of: the eruption as configured, the box's sampled coordinates, the priors
// and error scales of the configuration.
PosteriorModel model_of(const Configuration& config) {
  const SearchSettings& s = config.search;
  const bool searched = aggregate_fraction_searched(s.box);
  const double fraction = config.eruption.aggregation.fraction;
  PosteriorModel m;
  m.configured = config.eruption;
  m.space = posterior_space(s.box, s.log_mass, searched ? s.box.min_aggregate_fraction : fraction,
                            searched ? s.box.max_aggregate_fraction : fraction);
  const PosteriorSettings& p = config.posterior;
  m.prior[POSTERIOR_MASS] = prior_of(p.log10_mass);
  m.prior[POSTERIOR_ALPHA] = prior_of(p.alpha);
  m.prior[POSTERIOR_MEDIAN] = prior_of(p.median_phi);
  m.prior[POSTERIOR_HEIGHT] = prior_of(p.plume_height);
  m.prior[POSTERIOR_AGGREGATE] = prior_of(p.aggregate_fraction);
  m.load_error = p.load_error;
  m.class_error = p.class_error;
  return m;
}

// The best search result in the sampled coordinates (log10 of the mass under LOG_MASS 1).
void start_of(const PosteriorSpace& space, const SearchResult& best, double* x) {
  const SearchEnd end = search_end(best, best.aggregate_fraction);
  for (int32_t j = 0; j < space.dimensions; j++) {
    const int32_t p = space.parameter[j];
    x[j] = p == POSTERIOR_MASS && space.log_mass ? log10(end.value[p]) : end.value[p];
  }
}

// What the run carries from the searches to the products.
struct PosteriorRun {
  const char* dir = nullptr;
  std::string hashes[3];
  std::string grain_sizes_sha256;
  std::vector<SearchResult> results;
  std::vector<unsigned int> search_seeds;  // in search order
  SearchResult best = {};
  int32_t best_search = 0;  // the best's index in `results`: the sampler's start
  PosteriorModel model;
  SamplerSettings sampler;
  int64_t burn = 0;
  bool seed_fixed = false;
  KeptChain kept;
  SamplerRun sampled;
  int threads = 1;
  CountedText reports;
};

// The sampler's run over every thread, chain.csv streamed, the positions after the burn-in kept,
// the predictive loads at the points; then the other products.
Status sample(const RunState& run, PosteriorRun& p, ProductFiles& files,
              std::vector<PointPredictive>& predictive) {
  StderrSink messages;
  const Configuration& config = run.config;
  const PosteriorSpace& space = p.model.space;
  WalkersSideBySide side(p.model, run.points, run.wind.levels, config.search, run.log, p.reports,
                         spread_of_run(run));
  if (side.prepare() != STATUS_OK) return STATUS_FAILED;
  p.threads = side.threads();
  ChainCsv chain;
  if (chain.open(files, space) != STATUS_OK) return STATUS_FAILED;
  if (p.kept.make_room(p.sampler.walkers, space.dimensions, p.sampler.steps, p.burn, messages) !=
      STATUS_OK)
    return STATUS_FAILED;
  StepWriter writer(chain, p.sampler.steps);
  ChainListeners listeners;
  listeners.listeners = {&p.kept, &writer};
  double start[POSTERIOR_PARAMETERS];
  start_of(space, p.best, start);
  progress_start();
  Status status = run_ensemble_side_by_side(space, p.sampler, start, side, listeners, messages,
                                            p.reports, &p.sampled);
  progress_erase();
  if (chain.close() != STATUS_OK || status != STATUS_OK) return STATUS_FAILED;
  if (write_posterior_samples_csv(files, space, p.kept.kept) != STATUS_OK) return STATUS_FAILED;
  if (predictive_loads(side, p.kept, predictive) != STATUS_OK) return STATUS_FAILED;
  return write_predictive_csv(files, run.points, predictive);
}

// The summary's warnings on standard error and in posterior.json, which is written last.
Status summarise(const RunState& run, const PosteriorRun& p, char* const files[3],
                 double started, ProductFiles& products) {
  PosteriorSummary summary = summarise_posterior(p.kept, p.sampled, p.sampler.steps);
  std::vector<SearchEnd> ends;
  for (const SearchResult& r : p.results) ends.push_back(search_end(r, r.aggregate_fraction));
  summary.other_modes = other_modes(p.model.space, summary, ends, p.best_search);
  const std::vector<std::string> warnings = posterior_warnings(p.model.space, summary);
  if (p.reports.count > 0)
    fprintf(stderr, "The plume model reported %lld times in the posterior's evaluations; the "
            "first:\n%s", (long long)p.reports.count, p.reports.first.c_str());
  for (const std::string& w : warnings) fprintf(stderr, "Warning: %s.\n", w.c_str());
  PosteriorReport report;
  report.version = VULMAR_VERSION;
  for (int k = 0; k < 3; k++) report.input_paths[k] = files[k];
  report.input_sha256 = p.hashes;
  report.grain_sizes_path = fitted_grain_sizes(run) != nullptr ? run.grain_sizes_path : nullptr;
  report.grain_sizes_sha256 = p.grain_sizes_sha256;
  const std::string misfit = misfit_header_word(run.config.search.misfit,
                                                fitted_grain_sizes(run) != nullptr);
  report.misfit_name = misfit.c_str();
  report.space = &p.model.space;
  report.prior = p.model.prior;
  report.load_error = p.model.load_error;
  report.class_error = p.model.class_error;
  report.walkers = p.sampler.walkers;
  report.steps = p.sampler.steps;
  report.burn = p.burn;
  report.seed = p.sampler.seed;
  report.seed_fixed = p.seed_fixed;
  report.search_seeds = &p.search_seeds;
  report.start_search = p.best_search;
  const SearchEnd start = ends[(size_t)p.best_search];
  report.start = &start;
  report.threads = p.threads;
  report.summary = &summary;
  report.warnings = &warnings;
  report.wall_time_s = monotonic_seconds() - started;
  return write_posterior_json(products, report);
}

// With its error scale inferred (0), a group's likelihood is (sum of its n terms)^(-n/2). With n
// no more than the parameters sampled, the model can meet all n values at once, and near where
// it does the density grows faster than the room shrinks: it has no finite integral, and the
// samples would stand for no distribution. Refused, the loads' group first, then the grain
// sizes' (point, bin) pairs.
Status refuse_inferred_error(const RunState& run, const PosteriorModel& m) {
  const int32_t sampled = m.space.dimensions;
  if (!(m.load_error > 0.0) && run.points.count <= sampled) {
    return refuse_configuration(
        "LOAD_ERROR = 0 infers the loads' error from the points: needs more points (%d) than "
        "parameters sampled (%d); give LOAD_ERROR above 0",
        run.points.count, sampled);
  }
  const GrainSizeData* g = fitted_grain_sizes(run);
  if (g == nullptr || m.class_error > 0.0) return STATUS_OK;
  const int64_t pairs = (int64_t)g->sites * g->bins;
  if (pairs > sampled) return STATUS_OK;
  return refuse_configuration(
      "CLASS_ERROR = 0 infers the grain sizes' error from the (point, bin) pairs: needs more "
      "pairs (%lld) than parameters sampled (%d); give CLASS_ERROR above 0",
      (long long)pairs, sampled);
}

// The model, refused when its inferred error has too few terms; the directory and the inputs'
// hashes, before the searches: what the products name is what the run read.
Status prepare(const RunState& run, const Options& options, char* const files[3],
               PosteriorRun& p) {
  p.model = model_of(run.config);
  if (refuse_inferred_error(run, p.model) != STATUS_OK) return STATUS_FAILED;
  p.dir = options.posterior_dir;
  if (make_output_dir(p.dir, "posterior") != STATUS_OK) return STATUS_FAILED;
  const char* paths[3] = {files[0], files[1], files[2]};
  if (hash_inputs(paths, p.hashes) != STATUS_OK) return STATUS_FAILED;
  if (fitted_grain_sizes(run) != nullptr) p.grain_sizes_sha256 = file_sha256(run.grain_sizes_path);
  const PosteriorSettings& s = run.config.posterior;
  p.sampler.walkers = s.walkers;
  p.sampler.steps = s.steps;
  p.burn = burn_of(s);
  return STATUS_OK;
}

// The best search's index in `results`, by the searches' own rule: the least misfit, the
// earliest of equals.
int32_t best_search_of(const std::vector<SearchResult>& results) {
  int32_t best = 0;
  for (size_t k = 1; k < results.size(); k++)
    if (results[k].misfit < results[(size_t)best].misfit) best = (int32_t)k;
  return best;
}

}  // namespace

Status run_posterior(RunState& run, const Options& options, char* const files[3],
                     SeedSource& seeds, double started, SearchRunner runner) {
  PosteriorRun p;
  if (prepare(run, options, files, p) != STATUS_OK) return STATUS_FAILED;
  if (run_searches_of_run(run, seeds, runner, &p.results, &p.best, &p.search_seeds) != STATUS_OK)
    return STATUS_FAILED;
  p.best_search = best_search_of(p.results);
  p.seed_fixed = seeds.fixed;
  p.sampler.seed = seeds.fixed ? seeds.base : (uint32_t)time(nullptr);
  fprintf(stderr, "Posterior seed = %u\n", p.sampler.seed);

  ProductFiles products;
  products.dir = p.dir;
  products.kind = "posterior";
  std::vector<PointPredictive> predictive;
  Status status = sample(run, p, products, predictive);
  if (status == STATUS_OK) status = summarise(run, p, files, started, products);
  if (status == STATUS_OK) status = publish_products(products);
  if (status != STATUS_OK) {
    discard_products(products);
    return STATUS_FAILED;
  }
  fprintf(run.log, "Finished.\n");
  return STATUS_OK;
}
