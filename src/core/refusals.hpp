// The one line of each kind of refusal, in the form of what it refuses: every refusal of a kind
// is made through its helper here, so that the lines of a kind read alike and a new reader or
// writer finds its form in one place. Each writes one whole line on standard error (the
// configuration's and the command line's may instead be built, as a Refusal, for a caller that
// writes them) and returns STATUS_FAILED. WHAT is a printf format, without the line's end.
#pragma once

#include <cstdio>

#include "core/status.hpp"

#define VULMAR_PRINTF(f, a) __attribute__((format(printf, f, a)))

// The configuration: "Configuration refused: WHAT.", WHAT naming the key, its value and what it
// must be ("PART_STEPS = 0, must be from 1 to 100").
Refusal configuration_refusal(const char* format, ...) VULMAR_PRINTF(1, 2);
Status refuse_configuration(const char* format, ...) VULMAR_PRINTF(1, 2);

// The command line, its options and what they ask for: "vulmar: WHAT", WHAT with its own end
// ("option '--grid' needs its value ...." or "... give a coarser --grid. Exiting."); the
// built one (an option's) at most 1023 bytes before its end.
Refusal command_line_refusal(const char* format, ...) VULMAR_PRINTF(1, 2);
Status refuse_command_line(const char* format, ...) VULMAR_PRINTF(1, 2);

// The points file: "Points file=[PATH] WHAT. Exiting.", WHAT naming the point or data line
// ("data line 3: observed load -1 is below 0, ...").
Status refuse_points(const char* path, const char* format, ...) VULMAR_PRINTF(2, 3);

// A wind file as a whole, whatever its kind: "Wind file=[PATH] WHAT. Exiting." ("is GRIB, not
// netCDF: ...", "could not be read: ...").
Status refuse_wind(const char* path, const char* format, ...) VULMAR_PRINTF(2, 3);

// What a netCDF wind file holds, as its reader finds it: "Wind file=[PATH]: WHAT. Exiting.",
// WHAT naming the variable, dimension or attribute (at most 1023 bytes of it).
Status refuse_wind_file(const char* path, const char* format, ...) VULMAR_PRINTF(2, 3);

// The grain-size file: "Grain-size file=[PATH] line N: WHAT. Exiting.", or, with `line` 0, of
// the file as a whole, "Grain-size file=[PATH] WHAT. Exiting." (at most 511 bytes of WHAT on a
// line).
Status refuse_grain_sizes(const char* path, long line, const char* format, ...)
    VULMAR_PRINTF(3, 4);

// A hazard's samples file: "Samples file=[PATH] line N: WHAT. Exiting.", or, with `line` 0,
// "Samples file=[PATH] WHAT. Exiting.".
Status refuse_samples(const char* path, long line, const char* format, ...) VULMAR_PRINTF(3, 4);

// The file of a drawn parameter's values (LIST_MASS ...): "LIST_NAME file=[PATH] line N: WHAT.
// Exiting.", or, with `line` 0, "LIST_NAME file=[PATH] WHAT. Exiting.", NAME the parameter's.
Status refuse_draw_list(const char* name, const char* path, long line, const char* format, ...)
    VULMAR_PRINTF(4, 5);

// A data line of the points or the text wind file that is not numbers, in the form these two
// files have always been refused in: "[line=N,ret=RET] Did not read in WHAT:[ERR]", ERR errno's
// text.
Status refuse_data_line(int line, int ret, const char* what);

// Opening, reading or writing a file: "Cannot VERB KIND file=[PATH]:[WHY]. Exiting." ("Cannot
// open wind file=[w.txt]:[No such file or directory]. Exiting."), WHY the text of errno `err`,
// or the library's own (GDAL's, netCDF's).
Status refuse_file(const char* verb, const char* kind, const char* path, int err);
Status refuse_file(const char* verb, const char* kind, const char* path, const char* why);
// Standard output that cannot take a product: "Cannot write WHAT to standard output:[ERR].
// Exiting." ("the point table"), ERR the text of `err`.
Status refuse_standard_output(const char* what, int err);
// A file written under a temporary name that cannot take its own: "Cannot rename KIND
// file=[FROM] to [TO]:[ERR]. Exiting.", ERR the text of `err`.
Status refuse_rename(const char* kind, const char* from, const char* to, int err);

// A block that cannot be allocated: "Cannot malloc memory for WHAT:[ERR]", ERR errno's text, on
// `to`.
Status refuse_allocation(FILE* to, const char* format, ...) VULMAR_PRINTF(2, 3);
