// Files converted from GRIB to netCDF (GFS as a THREDDS server gives it, and the files of other
// converters): their variables carry no standard_name and are named for their GRIB parameter and
// level type ("u-component_of_wind_isobaric", "Geopotential_height_isobaric"). They are found by
// their GRIB parameter attributes, else by their long names, only where the names and standard
// names of find_by_name find nothing.
#pragma once

#include "input/netcdf_parts.hpp"

namespace netcdf_parts {

// Finds each quantity not found yet (id < 0) among the variables that carry its GRIB parameter:
// Grib2_Parameter = discipline, category, number (0, 2, 2 and 0, 2, 3 for u and v; 0, 3, 5 for
// the geopotential height; 0, 3, 4 for the geopotential), the same three after a template number
// in parameter_template_discipline_category_number, or Grib1_Parameter 33, 34, 7 or 6; a variable
// without those, by a long_name beginning "u-component of wind", "v-component of wind" or
// "Geopotential height" (case ignored). Of several, the one on pressure levels (a level dimension)
// with the most of them; a variable on no pressure levels (a 10 m wind) is none.
void find_converted(int nc, Variable (&found)[QUANTITIES]);

// Finds each quantity: by name (find_by_name), then, where that leaves some unfound, as a
// converted file's (find_converted).
void find_variables(int nc, Variable (&found)[QUANTITIES]);

// Refuses a file in which no rule found some quantity: the line says which are missing, which
// were found and what variables the file holds. Returns STATUS_FAILED.
Status refuse_missing(int nc, const char* path, const Variable (&found)[QUANTITIES]);

}  // namespace netcdf_parts
