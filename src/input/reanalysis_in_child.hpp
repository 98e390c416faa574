// A reanalysis file read in a child process (input/child_reader.hpp), so that a crash or a hang
// of the netCDF library on a corrupt file ends the run with one line and status 1.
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
  ChildJob job = nullptr;      // what the child runs on the request; null: read_reanalysis
  double seconds = 0;          // the time limit; 0: 60 s, and 60 s more each whole gigabyte of the file
};

// Reads `path` at `vent` into `out` as read_reanalysis does, in a child: the same record bit
// for bit, and the same line on standard error when the reader refuses the file. Returns
// STATUS_FAILED, with one line written, also when the child crashes, is ended by a signal,
// exits without its result, outlasts the time limit, or cannot be had.
Status read_reanalysis_in_child(const char* path, const LonLat& vent, ReanalysisWind& out,
                                const ChildReading& how = {});
