// The winds of a hazard's runs: the text wind file's one profile, or a reanalysis file's
// profile at the vent at each run's time (drawn among its steps from WIND_START to WIND_END, or
// read from the samples file). Whoever hands runs their lines (the threads here, or rank 0 for
// the ranks) takes them from `HazardWinds::source()`.
#pragma once

#include <string>

#include "core/run_winds.hpp"
#include "driver/run_state.hpp"
#include "hazard/run_list.hpp"
#include "input/reanalysis_winds.hpp"
#include "input/samples.hpp"

struct HazardWinds {
  explicit HazardWinds(const RunState& run)
      : in_time(run.wind_choice.source.reanalysis), text(run.wind_lines),
        reanalysis(run.wind_choice.reanalysis) {}
  RunWinds& source() { return in_time ? static_cast<RunWinds&>(reanalysis) : text; }

  bool in_time;
  TextFileWinds text;
  ReanalysisRunWinds reanalysis;
};

// What the runs' winds were, for the summary and the log.
struct HazardWindSpan {
  bool in_time = false;
  bool drawn = false;      // drawn among the steps, else the samples' times
  char from[40] = {};      // the first and last time the runs could take ("...Z")
  char to[40] = {};
  int32_t steps = 0;       // drawn: the steps from `from` to `to`; read: the distinct times
};

// The wind times a samples file's runs may take with this run's wind file (`wind_path`), a
// run without one taking WIND_TIME when it is given.
SampleWindTimes sample_wind_times(const RunState& run, const char* wind_path);

// Settles every run's wind lines in `list` from `winds` (WIND_START and WIND_END bounding the
// steps drawn), writes the span on the log and fills `span`. Returns STATUS_FAILED, with one
// line written, when no step lies between the bounds or a profile cannot be made (a value
// missing at a step in the span).
Status settle_hazard_winds(const RunState& run, HazardWinds& winds, RunList& list,
                           HazardWindSpan& span);
