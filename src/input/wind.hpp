// The wind profile file: height (m above sea level), speed (m/s) and direction (degrees from
// north, the way the wind blows, or with WIND_FROM where it blows from) per line, resampled at
// the levels of the column.
#pragma once

#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/wind_layout.hpp"

// What a wind file's directions say: where the wind blows towards (the program's own
// convention) or where it blows from (that of soundings and reanalysis).
enum WindDirections { WIND_BLOWS_TOWARDS = 0, WIND_BLOWS_FROM = 1 };

// Lays out the col_steps + 1 levels of `er`'s column from the vent to the plume height and
// resamples `in` at each, logging every level on `log`; directions end in radians. With
// WIND_BLOWS_FROM each data line's direction d is first turned to d + 180 below 180, else
// d - 180 (the calm line at sea level below the first is not a data line, and stays as it is).
// Returns STATUS_FAILED, with the message written, on a bad line or a block that cannot be
// allocated.
Status read_wind(FILE* in, const Eruption& er, FILE* log, WindProfile& out,
                 WindDirections given = WIND_BLOWS_TOWARDS);
// The same from lines held in memory (directions already as the program takes them), logged as
// read_wind logs the levels of a file that holds them. Returns STATUS_FAILED, with the message
// written, on a block that cannot be allocated.
Status read_wind_from_lines(const WindLines& lines, const Eruption& er, FILE* log,
                            WindProfile& out);
// Parses every data line of `in` (every line that does not begin with "#") into a new block of
// lines in `out`, the stream left at its start, each direction turned as read_wind turns it.
// Returns STATUS_FAILED, with the message that read_wind gives, at the first line that is not
// three numbers, or on a block that cannot be allocated.
Status read_wind_lines(FILE* in, WindLines& out, WindDirections given = WIND_BLOWS_TOWARDS);
