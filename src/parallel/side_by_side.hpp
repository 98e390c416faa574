// The run of searches spread over threads: searches side by side, each on a set-up, scratch,
// copy of the points and random source of its own, their results and reports written in search
// order, byte for byte what the serial run of searches writes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "core/wind_layout.hpp"
#include "inversion/searches.hpp"
#include "parallel/search_request.hpp"

// Runs settings->searches searches as run_searches runs them with an evaluator on `wind`, whose
// set-up reports failures to `log`, and whose reports go to `messages`: the same calls to the
// listener (seed_of when a search is handed out, in search order; on_result in search order, as
// soon as the result and every one before it are known), the same text to `messages`, the same
// *best and the same record left in `er`. Searches are handed out in index order to the
// threads; where searches alone cannot keep every thread busy (the last of a run, or fewer
// searches than threads), the idle threads help the running searches with their points.
// Returns STATUS_FAILED, as run_searches does, with nothing written after the failure.
Status run_searches_side_by_side(const SearchRequest& request, SearchResult* best);

// A run of searches as run_searches_side_by_side makes it: in one process, or over MPI ranks.
typedef Status (*SearchRunner)(const SearchRequest& request, SearchResult* best);
