// netCDF variables each on coordinates of its own (THREDDS writes the height on isobaric1 and
// time, the winds on isobaric and time1), and netCDF files of a directory that hold some of the
// quantities (NCEP's yearly files of one variable each): every step and level of each variable
// read at the vent as a field (input/reanalysis_fields.hpp), for the fields of all of them to be
// put together by pressure and time.
#pragma once

#include <string>
#include <vector>

#include "input/netcdf_parts.hpp"

namespace netcdf_parts {

// The fields of each variable of `vars` that was found (id >= 0) into `out` (path and vent set
// by the caller), each variable on its own dimensions and coordinates, with a note for each
// ("NAME on DIMENSIONS"). A level is its pressure, from the level coordinate's units (Pa, hPa,
// mbar, millibar); when they do not read as a pressure, it is refused if `pressure_needed`, and
// else the level stands as the coordinate's value (out.level_name is then the coordinate's name).
// Each variable's nodes round the vent must be those of the first. Returns STATUS_FAILED, with
// the line written, on any of those and on every refusal of the reader's parts.
Status read_variable_fields(int nc, const char* path, const ReanalysisLimits& limits, Variable (&vars)[QUANTITIES],
                            bool pressure_needed, VentFields& out, std::vector<std::string>& notes);

}  // namespace netcdf_parts

// The fields of the netCDF file `path` at `vent`, whatever of u, v and the height it holds (found
// by name, else as a converted file's), every level by its pressure; `layout` says what was read
// and on what; *none_held says whether it holds none of them (a directory's file of another
// variable, skipped), which is then no refusal. Returns STATUS_FAILED, with the line written, when
// it cannot be opened, and as read_variable_fields does.
Status read_netcdf_fields(const char* path, const LonLat& vent, const ReanalysisLimits& limits, VentFields& out,
                          std::string& layout, std::vector<std::string>& notes, bool* none_held);
