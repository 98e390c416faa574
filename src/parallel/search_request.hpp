// What a run of searches works from and reports to, however it is spread.
#pragma once

#include <cstdio>

#include "core/records.hpp"
#include "core/text_sink.hpp"
#include "inversion/searches.hpp"
#include "parallel/spread_settings.hpp"

// What a run of searches works from and reports to: the fields that run_searches takes, and
// how the run is spread.
struct SearchRequest {
  Eruption* er = nullptr;                   // as configured; left as the last search left it
  PointSet points = {};
  const WindLevel* wind = nullptr;          // the start-up levels
  const SearchSettings* settings = nullptr;
  FILE* log = nullptr;                      // where the set-ups report failures
  SearchListener* listener = nullptr;       // each search's seed and result
  TextSink* messages = nullptr;             // the evaluations' reports
  SpreadSettings spread = {};
};
