/*
 * Carries one request through an OrderedRun: prepare, then the threads, then finish, whose status
 * becomes the run's.
 */
#include "parallel/side_by_side.hpp"

#include "parallel/search_engine.hpp"

Status run_searches_side_by_side(const SearchRequest& request, SearchResult* best) {
  *best = {};
  if (request.settings->searches <= 0) return STATUS_OK;
  OrderedRun run(request);
  if (run.prepare() != STATUS_OK) return STATUS_FAILED;
  run.run_threads();
  return run.finish(best);
}
