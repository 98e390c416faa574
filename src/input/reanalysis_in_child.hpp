// A reanalysis wind read in a child process (input/child_reader.hpp), so that a crash or a hang
// of the netCDF or ecCodes library on a corrupt file ends the run with one line and status 1:
// a netCDF file, a GRIB file or a directory of them, told apart in the child as in the parent.
//
// The cost is one fork (and the record's bytes through a pipe) each time a file is read: once a
// run, the hazard's included, since it reads its file once and takes every run's profile from
// that one read.
#pragma once

#include "input/child_reader.hpp"
#include "input/reanalysis.hpp"

// How the file is read in the child.
struct ChildReading {
  ReaderHost* host = nullptr;  // the process that forks the child; null: forked here
  ChildJob job = nullptr;      // what the child runs on the request; null: the reader of its kind
  double seconds = 0;          // the time limit; 0: 60 s, and 60 s more each whole gigabyte to read
};

// Reads `path` at `vent` into `out` as read_wind_directory (a directory), read_grib (a file that
// begins with "GRIB") or read_reanalysis (any other file) does, in a child: the same record bit
// for bit, and the same line on standard error when the reader refuses the file. Returns
// STATUS_FAILED, with one line written, also when the child crashes, is ended by a signal,
// exits without its result, outlasts the time limit, or cannot be had.
Status read_reanalysis_in_child(const char* path, const LonLat& vent, ReanalysisWind& out,
                                const ChildReading& how = {});
