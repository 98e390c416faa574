// The observation points file: easting, northing, elevation (m) and observed load (kg/m2); with
// LONLAT 1 the first two are longitude and latitude, which project_points turns into metres.
#pragma once

#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"

// Reads every data line of `in` into a new block of points in `out`, with part_steps per-class
// values cleared; `name` is the path, for messages; the closing line goes to `log`. Returns
// STATUS_FAILED, with the message written, on a line that is not four numbers, a file that
// ends early or a block that cannot be allocated.
Status read_points(FILE* in, const char* name, int32_t part_steps, FILE* log, PointSet& out);
