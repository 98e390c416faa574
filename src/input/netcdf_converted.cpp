/*
 * Picks the variables holding the height and the two wind components when plain names do not
 * settle them, and words the refusal when one stays unfound. find_variables tries find_by_name
 * first and scans the file again only if an id is still negative. That scan asks parameter_of what
 * each variable carries and pressure_levels how many levels it lies on, and writes the best
 * candidate into the found array. An id below 0 marks a quantity as unfound throughout, which is
 * what refuse_missing reads.
 */
#include "input/netcdf_converted.hpp"

#include <strings.h>

#include <cstring>

namespace netcdf_parts {

namespace {

// A quantity's GRIB parameter, in both editions, and the long name converters give it.
struct Parameter {
  int quantity;
  bool geopotential;  // m2/s2: divided by standard gravity
  int discipline, category, number;
  int grib1;
  const char* long_name;  // its beginning; null: none looked for
};

// Height has two rows because it may be stored as metres or as geopotential. The second has no
// long name, so a geopotential is recognised by its numbers alone.
const Parameter PARAMETERS[] = {
    {HEIGHT, false, 0, 3, 5, 7, "Geopotential height"},
    {HEIGHT, true, 0, 3, 4, 6, nullptr},
    {EASTWARD, false, 0, 2, 2, 33, "u-component of wind"},
    {NORTHWARD, false, 0, 2, 3, 34, "v-component of wind"},
};

// How each quantity is looked for, for the refusal.
const char* const LOOKED_FOR[QUANTITIES] = {
    "geopotential or geopotential height (z, hgt or gh; standard_name geopotential or geopotential_height; "
    "GRIB parameter 0, 3, 4 or 0, 3, 5, in GRIB 1 6 or 7; long_name \"Geopotential height...\")",
    "eastward wind (u or uwnd; standard_name eastward_wind; GRIB parameter 0, 2, 2, in GRIB 1 33; long_name "
    "\"u-component of wind...\")",
    "northward wind (v or vwnd; standard_name northward_wind; GRIB parameter 0, 2, 3, in GRIB 1 34; long_name "
    "\"v-component of wind...\")"};
const char* const QUANTITY_NAMES[QUANTITIES] = {"the height", "the eastward wind", "the northward wind"};

// The whole numbers of a numeric attribute (at most `most`); 0 when there is none.
size_t whole_numbers(int nc, int var, const char* name, int* values, size_t most) {
  nc_type type;
  size_t length;
  // An attribute longer than the caller's array is turned down whole, not cut short, so
  // nc_get_att_int cannot write past values.
  if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type == NC_CHAR || type == NC_STRING ||
      length == 0 || length > most)
    return 0;
  return nc_get_att_int(nc, var, name, values) == NC_NOERR ? length : 0;
}

// The parameter variable `var` carries, or null.
const Parameter* parameter_of(int nc, int var) {
  int v[8];
  const size_t grib2 = whole_numbers(nc, var, "Grib2_Parameter", v, 8);
  const size_t other = grib2 == 0 ? whole_numbers(nc, var, "parameter_template_discipline_category_number", v, 8) : 0;
  const size_t grib1 = grib2 == 0 && other == 0 ? whole_numbers(nc, var, "Grib1_Parameter", v, 8) : 0;
  // Exactly 3 numbers, or 4 with the template number skipped: 0, 0, 2, 2 is compared as 0, 2, 2.
  // Any other length leaves dcn null and matches no row.
  const int* dcn = grib2 == 3 ? v : other == 4 ? v + 1 : nullptr;
  for (const Parameter& p : PARAMETERS) {
    if (dcn != nullptr && dcn[0] == p.discipline && dcn[1] == p.category && dcn[2] == p.number) return &p;
    if (grib1 == 1 && v[0] == p.grib1) return &p;
  }
  // Numbers outrank words: a variable with an unlisted parameter is not accepted for a fitting
  // long_name.
  if (grib2 != 0 || other != 0 || grib1 != 0) return nullptr;  // a parameter of its own
  const std::string long_name = text_attribute(nc, var, "long_name");
  for (const Parameter& p : PARAMETERS)
    if (p.long_name != nullptr && strncasecmp(long_name.c_str(), p.long_name, strlen(p.long_name)) == 0) return &p;
  return nullptr;
}

// The number of pressure levels `var` lies on: its level dimension's length, 0 without one.
size_t pressure_levels(int nc, int var) {
  int dims[NC_MAX_VAR_DIMS];
  const int ndims = dimensions_of(nc, var, dims);
  // When the dimensions cannot be read, ndims is -1, the loop does not run and the variable counts
  // as having no levels.
  for (int k = 0; k < ndims; k++) {
    char name[NC_MAX_NAME + 1];
    size_t length;
    if (nc_inq_dim(nc, dims[k], name, &length) == NC_NOERR && role_of(nc, dims[k], name, length) == LEVEL)
      return length;
  }
  return 0;
}

}  // namespace

void find_converted(int nc, Variable (&found)[QUANTITIES]) {
  int count = 0;
  nc_inq_nvars(nc, &count);
  size_t most[QUANTITIES] = {0, 0, 0};
  // Taken before the loop, because found changes during it. Testing the id there instead would
  // lock in the first candidate and shut out a later one with more levels.
  const bool wanted[QUANTITIES] = {found[HEIGHT].id < 0, found[EASTWARD].id < 0, found[NORTHWARD].id < 0};
  for (int var = 0; var < count; var++) {
    const Parameter* p = parameter_of(nc, var);
    if (p == nullptr || !wanted[p->quantity]) continue;
    const size_t levels = pressure_levels(nc, var);
    // With most starting at 0, a variable without levels never passes, and a tie keeps the earlier
    // one: of 26, 41 and 41 levels, the second is chosen.
    if (levels <= most[p->quantity]) continue;
    Variable& v = found[p->quantity];
    most[p->quantity] = levels;
    v.id = var;
    nc_inq_varname(nc, var, v.name);
    // Set at each replacement, so a divisor left by a geopotential does not stay on a geopotential
    // height that displaces it.
    v.divide_by = p->geopotential ? STANDARD_GRAVITY : 1.0;
  }
}

void find_variables(int nc, Variable (&found)[QUANTITIES]) {
  find_by_name(nc, found);
  if (found[HEIGHT].id < 0 || found[EASTWARD].id < 0 || found[NORTHWARD].id < 0) find_converted(nc, found);
}

Status refuse_missing(int nc, const char* path, const Variable (&found)[QUANTITIES]) {
  std::string missing, held, names;
  for (int q = 0; q < QUANTITIES; q++) {
    if (found[q].id < 0)
      missing += std::string(missing.empty() ? "" : ", nor ") + LOOKED_FOR[q];
    else
      held += std::string(held.empty() ? "" : ", ") + found[q].name + " for " + QUANTITY_NAMES[q];
  }
  int count = 0;
  nc_inq_nvars(nc, &count);
  // The length is tested before a name is added, so the last name is whole and the list may run
  // past 160 bytes.
  for (int var = 0; var < count && names.size() < 160; var++) {
    char name[NC_MAX_NAME + 1] = "?";
    nc_inq_varname(nc, var, name);
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return refuse_wind_file(path, "no %s; found %s among its variables %s", missing.c_str(),
                          held.empty() ? "nothing" : held.c_str(), names.empty() ? "(none)" : names.c_str());
}

}  // namespace netcdf_parts
