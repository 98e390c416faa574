/*
 * Takes one OrderedRun through prepare, run_threads and finish, in that order; when prepare fails,
 * neither of the others is called.
 */
#include "parallel/side_by_side.hpp"

#include "parallel/search_engine.hpp"

Status run_searches_side_by_side(Eruption& er, PointSet pts, const WindLevel* wind,
                                 const SearchSettings& settings, FILE* log,
                                 SearchListener& listener, TextSink& messages, SearchResult* best,
                                 const SpreadSettings& spread) {
  *best = {};
  // A zero or negative count succeeds, with *best already reset and er untouched.
  if (settings.searches <= 0) return STATUS_OK;
  OrderedRun run(er, pts, wind, settings, log, listener, messages, spread);
  if (run.prepare() != STATUS_OK) return STATUS_FAILED;
  run.run_threads();
  return run.finish(best);
}
