// What a run holds from start-up to its end. The driver owns it and passes it down.
#pragma once

#include <cstdio>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/wind_layout.hpp"
#include "input/child_reader.hpp"
#include "input/wind_choice.hpp"

struct ReportRequest;

struct RunState {
  Configuration config;        // as read; the searches move config.eruption
  PointSet points;             // the observation points, in file order
  WindProfile wind;            // the column's levels, laid out from the configured plume height
  WindLines wind_lines;        // the wind file's data lines, read under WIND_FOLLOWS_PLUME 1
  CoordinateSystem coordinates;  // the projected system named or chosen, if any
  FILE* log = nullptr;         // "node_"
  FILE* in_points = nullptr;   // the points file, open from the points stage on
  FILE* in_wind = nullptr;     // the wind file, open from the wind stage on
  ReportRequest* report = nullptr;  // the report asked for with --report, or null
  WindChoice wind_choice;      // where the wind came from: the text file, or a reanalysis
  GrainSizeData grain_sizes;   // the sieve data of --grain-sizes; no bins when not given
  const char* grain_sizes_path = nullptr;  // its path, as given
  ReaderHost* readers = nullptr;  // forks the reader of a netCDF wind; null: forked at the read
};

// The sieve data fitted with the loads, or null when none was given.
inline const GrainSizeData* fitted_grain_sizes(const RunState& run) {
  return run.grain_sizes.bins > 0 ? &run.grain_sizes : nullptr;
}

// Closes whichever input streams are open and ends the process with `status`.
[[noreturn]] void end_run(RunState& run, int status);
