#include "driver/stages.hpp"
#include "inversion/misfit.hpp"
#include "inversion/searches.hpp"
#include "output/progress.hpp"
#include "output/results.hpp"
#include "output/stderr_sink.hpp"

namespace {
// Seeds from the seed source; each result line written as its search ends, with the progress.
struct ResultWriter final : SearchListener {
  ResultWriter(SeedSource& s, int n) : seeds(s), searches(n) {}
  unsigned int seed_of(int search) override { return next_seed(seeds, search); }
  Status on_result(int search, const SearchResult& result, const SearchResult& best) override {
    if (write_result_line(result) != STATUS_OK) return STATUS_FAILED;
    progress_show(search + 1, searches, best.rmse);
    return STATUS_OK;
  }
  SeedSource& seeds;
  int searches;
};
}  // namespace

Status run_inversion(RunState& run, SeedSource& seeds) {
  StderrSink to_stderr;
  ModelSetup setup(run.log);
  DepositScratch scratch;
  Evaluator ev{setup, scratch, to_stderr, run.wind.levels};
  const SearchSettings& settings = run.config.search;
  ev.misfit_kind = settings.misfit;
  ev.load_floor = settings.load_floor;
  if (settings.wind_follows_plume == 1) ev.follow_lines = &run.wind_lines;

  write_results_header(find_misfit_kind(settings.misfit)->header_word);
  progress_start();
  ResultWriter writer(seeds, settings.searches);
  SearchResult best;
  if (run_searches(ev, run.config.eruption, run.points, settings, writer, to_stderr, &best) !=
      STATUS_OK)
    return STATUS_FAILED;

  progress_erase();
  if (write_summary(best, run.config.eruption) != STATUS_OK) return STATUS_FAILED;
  fprintf(run.log, "Finished.\n");
  return STATUS_OK;
}
