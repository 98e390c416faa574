// Process-wide state of the run: the eruption record, points, wind table and streams.
#pragma once

#include <cstdio>

#include "vulmar.hpp"

extern Eruption e;
extern Point* pt;           // num_pts observation points, in file order
extern int32_t num_pts;
extern WindLevel** W;       // one wind day: W[0] holds COL_STEPS + 1 levels
extern FILE* log_file;      // "node_"
extern FILE* in_points;
extern FILE* in_wind;

// Closes whichever input streams are open and ends the process with `status`.
[[noreturn]] void exit_now(int status);
