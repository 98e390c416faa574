// The parts of the netCDF reader: attributes, the roles of dimensions, coordinates, packing and
// the values at the nodes round the vent.
#include "input/netcdf_parts.hpp"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "input/reanalysis_time.hpp"

namespace netcdf_parts {

// What a netCDF-C status says. The library's own codes are negative and nc_strerror words
// them; a positive status is a system error number passed up from the library's reading of
// the file, whose own text ("Argument list too long" for an extent in the header that no file
// holds) would only mislead.
std::string netcdf_error(int status) {
  if (status < 0) return nc_strerror(status);
  char text[160];
  snprintf(text, sizeof text, "the netCDF library stopped on it with system error %d; the file "
           "may be corrupt or cut short", status);
  return text;
}

Status open_netcdf(const char* path, OpenFile& file) {
  const int status = nc_open(path, NC_NOWRITE, &file.id);
  if (status == NC_NOERR) return STATUS_OK;
  file.id = -1;
  return refuse_wind_file(path, "cannot be read as netCDF: %s", netcdf_error(status).c_str());
}

// A text attribute of a variable, or "" when there is none.
std::string text_attribute(int nc, int var, const char* name) {
  nc_type type;
  size_t length;
  if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type != NC_CHAR ||
      length > MAX_TEXT_ATTRIBUTE)
    return "";
  std::string text(length, '\0');
  if (nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return "";
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// A numeric attribute of a variable, its first value into *value (left as it is otherwise).
AttributeKind number_attribute(int nc, int var, const char* name, double* value) {
  nc_type type;
  size_t length;
  if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR) return ATTRIBUTE_ABSENT;
  if (type == NC_CHAR || type == NC_STRING) return ATTRIBUTE_NOT_A_NUMBER;
  if (length < 1) return ATTRIBUTE_ABSENT;
  std::vector<double> values(length);
  if (nc_get_att_double(nc, var, name, values.data()) != NC_NOERR) return ATTRIBUTE_NOT_A_NUMBER;
  *value = values[0];
  return ATTRIBUTE_NUMBER;
}

bool named(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (strcasecmp(name, n) == 0) return true;
  return false;
}

// The dimensions of variable `var` into dims (NC_MAX_VAR_DIMS of them at most). Returns their
// number, or -1 when the library cannot give them or gives more than that.
int dimensions_of(int nc, int var, int (&dims)[NC_MAX_VAR_DIMS]) {
  int ndims = 0;
  if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims < 0 || ndims > NC_MAX_VAR_DIMS) return -1;
  if (ndims > 0 && nc_inq_vardimid(nc, var, dims) != NC_NOERR) return -1;
  return ndims;
}

extern const char* const QUANTITY_WORDS[QUANTITIES] = {
    ("geopotential or geopotential height (standard_name geopotential or geopotential_height, or "
     "a variable z, hgt or gh)"),
    "eastward wind (standard_name eastward_wind, or a variable u or uwnd)",
    "northward wind (standard_name northward_wind, or a variable v or vwnd)"};

void find_by_name(int nc, Variable (&found)[QUANTITIES]) {
  int count = 0;
  nc_inq_nvars(nc, &count);
  for (int pass = 0; pass < 2; pass++) {
    for (int var = 0; var < count; var++) {
      char name[NC_MAX_NAME + 1];
      nc_inq_varname(nc, var, name);
      int q = -1;
      double divide_by = 1.0;
      if (pass == 0) {
        std::string standard = text_attribute(nc, var, "standard_name");
        if (standard == "geopotential") q = HEIGHT, divide_by = STANDARD_GRAVITY;
        else if (standard == "geopotential_height") q = HEIGHT;
        else if (standard == "eastward_wind") q = EASTWARD;
        else if (standard == "northward_wind") q = NORTHWARD;
      } else {
        if (named(name, {"z"})) q = HEIGHT, divide_by = STANDARD_GRAVITY;
        else if (named(name, {"hgt", "gh"})) q = HEIGHT;
        else if (named(name, {"u", "uwnd"})) q = EASTWARD;
        else if (named(name, {"v", "vwnd"})) q = NORTHWARD;
      }
      if (q < 0 || found[q].id >= 0) continue;
      found[q].id = var;
      memcpy(found[q].name, name, sizeof name);
      found[q].divide_by = divide_by;
    }
  }
}

const char* const ROLE_WORDS[LONGITUDE + 1] = {"time (time, valid_time, or units \"UNIT since DATE\")",
                                  "level (level, pressure_level, plev, lev or isobaric...)",
                                  "latitude (latitude or lat)", "longitude (longitude or lon)"};

namespace {

// Whether the units of a coordinate read "UNIT since DATE", "since" in any case (as UDUNITS takes
// "Hours Since 2024-05-01").
bool counts_since(const std::string& units) {
  for (size_t at = units.find(' '); at != std::string::npos; at = units.find(' ', at + 1))
    if (strncasecmp(units.c_str() + at, " since ", 7) == 0) return true;
  return false;
}

}  // namespace

Role role_of(int nc, int dim, const char* name, size_t length) {
  if (named(name, {"time", "valid_time"})) return TIME;
  if (named(name, {"level", "pressure_level", "plev", "lev"}) || strncasecmp(name, "isobaric", 8) == 0)
    return LEVEL;
  if (named(name, {"latitude", "lat"})) return LATITUDE;
  if (named(name, {"longitude", "lon"})) return LONGITUDE;
  int var, dims[NC_MAX_VAR_DIMS];
  if (nc_inq_varid(nc, name, &var) == NC_NOERR && dimensions_of(nc, var, dims) == 1 &&
      dims[0] == dim && counts_since(text_attribute(nc, var, "units")))
    return TIME;
  if (named(name, {"expver"}) && length > 1) return EXPVER;
  if (length == 1) return FIRST_ONLY;
  return ROLES;
}

// Places every dimension of `v`, and checks them against `grid` (or fills it when it has no
// time yet). Returns STATUS_FAILED with the line written.
Status place_dimensions(int nc, const char* path, const Variable& v, Grid& grid,
                        std::vector<Role>& roles) {
  int dims[NC_MAX_VAR_DIMS];
  const int ndims = dimensions_of(nc, v.id, dims);
  if (ndims < 0)
    return refuse_wind_file(path, "variable %s has dimensions that cannot be read, or more than %d",
                            v.name, NC_MAX_VAR_DIMS);
  const bool first = grid.dim[TIME] < 0 && grid.dim[LEVEL] < 0;
  Grid seen;
  roles.assign(ndims, ROLES);
  for (int k = 0; k < ndims; k++) {
    char name[NC_MAX_NAME + 1];
    size_t length;
    nc_inq_dim(nc, dims[k], name, &length);
    Role r = role_of(nc, dims[k], name, length);
    if (r == ROLES)
      return refuse_wind_file(path, "variable %s has a dimension %s of %zu entries, not one of time, "
                              "level, latitude, longitude, expver, nor of 1 entry", v.name, name, length);
    roles[k] = r;
    if (r == FIRST_ONLY) continue;
    if (seen.dim[r] >= 0)
      return refuse_wind_file(path, "variable %s has two %s dimensions, %s and %s", v.name,
                              r == EXPVER ? "expver" : ROLE_WORDS[r], seen.name[r], name);
    seen.dim[r] = dims[k];
    seen.length[r] = length;
    memcpy(seen.name[r], name, sizeof name);
  }
  for (int r = TIME; r <= LONGITUDE; r++)
    if (seen.dim[r] < 0) return refuse_wind_file(path, "variable %s has no %s dimension", v.name, ROLE_WORDS[r]);
  if (first) {
    grid = seen;
    return STATUS_OK;
  }
  for (int r = TIME; r <= EXPVER; r++)
    if (seen.dim[r] != grid.dim[r])
      return refuse_wind_file(path, "variable %s is not on the dimensions of the other variables", v.name);
  return STATUS_OK;
}

// The sizes the grid declares, before anything of it is allocated or read: two levels or more,
// a step, a node each way, no more latitudes or longitudes than a grid may have, and no more
// values a node than are kept.
Status check_sizes(const char* path, const Grid& grid, const ReanalysisLimits& limits) {
  const size_t steps = grid.length[TIME], levels = grid.length[LEVEL], entries = grid.length[EXPVER];
  if (levels < 2)
    return refuse_wind_file(path, "%zu level in %s, a profile needs at least 2", levels, grid.name[LEVEL]);
  if (steps == 0) return refuse_wind_file(path, "no time step in %s", grid.name[TIME]);
  if (grid.length[LATITUDE] == 0 || grid.length[LONGITUDE] == 0) return refuse_wind_file(path, "an empty grid");
  for (int r = LATITUDE; r <= LONGITUDE; r++)
    if (grid.length[r] > limits.grid_side)
      return refuse_wind_file(path, "the dimension %s has %zu %s, more than the %zu a grid may have",
                              grid.name[r], grid.length[r], r == LATITUDE ? "latitudes" : "longitudes",
                              limits.grid_side);
  // What is kept is small for any real file (a year of hourly steps on 37 levels: 1.3 million
  // values); a file that asks for far more is refused rather than exhausting memory.
  if ((double)steps * (double)levels * (double)entries > limits.values_a_node)
    return refuse_wind_file(path, "%zu steps x %zu levels x %zu expver entries, more than %.0f values "
                            "a node", steps, levels, entries, limits.values_a_node);
  return STATUS_OK;
}

// The coordinate variable of the dimension of role `r`: one-dimensional over that dimension,
// as a coordinate is.
Status find_coordinate(int nc, const char* path, const Grid& grid, int r, int* var) {
  const char* name = grid.name[r];
  if (nc_inq_varid(nc, name, var) != NC_NOERR)
    return refuse_wind_file(path, "no coordinate variable %s for the dimension %s", name, name);
  int dims[NC_MAX_VAR_DIMS];
  const int ndims = dimensions_of(nc, *var, dims);
  if (ndims == 1 && dims[0] == grid.dim[r]) return STATUS_OK;
  std::string on = ndims == 0 ? "none" : ndims < 0 ? "dimensions that cannot be read" : "";
  for (int k = 0; k < ndims && k < 8; k++) {
    char dim_name[NC_MAX_NAME + 1] = "?";
    nc_inq_dimname(nc, dims[k], dim_name);
    on += std::string(k > 0 ? ", " : "") + dim_name;
  }
  if (ndims > 8) on += ", ...";
  return refuse_wind_file(path, "the coordinate variable %s must have the one dimension %s; it has %s",
                          name, name, on.c_str());
}

// The values of the coordinate variable `var` of role `r`, as many as its dimension holds.
Status read_coordinate(int nc, const char* path, const Grid& grid, int r, int var,
                       std::vector<double>& out) {
  out.resize(grid.length[r]);
  const size_t start = 0, count = grid.length[r];
  if (nc_get_vara_double(nc, var, &start, &count, out.data()) != NC_NOERR)
    return refuse_wind_file(path, "the coordinate %s cannot be read as numbers", grid.name[r]);
  for (double x : out)
    if (!std::isfinite(x))
      return refuse_wind_file(path, "the coordinate %s holds a value that is not finite", grid.name[r]);
  return STATUS_OK;
}

Status read_coordinates(int nc, const char* path, const Grid& grid, Coordinates& c) {
  for (int r = TIME; r <= LONGITUDE; r++)
    if (find_coordinate(nc, path, grid, r, &c.var[r]) != STATUS_OK) return STATUS_FAILED;
  for (int r = TIME; r <= LONGITUDE; r++)
    if (read_coordinate(nc, path, grid, r, c.var[r], c.values[r]) != STATUS_OK) return STATUS_FAILED;
  return STATUS_OK;
}

Status read_time_units(int nc, const char* path, const Grid& grid, const Coordinates& c, double* unit,
                       double* origin) {
  std::string units = text_attribute(nc, c.var[TIME], "units");
  std::string calendar = text_attribute(nc, c.var[TIME], "calendar");
  if (parse_time_units(units.c_str(), calendar.c_str(), unit, origin)) return STATUS_OK;
  return refuse_wind_file(path, "time %s has units \"%s\" and calendar \"%s\", expected \"UNIT since "
                          "Y-M-D[ H:M[:S]][ ZONE]\" (UNIT days, hours, minutes or seconds, in any case, "
                          "singular, plural or short; a T or a space before the time; ZONE Z, UTC, GMT or "
                          "an offset such as +02:00) in the standard, gregorian or proleptic_gregorian "
                          "calendar", grid.name[TIME], units.c_str(), calendar.c_str());
}

// How a variable's stored values become numbers: packing and missing values. A scale_factor
// of 0, or one or an add_offset that is not a finite number, would turn every value into one
// number or into none, and is refused.
Status read_packing(int nc, const char* path, Variable& v) {
  AttributeKind scale = number_attribute(nc, v.id, "scale_factor", &v.scale);
  if (scale == ATTRIBUTE_NOT_A_NUMBER)
    return refuse_wind_file(path, "variable %s has a scale_factor that is not a number", v.name);
  if (scale == ATTRIBUTE_NUMBER && !(std::isfinite(v.scale) && v.scale != 0.0))
    return refuse_wind_file(path, "variable %s has a scale_factor of %g, which must be a finite number "
                            "other than 0", v.name, v.scale);
  AttributeKind offset = number_attribute(nc, v.id, "add_offset", &v.offset);
  if (offset == ATTRIBUTE_NOT_A_NUMBER)
    return refuse_wind_file(path, "variable %s has an add_offset that is not a number", v.name);
  if (offset == ATTRIBUTE_NUMBER && !std::isfinite(v.offset))
    return refuse_wind_file(path, "variable %s has an add_offset of %g, which must be a finite number",
                            v.name, v.offset);
  v.has_fill = number_attribute(nc, v.id, "_FillValue", &v.fill) == ATTRIBUTE_NUMBER;
  v.has_missing = number_attribute(nc, v.id, "missing_value", &v.missing_value) == ATTRIBUTE_NUMBER;
  nc_type type;
  nc_inq_vartype(nc, v.id, &type);
  switch (type) {
    case NC_BYTE: v.default_fill = NC_FILL_BYTE; break;
    case NC_SHORT: v.default_fill = NC_FILL_SHORT; break;
    case NC_INT: v.default_fill = NC_FILL_INT; break;
    case NC_FLOAT: v.default_fill = NC_FILL_FLOAT; break;
    case NC_DOUBLE: v.default_fill = NC_FILL_DOUBLE; break;
    case NC_UBYTE: v.default_fill = NC_FILL_UBYTE; break;
    case NC_USHORT: v.default_fill = NC_FILL_USHORT; break;
    case NC_UINT: v.default_fill = NC_FILL_UINT; break;
    case NC_INT64: v.default_fill = (double)NC_FILL_INT64; break;
    case NC_UINT64: v.default_fill = (double)NC_FILL_UINT64; break;
    default: v.default_fill = NAN; break;
  }
  return STATUS_OK;
}

// A stored value unpacked into the quantity.
double unpacked(const Variable& v, double stored) {
  double value = stored * v.scale + v.offset;
  if (v.divide_by != 1.0) value = value / v.divide_by;
  return value;
}

// A value is missing when stored as a fill or missing value, or when it is not a finite number
// once unpacked (a NaN or an infinity stored, or a product past the largest double).
bool is_missing(const Variable& v, double stored) {
  if (std::isnan(stored)) return true;
  if (v.has_fill) {
    if (stored == v.fill) return true;
  } else if (stored == v.default_fill) {
    return true;
  }
  if (v.has_missing && stored == v.missing_value) return true;
  return !std::isfinite(unpacked(v, stored));
}

// Reads quantity `v` at the four nodes for every step, level and expver entry into
// values[((s * levels + l) * entries + e) * 4 + n] (as stored, before unpacking). Each read
// asks for one node's steps, levels and entries: no more than the slab holds.
Status read_at_nodes(int nc, const char* path, const Variable& v, const std::vector<Role>& roles,
                     const Grid& grid, const ReanalysisNode (&nodes)[4], std::vector<double>& values) {
  const size_t steps = grid.length[TIME], levels = grid.length[LEVEL], entries = grid.length[EXPVER];
  const size_t nd = roles.size();
  values.assign(steps * levels * entries * 4, 0.0);
  std::vector<double> slab(steps * levels * entries);
  for (int n = 0; n < 4; n++) {
    size_t start[NC_MAX_VAR_DIMS], count[NC_MAX_VAR_DIMS];
    for (size_t k = 0; k < nd; k++) {
      start[k] = 0;
      count[k] = 1;
      if (roles[k] == TIME) count[k] = steps;
      if (roles[k] == LEVEL) count[k] = levels;
      if (roles[k] == EXPVER) count[k] = entries;
      if (roles[k] == LATITUDE) start[k] = (size_t)nodes[n].lat_index;
      if (roles[k] == LONGITUDE) start[k] = (size_t)nodes[n].lon_index;
    }
    int status = nc_get_vara_double(nc, v.id, start, count, slab.data());
    if (status != NC_NOERR && status != NC_ERANGE)
      return refuse_wind_file(path, "variable %s cannot be read: %s", v.name, netcdf_error(status).c_str());
    // Strides of the slab, in the variable's order of dimensions.
    size_t stride[NC_MAX_VAR_DIMS];
    size_t s = 1;
    for (size_t k = nd; k-- > 0;) {
      stride[k] = s;
      s *= count[k];
    }
    size_t st = 0, sl = 0, se = 0;
    for (size_t k = 0; k < nd; k++) {
      if (roles[k] == TIME) st = stride[k];
      if (roles[k] == LEVEL) sl = stride[k];
      if (roles[k] == EXPVER) se = stride[k];
    }
    for (size_t t = 0; t < steps; t++)
      for (size_t l = 0; l < levels; l++)
        for (size_t e = 0; e < entries; e++)
          values[((t * levels + l) * entries + e) * 4 + n] = slab[t * st + l * sl + e * se];
  }
  return STATUS_OK;
}

}  // namespace netcdf_parts
