/*
 * Runs the inversion's searches through the runner the caller passes and writes what they find.
 * One request is built from the run's state with a ResultWriter as its listener, so the runner
 * gets its seeds and hands back its results through the same object. The request holds pointers
 * into the run and to locals, which must outlive the runner's call. The table's header comes
 * before the searches, the summary and any report only after they succeed.
 */
#include <string>
#include <vector>

#include "driver/report.hpp"
#include "driver/stages.hpp"
#include "inversion/misfit.hpp"
#include "inversion/searches.hpp"
#include "output/progress.hpp"
#include "output/results.hpp"
#include "output/stderr_sink.hpp"
#include "parallel/side_by_side.hpp"

namespace {
// Seeds from the seed source; each result line written as its search ends, with the progress.
struct ResultWriter final : SearchListener {
  ResultWriter(SeedSource& s, int n, ReportRequest* r, std::vector<SearchResult>* k, bool f)
      : seeds(s), searches(n), report(r), kept(k), fraction(f) {}
  unsigned int seed_of(int search) override {
    unsigned int seed = next_seed(seeds, search);
    // Seeds are appended in the order of the calls, not placed by search number.
    if (report != nullptr) report->seeds.push_back(seed);
    if (kept_seeds != nullptr) kept_seeds->push_back(seed);
    return seed;
  }
  Status on_result(int search, const SearchResult& result, const SearchResult& best) override {
    if (report != nullptr) report->results.push_back(result);
    if (kept != nullptr) kept->push_back(result);
    // A result line that cannot be written fails the callback, though the result is already
    // gathered by then.
    if (write_result_line(result, fraction) != STATUS_OK) return STATUS_FAILED;
    // Searches count from 0: of 10, search 0 shows as 1 and search 9 as 10.
    progress_show(search + 1, searches, best.misfit);
    return STATUS_OK;
  }
  SeedSource& seeds;
  int searches;
  ReportRequest* report;  // gathers the seeds and results, when a report is asked for
  std::vector<SearchResult>* kept;  // gathers the results, when asked for
  std::vector<unsigned int>* kept_seeds = nullptr;  // gathers the seeds, when asked for
  bool fraction;          // the aggregated fraction is searched: its column too
};
}  // namespace

std::string misfit_header_word(int32_t misfit, bool grain_sizes) {
  // `misfit` must be a kind that find_misfit_kind finds, as its row is read at once.
  std::string word = find_misfit_kind(misfit)->header_word;
  return grain_sizes ? word + "+classes" : word;
}

SpreadSettings spread_of_run(const RunState& run) {
  SpreadSettings spread;
  // The spread points at the run's own wind lines, so the run must outlive it.
  if (run.config.search.wind_follows_plume) spread.follow_lines = &run.wind_lines;
  spread.grain_sizes = fitted_grain_sizes(run);
  return spread;
}

// `results` and `search_seeds` may be null, and nothing is then gathered for the caller; `best`
// may not, since the summary reads it.
Status run_searches_of_run(RunState& run, SeedSource& seeds, SearchRunner runner,
                          std::vector<SearchResult>* results, SearchResult* best,
                          std::vector<unsigned int>* search_seeds) {
  StderrSink to_stderr;
  const SearchSettings& settings = run.config.search;
  const bool fraction = aggregate_fraction_searched(settings.box);
  ResultWriter writer(seeds, settings.searches, run.report, results, fraction);
  writer.kept_seeds = search_seeds;
  SearchRequest request;
  request.er = &run.config.eruption;
  request.points = run.points;
  request.wind = run.wind.levels;
  request.settings = &settings;
  request.log = run.log;
  request.listener = &writer;
  request.messages = &to_stderr;
  request.spread = spread_of_run(run);

  const bool classes = request.spread.grain_sizes != nullptr;
  write_results_header(misfit_header_word(settings.misfit, classes).c_str(), fraction);
  progress_start();
  if (runner(request, best) != STATUS_OK) return STATUS_FAILED;

  // The progress is cleared first so that the summary does not land on it.
  progress_erase();
  if (write_summary(*best, run.config.eruption) != STATUS_OK) return STATUS_FAILED;
  if (run.report != nullptr && write_report(run, *run.report, *best) != STATUS_OK)
    return STATUS_FAILED;
  return STATUS_OK;
}

Status run_inversion(RunState& run, SeedSource& seeds, SearchRunner runner) {
  SearchResult best;
  if (run_searches_of_run(run, seeds, runner, nullptr, &best) != STATUS_OK) return STATUS_FAILED;
  fprintf(run.log, "Finished.\n");
  return STATUS_OK;
}
