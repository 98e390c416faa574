// The wind profile file: height (m above sea level), speed (m/s) and direction (degrees from
// north, the way the wind blows) per line, resampled at the levels of the column.
#pragma once

#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/wind_layout.hpp"

// Lays out the col_steps + 1 levels of `er`'s column from the vent to the plume height and
// resamples `in` at each, logging every level on `log`; directions end in radians. Returns
// STATUS_FAILED, with the message written, on a bad line or a block that cannot be allocated.
Status read_wind(FILE* in, const Eruption& er, FILE* log, WindProfile& out);
// Parses every data line of `in` (every line that does not begin with "#") into a new block of
// lines in `out`, the stream left at its start. Returns STATUS_FAILED, with the message that
// read_wind gives, at the first line that is not three numbers, or on a block that cannot be
// allocated.
Status read_wind_lines(FILE* in, WindLines& out);
