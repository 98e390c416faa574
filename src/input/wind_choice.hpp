// Where a run's wind comes from, told by the wind file's first bytes: a text profile, read as it
// is, or a reanalysis read at the vent (a netCDF or GRIB file, or a directory of them), whose
// profile at WIND_TIME the run lays its levels out from. The profile's lines are the doubles that a text wind file holding it ("%.17g"
// per value) reads back, so a reanalysis gives the levels that its profile printed by
// --wind-profile and given as the wind file gives.
#pragma once

#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/wind_layout.hpp"
#include "core/wind_source.hpp"
#include "input/child_reader.hpp"
#include "input/reanalysis.hpp"
#include "input/wind.hpp"

struct WindChoice {
  WindSource source;           // source.reanalysis false: a text file, and nothing below is set
  ReanalysisWind reanalysis;   // the file or directory as read at the vent, every step
  ReanalysisProfile profile;   // its profile at WIND_TIME (or the first step of the span)
  WindLines lines;             // that profile's lines, as its text form reads back
};

// Opens the wind `path` for choose_wind: *in the file open at its start, or null when `path` is
// a directory. Returns STATUS_FAILED, with the line written, when the file cannot be opened.
Status open_wind(const char* path, FILE** in);

// Chooses the wind of the file `path`, open as `in` at its start (null: `path` is a directory):
// a text file is left to be read; a reanalysis is read at the vent (in degrees: as configured under LONLAT 1, else
// from the metres of the PROJECTION named) and its profile taken at WIND_TIME or, when no
// WIND_TIME is given and `time_required` is false, at the first step at or after WIND_START
// (the last step when none is); the profile's comment lines and its levels are logged on `log`.
// The file or directory is read in a child process, forked by `readers` when given, else here,
// so that a library that crashes or hangs on a corrupt file ends only that child.
// Returns STATUS_FAILED, with one line written, on a zip file, WIND_FROM 1, a WIND_TIME
// absent (when required) or not a time, a vent not known in degrees, a file the reader refuses,
// a reader that crashed, hung or could not be had, or a value missing at the time asked.
Status choose_wind(FILE* in, const char* path, const Configuration& config,
                   const CoordinateSystem& coordinates, FILE* log, bool time_required,
                   ReaderHost* readers, WindChoice& out);

// The levels of `er`'s column laid out from the chosen wind, logged as read_wind logs them: from
// the text file `in` (directions as `given`), or from the profile's lines. Returns
// STATUS_FAILED, with the message written, as read_wind does.
Status read_chosen_wind(FILE* in, const WindChoice& wind, const Eruption& er, FILE* log,
                        WindDirections given, WindProfile& out);
// Every data line of the chosen wind into `out`: the text file's, as read_wind_lines reads them,
// or the profile's. Returns STATUS_FAILED, with the message written, as read_wind_lines does.
Status chosen_wind_lines(FILE* in, const WindChoice& wind, WindDirections given, WindLines& out);

// The lines of `profile` as a text wind file holding it reads them back: each value as its
// "%.17g" reads back, which is the value itself but for a NaN, which reads back as the plain NaN
// of its sign. Returns STATUS_FAILED, with the message written, when the block cannot be had.
Status profile_wind_lines(const ReanalysisProfile& profile, WindLines& out);
