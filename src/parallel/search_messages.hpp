// The searches' messages between ranks: what rank 0 sends every other rank to search from, and
// a search's outcome as a rank sends it back. Each is written by one function and read back by
// its twin, which checks every count against the message and against the run.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "core/wind_layout.hpp"
#include "parallel/message.hpp"
#include "parallel/search_engine.hpp"
#include "parallel/spread_settings.hpp"

// Rank 0's message of what the searches run from: the configuration, the points, the wind's
// `levels` levels, the wind file's lines (read only under WIND_FOLLOWS_PLUME 1) and the grain
// sizes (null: none given).
Message search_inputs_message(const Configuration& config, PointSet pts, const WindLevel* wind,
                              int levels, const WindLines& lines, const GrainSizeData* grain_sizes);

// What a rank searches from, as it got it, in blocks of its own; `spread` points into them.
struct SearchInputs {
  SearchInputs() = default;
  SearchInputs(const SearchInputs&) = delete;
  SearchInputs& operator=(const SearchInputs&) = delete;

  Configuration config;
  std::vector<Point> points;
  std::vector<WindLevel> wind;  // col_steps + 1 levels
  std::vector<WindLine> lines;
  WindLines line_record;
  GrainSizeData grain_sizes;  // no bins: none given
  std::vector<double> edges, percent;
  std::vector<int32_t> first_class, site_points;
  SpreadSettings spread;  // the lines under WIND_FOLLOWS_PLUME 1, the grain sizes when given
  PointSet point_set() { return PointSet{points.data(), (int32_t)points.size()}; }
};

// Reads what search_inputs_message wrote into `in`. STATUS_FAILED after one line on `log` when
// the message is malformed: short, too long, or counts that do not fit the configuration (wind
// levels other than its column's, grain sizes at points that are not there).
Status read_search_inputs(const Message& m, SearchInputs& in, FILE* log);

// A rank's message of the outcome of search o.search: its status, result, record and reports.
Message outcome_message(const Outcome& o);
// Reads an outcome into *search and `o` (its status, result, record and reports), when its
// search k is one that `running(k)` says its sender was handed and has not yet sent back.
// STATUS_FAILED after one line on `log` when the message is malformed or names another search.
Status read_outcome(const Message& m, const std::function<bool(int)>& running, int* search,
                    Outcome& o, FILE* log);

// A rank's request for a search, for its thread `thread`.
Message request_message(int thread);
// Reads a request into *thread, one of the `threads` threads a rank may have.
Status read_request(const Message& m, int threads, int* thread, FILE* log);
// Rank 0's reply to the request of thread `thread`: the search handed out (-1: none left) and
// its seed.
Message reply_message(int thread, int search, unsigned int seed);
// Reads a reply into *search (-1, or one of the run's `searches`) and *seed.
Status read_reply(const Message& m, int searches, int* search, unsigned int* seed, FILE* log);
