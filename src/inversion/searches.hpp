// The run of searches: a set-up before each, the search from its seed, the best of them all.
#pragma once

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/evaluate.hpp"

// What the caller of the run decides and sees: each search's seed, each result as it comes.
struct SearchListener {
  // The seed of search `search`, asked for once per search, in order.
  virtual unsigned int seed_of(int search) = 0;
  // Search `search` ended with `result`; `best` is the best so far, this one included.
  // A status other than STATUS_OK ends the run.
  virtual Status on_result(int search, const SearchResult& result, const SearchResult& best) = 0;

 protected:
  ~SearchListener() = default;
};

// What the run says when the first evaluation of search 0 gives no finite deposit.
constexpr char NO_FINITE_DEPOSIT[] =
    "The model gives no finite deposit for these inputs: check DIFFUSION_COEFFICIENT "
    "(when fall times can be shorter than FALL_TIME_THRESHOLD), EDDY_CONST, PLUME_RATIO, "
    "and observed values that are not numbers. Exiting.\n";

// Runs settings.searches searches of `er` at the points, each after a set-up from the record as
// the search before left it. *best is the result with the smallest misfit, the earliest of
// equals. Returns STATUS_FAILED after writing the message to `messages` when the first
// evaluation gives no finite deposit, and when a set-up fails or the listener refuses.
Status run_searches(Evaluator& ev, Eruption& er, PointSet pts, const SearchSettings& settings,
                    SearchListener& listener, TextSink& messages, SearchResult* best);
