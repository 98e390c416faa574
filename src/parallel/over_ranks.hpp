// The searches spread over the ranks of an MPI program. Rank 0 reads the inputs, sends every
// other rank the records it needs as plain data, hands out the searches in order as ranks ask
// for them, runs searches itself, and writes every result as the program does; the other ranks
// run the searches they are given, each on its threads side by side, and send back each result
// with its search's reports. Every call here is made by one thread at a time.
#pragma once

#include <cstdio>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "core/wind_layout.hpp"
#include "inversion/searches.hpp"
#include "parallel/message.hpp"
#include "parallel/search_request.hpp"
#include "parallel/spread_settings.hpp"

// Rank 0: sends every other rank the configuration, the points, the wind levels, the wind
// file's lines (read only under WIND_FOLLOWS_PLUME 1) and the grain sizes (null: none given).
void send_inputs(const Configuration& config, PointSet pts, const WindLevel* wind, int levels,
                 const WindLines& lines, const GrainSizeData* grain_sizes = nullptr);
// Rank 0: the run of searches over every rank, as run_searches_side_by_side runs them in one
// process: the same calls to the listener, text to `messages`, *best and record left in `er`.
// Before it returns, every other rank has stopped searching. STATUS_FAILED also when a rank
// failed (its message written where it failed).
Status run_searches_over_ranks(const SearchRequest& request, SearchResult* best);
// Any other rank, once rank 0's inputs (`first`) have come: runs the searches rank 0 hands it
// until it says no more, and returns once rank 0 knows it stopped. STATUS_FAILED when the rank
// failed, its message written and rank 0 told.
Status serve_searches(const Message& first);
