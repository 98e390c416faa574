// The parts of the netCDF reader that its paths share: the file's attributes, the variables found
// by their names, the roles of their dimensions, their coordinates and packing, and their stored
// values at the four nodes round the vent. Each function that refuses writes its one line,
// naming the file, and returns STATUS_FAILED.
#pragma once

#include <netcdf.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "input/reanalysis.hpp"
#include "input/reanalysis_fields.hpp"

namespace netcdf_parts {

// A text attribute longer than this (a units or standard_name is a few dozen bytes) is taken
// as absent rather than held.
constexpr size_t MAX_TEXT_ATTRIBUTE = 65536;

// The netCDF file, closed with its owner.
struct OpenFile {
  int id = -1;
  ~OpenFile() {
    if (id >= 0) nc_close(id);
  }
};

// What an attribute that should hold a number holds.
enum AttributeKind { ATTRIBUTE_ABSENT, ATTRIBUTE_NUMBER, ATTRIBUTE_NOT_A_NUMBER };

// What the profile reads from a variable.
enum Quantity {
  HEIGHT = WIND_HEIGHT,
  EASTWARD = WIND_EASTWARD,
  NORTHWARD = WIND_NORTHWARD,
  QUANTITIES = WIND_QUANTITIES
};
// How each is looked for by name, for the refusals.
extern const char* const QUANTITY_WORDS[QUANTITIES];

// One variable found: its id, name and how its values become the quantity.
struct Variable {
  int id = -1;
  char name[NC_MAX_NAME + 1] = {};
  double divide_by = 1.0;  // STANDARD_GRAVITY for a geopotential
  double scale = 1.0, offset = 0.0;
  bool has_fill = false, has_missing = false;
  double fill = 0.0, missing_value = 0.0, default_fill = 0.0;
};

// The role of a dimension in the layout.
enum Role { TIME, LEVEL, LATITUDE, LONGITUDE, EXPVER, FIRST_ONLY, ROLES };
// How each of the first four is looked for, for the refusals.
extern const char* const ROLE_WORDS[LONGITUDE + 1];

// The grid's dimensions, as the first variable gives them.
struct Grid {
  int dim[EXPVER + 1] = {-1, -1, -1, -1, -1};
  size_t length[EXPVER + 1] = {0, 0, 0, 0, 1};
  char name[EXPVER + 1][NC_MAX_NAME + 1] = {};
};

// The coordinates of time, level, latitude and longitude, by role, and their variables.
struct Coordinates {
  std::vector<double> values[LONGITUDE + 1];
  int var[LONGITUDE + 1] = {-1, -1, -1, -1};
};

// What a netCDF-C status says: nc_strerror's words for the library's own (negative) codes, and
// a plain line for a system error number passed up from its reading of the file.
std::string netcdf_error(int status);
// Opens the netCDF file `path` into `file`. Returns STATUS_FAILED, with the line naming the file
// written, when it cannot be read as netCDF.
Status open_netcdf(const char* path, OpenFile& file);
// A text attribute of a variable, or "" when there is none (or it is over MAX_TEXT_ATTRIBUTE).
std::string text_attribute(int nc, int var, const char* name);
// A numeric attribute of a variable, its first value into *value (left as it is otherwise).
AttributeKind number_attribute(int nc, int var, const char* name, double* value);
// Whether `name` is one of `names`, case ignored.
bool named(const char* name, std::initializer_list<const char*> names);
// The dimensions of variable `var` into dims (NC_MAX_VAR_DIMS of them at most). Returns their
// number, or -1 when the library cannot give them or gives more than that.
int dimensions_of(int nc, int var, int (&dims)[NC_MAX_VAR_DIMS]);
// Finds each quantity not found yet (id < 0), by standard_name first, else by name.
void find_by_name(int nc, Variable (&found)[QUANTITIES]);
// The role of dimension `dim` (`name`, `length` entries) in the layout.
Role role_of(int nc, int dim, const char* name, size_t length);
// Places every dimension of `v` into `roles`, and checks them against `grid` (or fills it when
// it has no time nor level yet).
Status place_dimensions(int nc, const char* path, const Variable& v, Grid& grid, std::vector<Role>& roles);
// The sizes the grid declares, before anything of it is allocated or read: two levels or more,
// a step, a node each way, no more latitudes or longitudes than a grid may have, and no more
// values a node than are kept.
Status check_sizes(const char* path, const Grid& grid, const ReanalysisLimits& limits);
// The coordinate variables of time, level, latitude and longitude, each one-dimensional over
// its own dimension, and their values, as many as their dimensions hold.
Status read_coordinates(int nc, const char* path, const Grid& grid, Coordinates& c);
// The time coordinate's units and calendar: a value v is the time origin + v * unit.
Status read_time_units(int nc, const char* path, const Grid& grid, const Coordinates& c, double* unit,
                       double* origin);
// How a variable's stored values become numbers: packing and missing values. A scale_factor of
// 0, or one or an add_offset that is not a finite number, is refused.
Status read_packing(int nc, const char* path, Variable& v);
// A stored value unpacked into the quantity.
double unpacked(const Variable& v, double stored);
// A value is missing when stored as a fill or missing value, or when it is not a finite number
// once unpacked.
bool is_missing(const Variable& v, double stored);
// Reads quantity `v` at the four nodes for every step, level and expver entry into
// values[((s * levels + l) * entries + e) * 4 + n] (as stored, before unpacking).
Status read_at_nodes(int nc, const char* path, const Variable& v, const std::vector<Role>& roles,
                     const Grid& grid, const ReanalysisNode (&nodes)[4], std::vector<double>& values);

}  // namespace netcdf_parts
