/*
 * Recognises a wind file by its first bytes and turns gridded netCDF winds into a vertical profile
 * at the vent. read_reanalysis must run first: it finds the variables, their dimensions and the
 * four grid nodes around the vent, and keeps the values at those nodes in a ReanalysisWind, so
 * later calls work from memory with the file closed. Its steps are stored in time order, so a step
 * index is a rank in time and not a position in the file. The two profile functions choose one
 * step or two with weights, and profile_between blends nodes and steps into lines sorted by
 * height. The text and the source description are then made from that finished profile, and rely
 * on its order. A refusal prints one line on stderr and returns STATUS_FAILED.
 */
#include "input/reanalysis.hpp"

#include <netcdf.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <numeric>

#include "input/reanalysis_time.hpp"

// Decides from the signature alone, never from the file's name. A file too short for a signature,
// an empty one included, falls through to text.
WindFileKind wind_file_kind(FILE* in) {
  unsigned char b[8] = {};
  size_t n = fread(b, 1, sizeof b, in);
  // The same stream goes on to a reader, which has to start at the first byte.
  rewind(in);
  // The fourth byte is the version of the classic netCDF formats: 1 classic, 2 with 64-bit
  // offsets, 5 with 64-bit data.
  if (n >= 4 && b[0] == 'C' && b[1] == 'D' && b[2] == 'F' && (b[3] == 1 || b[3] == 2 || b[3] == 5))
    return WIND_FILE_NETCDF;
  // netCDF-4 files are HDF5 files, so the HDF5 signature counts as netCDF; whether the content can
  // be used is settled later by read_reanalysis.
  static const unsigned char HDF5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  if (n == 8 && memcmp(b, HDF5, 8) == 0) return WIND_FILE_NETCDF;
  if (n >= 4 && memcmp(b, "GRIB", 4) == 0) return WIND_FILE_GRIB;
  if (n >= 4 && memcmp(b, "PK\3\4", 4) == 0) return WIND_FILE_ZIP;
  return WIND_FILE_TEXT;
}

namespace {

// Standard gravity: geopotential (m2/s2) over it is the geopotential height (m).
constexpr double GRAVITY = 9.80665;

// Writes the one line of a refusal of the file.
Status refuse(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns STATUS_FAILED itself so that a caller can write "return refuse(...)". A message longer
// than 511 characters is cut, not overrun.
Status refuse(const char* path, const char* format, ...) {
  char what[512];
  va_list args;
  va_start(args, format);
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  fprintf(stderr, "Wind file=[%s]: %s. Exiting.\n", path, what);
  return STATUS_FAILED;
}

// The netCDF file, closed with its owner.
struct OpenFile {
  // A negative id means nothing to close. The destructor covers each early return of
  // read_reanalysis, so no refusal there has to close the file.
  int id = -1;
  ~OpenFile() {
    if (id >= 0) nc_close(id);
  }
};

// A text attribute of a variable, or "" when there is none.
std::string text_attribute(int nc, int var, const char* name) {
  nc_type type;
  size_t length;
  // An attribute that is not of character type, NC_STRING included, reads as absent.
  if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type != NC_CHAR) return "";
  std::string text(length, '\0');
  if (nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return "";
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Trailing NULs are gone by now: some writers store them as part of the text, and they would
  // make the equality tests on standard names fail.
  return text;
}

// A numeric attribute of a variable, its first value, into *value. Returns whether it is there.
bool number_attribute(int nc, int var, const char* name, double* value) {
  // *value is written only on success, so a default the caller put there survives a missing
  // attribute; read_packing relies on this for scale 1 and offset 0.
  nc_type type;
  size_t length;
  if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type == NC_CHAR ||
      type == NC_STRING || length < 1)
    return false;
  std::vector<double> values(length);
  if (nc_get_att_double(nc, var, name, values.data()) != NC_NOERR) return false;
  *value = values[0];
  return true;
}

bool named(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (strcasecmp(name, n) == 0) return true;
  return false;
}

// What the profile reads from a variable.
enum Quantity { HEIGHT, EASTWARD, NORTHWARD, QUANTITIES };
// Indexed by Quantity, so the order has to follow the enum; the text completes the "no ..."
// message of find_variables.
const char* const QUANTITY_WORDS[QUANTITIES] = {
    "geopotential or geopotential height (standard_name geopotential or geopotential_height, or "
    "a variable z, hgt or gh)",
    "eastward wind (standard_name eastward_wind, or a variable u or uwnd)",
    "northward wind (standard_name northward_wind, or a variable v or vwnd)"};

// One variable found: its id, name and how its values become the quantity.
struct Variable {
  // An id of -1 marks a quantity not found yet.
  int id = -1;
  char name[NC_MAX_NAME + 1] = {};
  double divide_by = 1.0;  // GRAVITY for a geopotential
  double scale = 1.0, offset = 0.0;
  bool has_fill = false, has_missing = false;
  double fill = 0.0, missing_value = 0.0, default_fill = 0.0;
};

// Finds the three quantities, by standard_name first, else by name.
Status find_variables(int nc, const char* path, Variable (&found)[QUANTITIES]) {
  int count = 0;
  nc_inq_nvars(nc, &count);
  // The first pass goes by standard_name over all variables before the second looks at names, so a
  // bare name can only fill a quantity that no standard_name gave.
  for (int pass = 0; pass < 2; pass++) {
    for (int var = 0; var < count; var++) {
      char name[NC_MAX_NAME + 1];
      nc_inq_varname(nc, var, name);
      int q = -1;
      double divide_by = 1.0;
      if (pass == 0) {
        std::string standard = text_attribute(nc, var, "standard_name");
        if (standard == "geopotential") q = HEIGHT, divide_by = GRAVITY;
        else if (standard == "geopotential_height") q = HEIGHT;
        else if (standard == "eastward_wind") q = EASTWARD;
        else if (standard == "northward_wind") q = NORTHWARD;
      } else {
        // A plain z is taken as geopotential and divided by GRAVITY, while hgt and gh are taken as
        // metres already.
        if (named(name, {"z"})) q = HEIGHT, divide_by = GRAVITY;
        else if (named(name, {"hgt", "gh"})) q = HEIGHT;
        else if (named(name, {"u", "uwnd"})) q = EASTWARD;
        else if (named(name, {"v", "vwnd"})) q = NORTHWARD;
      }
      // The first match in file order wins; later candidates for the same quantity are passed over
      // without a message.
      if (q < 0 || found[q].id >= 0) continue;
      found[q].id = var;
      memcpy(found[q].name, name, sizeof name);
      found[q].divide_by = divide_by;
    }
  }
  for (int q = 0; q < QUANTITIES; q++)
    if (found[q].id < 0) return refuse(path, "no %s", QUANTITY_WORDS[q]);
  return STATUS_OK;
}

// The role of a dimension in the layout.
enum Role { TIME, LEVEL, LATITUDE, LONGITUDE, EXPVER, FIRST_ONLY, ROLES };
// Covers only TIME to LONGITUDE, the roles a variable must have. EXPVER and beyond have no entry,
// so they must not be used as an index here.
const char* const ROLE_WORDS[] = {"time (time, valid_time, or units \"UNIT since DATE\")",
                                  "level (level, pressure_level, plev, lev or isobaric...)",
                                  "latitude (latitude or lat)", "longitude (longitude or lon)"};

// Known names are tried first, then the units of the coordinate variable, then the length. ROLES
// as a result means the dimension has no place in the layout, and place_dimensions refuses it.
Role role_of(int nc, int dim, const char* name, size_t length) {
  if (named(name, {"time", "valid_time"})) return TIME;
  if (named(name, {"level", "pressure_level", "plev", "lev"}) || strncasecmp(name, "isobaric", 8) == 0)
    return LEVEL;
  if (named(name, {"latitude", "lat"})) return LATITUDE;
  if (named(name, {"longitude", "lon"})) return LONGITUDE;
  int var;
  if (nc_inq_varid(nc, name, &var) == NC_NOERR) {
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    nc_inq_varndims(nc, var, &ndims);
    nc_inq_vardimid(nc, var, dims);
    // Only a one-dimensional variable on this very dimension is its coordinate; one that merely
    // shares the name says nothing about it.
    if (ndims == 1 && dims[0] == dim && text_attribute(nc, var, "units").find(" since ") != std::string::npos)
      return TIME;
  }
  // An expver of one entry offers no choice, so it falls to FIRST_ONLY and is read at index 0 like
  // other dimensions of length 1.
  if (named(name, {"expver"}) && length > 1) return EXPVER;
  if (length == 1) return FIRST_ONLY;
  return ROLES;
}

// The grid's dimensions, as the first variable gives them.
struct Grid {
  // Indexed by Role up to EXPVER, with -1 for a dimension not seen. The length for expver starts
  // at 1, so sizes and loops over entries hold for a file without that dimension.
  int dim[EXPVER + 1] = {-1, -1, -1, -1, -1};
  size_t length[EXPVER + 1] = {0, 0, 0, 0, 1};
  char name[EXPVER + 1][NC_MAX_NAME + 1] = {};
};

// Places every dimension of `v`, and checks them against `grid` (or fills it when it has no
// time yet). Returns STATUS_FAILED with the line written.
Status place_dimensions(int nc, const char* path, const Variable& v, Grid& grid,
                        std::vector<Role>& roles) {
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  nc_inq_varndims(nc, v.id, &ndims);
  nc_inq_vardimid(nc, v.id, dims);
  // A grid once filled has both time and level, since the check for required roles comes before it
  // is stored.
  const bool first = grid.dim[TIME] < 0 && grid.dim[LEVEL] < 0;
  Grid seen;
  roles.assign(ndims, ROLES);
  for (int k = 0; k < ndims; k++) {
    char name[NC_MAX_NAME + 1];
    size_t length;
    nc_inq_dim(nc, dims[k], name, &length);
    Role r = role_of(nc, dims[k], name, length);
    if (r == ROLES)
      return refuse(path, "variable %s has a dimension %s of %zu entries, not one of time, level, "
                    "latitude, longitude, expver, nor of 1 entry", v.name, name, length);
    // The roles are kept per variable and in its own order, because two variables may hold the
    // same dimensions in a different order; read_at_nodes needs that order.
    roles[k] = r;
    if (r == FIRST_ONLY) continue;
    if (seen.dim[r] >= 0)
      return refuse(path, "variable %s has two %s dimensions, %s and %s", v.name,
                    r == EXPVER ? "expver" : ROLE_WORDS[r], seen.name[r], name);
    seen.dim[r] = dims[k];
    seen.length[r] = length;
    memcpy(seen.name[r], name, sizeof name);
  }
  for (int r = TIME; r <= LONGITUDE; r++)
    if (seen.dim[r] < 0) return refuse(path, "variable %s has no %s dimension", v.name, ROLE_WORDS[r]);
  if (first) {
    grid = seen;
    return STATUS_OK;
  }
  // Compares dimension ids rather than lengths, so one set of coordinates and node indices is
  // valid for all three quantities. Dimensions of role FIRST_ONLY are left out and may differ.
  for (int r = TIME; r <= EXPVER; r++)
    if (seen.dim[r] != grid.dim[r])
      return refuse(path, "variable %s is not on the dimensions of the other variables", v.name);
  return STATUS_OK;
}

// The values of the coordinate variable of dimension role `r`.
Status read_coordinate(int nc, const char* path, const Grid& grid, int r, std::vector<double>& out,
                       int* var) {
  if (nc_inq_varid(nc, grid.name[r], var) != NC_NOERR)
    return refuse(path, "no coordinate variable %s for the dimension %s", grid.name[r], grid.name[r]);
  out.resize(grid.length[r]);
  if (nc_get_var_double(nc, *var, out.data()) != NC_NOERR)
    return refuse(path, "the coordinate %s cannot be read as numbers", grid.name[r]);
  // Sorting and bracketing compare these values, and a NaN would break the ordering both depend
  // on.
  for (double x : out)
    if (!std::isfinite(x)) return refuse(path, "the coordinate %s holds a value that is not finite", grid.name[r]);
  return STATUS_OK;
}

// How a variable's stored values become numbers: packing and missing values.
void read_packing(int nc, Variable& v) {
  // The scale and offset stay 1 and 0 when the attributes are absent, which leaves the stored
  // values unchanged.
  number_attribute(nc, v.id, "scale_factor", &v.scale);
  number_attribute(nc, v.id, "add_offset", &v.offset);
  v.has_fill = number_attribute(nc, v.id, "_FillValue", &v.fill);
  v.has_missing = number_attribute(nc, v.id, "missing_value", &v.missing_value);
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
    // NaN equals nothing, itself included, so a type without a listed fill value gets no false
    // match in is_missing.
    default: v.default_fill = NAN; break;
  }
}

// Takes the value as stored, before scale and offset, because the attributes are compared in the
// stored unit. A short of -32767 with scale 0.001 would otherwise unpack to a believable wind of
// -32.767 m/s.
bool is_missing(const Variable& v, double stored) {
  if (std::isnan(stored)) return true;
  if (v.has_fill) {
    // A declared _FillValue replaces the library's default, which may then be a real value in that
    // file.
    if (stored == v.fill) return true;
  } else if (stored == v.default_fill) {
    return true;
  }
  return v.has_missing && stored == v.missing_value;
}

// The two entries of an ascending-sorted coordinate around x (i0 == i1 when x is on one) and
// the weight of the second; false when x is outside.
bool bracket(const std::vector<double>& sorted, double x, size_t* i0, size_t* i1, double* f) {
  // Needs a non-empty vector. Written as a negation so that a NaN is refused too.
  if (!(x >= sorted.front() && x <= sorted.back())) return false;
  // lower_bound gives the first entry not below x. For 10, 20, 30 and x = 25 it is index 2, so the
  // pair is 1 and 2 with weight 0.5. Past the equality test x lies strictly between neighbours, so
  // hi is at least 1 and the division is by a positive number.
  size_t hi = (size_t)(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
  if (sorted[hi] == x) {
    *i0 = *i1 = hi;
    *f = 0.0;
    return true;
  }
  *i0 = hi - 1;
  *i1 = hi;
  *f = (x - sorted[hi - 1]) / (sorted[hi] - sorted[hi - 1]);
  return true;
}

// The indices of `values` in ascending order of value.
std::vector<size_t> ascending(const std::vector<double>& values) {
  // Returns indices rather than sorted values, so that a place found in sorted order can be traced
  // back to the file's own index.
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  return order;
}

// Longitudes in [0, 360).
double modulo_360(double lon) {
  double m = fmod(lon, 360.0);
  // fmod keeps the sign, so -10 becomes 350 here. A tiny negative number plus 360 can round to
  // exactly 360, which the next test brings to 0.
  if (m < 0.0) m += 360.0;
  if (m >= 360.0) m -= 360.0;
  return m;
}

// The two longitudes of the grid around the vent, modulo 360: the grid unwrapped from the
// end of its widest gap, and across that gap too when the grid goes round the globe. Returns
// false when the vent is outside.
bool bracket_longitude(const std::vector<double>& lons, double vent, size_t* i0, size_t* i1, double* f) {
  // Example: longitudes 350, 355, 0, 5 have their widest gap, 345, between 5 and 350, so they
  // unwrap to 350, 355, 360, 365. A vent at 2 becomes 362 and falls between 360 and 365 with
  // weight 0.4 for the second.
  const size_t n = lons.size();
  std::vector<double> m(n);
  for (size_t k = 0; k < n; k++) m[k] = modulo_360(lons[k]);
  std::vector<size_t> order = ascending(m);
  // The widest gap between neighbours, the one across 360 included: the grid starts after it.
  size_t start = 0;
  double widest = -1.0, others = 0.0;
  for (size_t k = 0; k < n; k++) {
    double next = k + 1 < n ? m[order[k + 1]] : m[order[0]] + 360.0;
    double gap = next - m[order[k]];
    // The strict comparison sends an equal gap to `others`, so on an evenly spaced global grid
    // both end up the same, which the test for a global grid needs.
    if (gap > widest) {
      if (widest > others) others = widest;
      widest = gap;
      start = (k + 1) % n;
    } else if (gap > others) {
      others = gap;
    }
  }
  std::vector<double> unwrapped(n);
  std::vector<size_t> index(n);
  for (size_t k = 0; k < n; k++) {
    index[k] = order[(start + k) % n];
    unwrapped[k] = m[index[k]] + (start + k >= n ? 360.0 : 0.0);
  }
  // Around the globe: the gap across the seam no wider than the others (to a millionth).
  const bool global = n > 2 && widest <= others * (1.0 + 1e-6);
  double x = modulo_360(vent);
  // Puts x within the 360 degrees that begin at the first unwrapped node, the range in which the
  // nodes themselves lie.
  if (x < unwrapped[0]) x += 360.0;
  size_t a, b;
  if (bracket(unwrapped, x, &a, &b, f)) {
    *i0 = index[a];
    *i1 = index[b];
    return true;
  }
  // On a global grid 0, 90, 180, 270 the nodes unwrap to 90, 180, 270, 360. A vent at 45 becomes
  // 405, past the last node, so it lies between the nodes at 0 and 90 with weight 45 / 90 = 0.5.
  if (!global) return false;
  // Between the last node and the first one round again.
  *i0 = index[n - 1];
  *i1 = index[0];
  *f = (x - unwrapped[n - 1]) / (unwrapped[0] + 360.0 - unwrapped[n - 1]);
  return true;
}

// Reads quantity `v` at the four nodes for every step, level and expver entry into
// values[((s * levels + l) * entries + e) * 4 + n] (as stored, before unpacking).
Status read_at_nodes(int nc, const char* path, const Variable& v, const std::vector<Role>& roles,
                     const Grid& grid, const ReanalysisNode (&nodes)[4], std::vector<double>& values) {
  const size_t steps = grid.length[TIME], levels = grid.length[LEVEL], entries = grid.length[EXPVER];
  const size_t nd = roles.size();
  values.assign(steps * levels * entries * 4, 0.0);
  std::vector<double> slab(steps * levels * entries);
  // One read per node, each a single column over time, level and expver, so the full horizontal
  // grid never comes into memory.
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
    // NC_ERANGE reports values that do not fit the requested type although the transfer was made,
    // so it is no reason to refuse the file.
    if (status != NC_NOERR && status != NC_ERANGE)
      return refuse(path, "variable %s cannot be read: %s", v.name, nc_strerror(status));
    // Strides of the slab, in the variable's order of dimensions.
    size_t stride[NC_MAX_VAR_DIMS];
    size_t s = 1;
    // The last dimension varies fastest. With time 2, level 3, latitude 1 and longitude 1 the
    // strides are 3 for time and 1 for level, whatever the order in the file.
    for (size_t k = nd; k-- > 0;) {
      stride[k] = s;
      s *= count[k];
    }
    // Without an expver dimension its stride stays 0, and e takes only the value 0.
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

}  // namespace

Status read_reanalysis(const char* path, const LonLat& vent, ReanalysisWind& out) {
  OpenFile file;
  int status = nc_open(path, NC_NOWRITE, &file.id);
  if (status != NC_NOERR) {
    // The destructor of OpenFile must not close a file that was never opened.
    file.id = -1;
    return refuse(path, "cannot be read as netCDF: %s", nc_strerror(status));
  }
  const int nc = file.id;
  Variable vars[QUANTITIES];
  if (find_variables(nc, path, vars) != STATUS_OK) return STATUS_FAILED;
  Grid grid;
  std::vector<Role> roles[QUANTITIES];
  // The first quantity fills `grid` and the other two are checked against it, so the coordinates
  // can be read only after this loop.
  for (int q = 0; q < QUANTITIES; q++) {
    if (place_dimensions(nc, path, vars[q], grid, roles[q]) != STATUS_OK) return STATUS_FAILED;
    read_packing(nc, vars[q]);
  }

  std::vector<double> times, levels, lats, lons;
  int time_var, level_var, lat_var, lon_var;
  if (read_coordinate(nc, path, grid, TIME, times, &time_var) != STATUS_OK ||
      read_coordinate(nc, path, grid, LEVEL, levels, &level_var) != STATUS_OK ||
      read_coordinate(nc, path, grid, LATITUDE, lats, &lat_var) != STATUS_OK ||
      read_coordinate(nc, path, grid, LONGITUDE, lons, &lon_var) != STATUS_OK)
    return STATUS_FAILED;
  if (levels.size() < 2)
    return refuse(path, "%zu level in %s, a profile needs at least 2", levels.size(), grid.name[LEVEL]);
  if (times.empty()) return refuse(path, "no time step in %s", grid.name[TIME]);
  if (lats.empty() || lons.empty()) return refuse(path, "an empty grid");

  std::string units = text_attribute(nc, time_var, "units");
  std::string calendar = text_attribute(nc, time_var, "calendar");
  double unit = 0.0, origin = 0.0;
  // On success a stored time t means origin + t * unit, in seconds.
  if (!parse_time_units(units.c_str(), calendar.c_str(), &unit, &origin))
    return refuse(path, "time %s has units \"%s\" and calendar \"%s\", expected \"days|hours|minutes|"
                  "seconds since Y-M-D[ H:M:S]\" in the standard, gregorian or proleptic_gregorian "
                  "calendar", grid.name[TIME], units.c_str(), calendar.c_str());

  // Where the vent falls in the grid.
  std::vector<size_t> lat_order = ascending(lats);
  // Latitudes often run from north to south, and bracket needs them ascending, so it searches a
  // sorted copy.
  std::vector<double> lat_sorted(lats.size());
  for (size_t k = 0; k < lats.size(); k++) lat_sorted[k] = lats[lat_order[k]];
  size_t j0, j1, i0, i1;
  double fy, fx;
  if (!bracket(lat_sorted, vent.latitude, &j0, &j1, &fy))
    return refuse(path, "the vent's latitude %.6f is outside the grid's, %.6f to %.6f", vent.latitude,
                  lat_sorted.front(), lat_sorted.back());
  // From here on j0 and j1 are indices in the file, as i0 and i1 already are after
  // bracket_longitude.
  j0 = lat_order[j0];
  j1 = lat_order[j1];
  if (!bracket_longitude(lons, vent.longitude, &i0, &i1, &fx))
    return refuse(path, "the vent's longitude %.6f is outside the grid's longitudes", vent.longitude);
  const size_t node_lon[4] = {i0, i1, i0, i1}, node_lat[4] = {j0, j0, j1, j1};
  // Bilinear weights, in the node order of the line above; they add up to 1. With fx = 0.25 and fy
  // = 0.5 they are 0.375, 0.125, 0.375 and 0.125. On a grid line the two indices of that direction
  // are equal and the second one has weight 0.
  const double node_weight[4] = {(1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy};

  // `out` is untouched by the refusals above, but those below leave it partly filled, so it may be
  // used only after STATUS_OK.
  out = ReanalysisWind();
  out.path = path;
  out.vent = vent;
  for (int n = 0; n < 4; n++)
    out.nodes[n] = {(int32_t)node_lon[n], (int32_t)node_lat[n], lons[node_lon[n]], lats[node_lat[n]],
                    node_weight[n]};
  char layout[2400];
  snprintf(layout, sizeof layout, "%s %s %s on %s %s %s %s%s%s", vars[HEIGHT].name,
           vars[EASTWARD].name, vars[NORTHWARD].name, grid.name[TIME], grid.name[LEVEL],
           grid.name[LATITUDE], grid.name[LONGITUDE], grid.dim[EXPVER] >= 0 ? " " : "",
           grid.dim[EXPVER] >= 0 ? grid.name[EXPVER] : "");
  out.layout = layout;

  const size_t steps = times.size(), nl = levels.size(), entries = grid.length[EXPVER];
  // What is kept is small for any real file (a year of hourly steps on 37 levels: 1.3 million
  // values); a file that asks for far more is refused rather than exhausting memory.
  if ((double)steps * (double)nl * (double)entries > 5e7)
    return refuse(path, "%zu steps x %zu levels x %zu expver entries, more than 50000000 values a node",
                  steps, nl, entries);
  std::vector<double> stored[QUANTITIES];
  for (int q = 0; q < QUANTITIES; q++)
    if (read_at_nodes(nc, path, vars[q], roles[q], grid, out.nodes, stored[q]) != STATUS_OK)
      return STATUS_FAILED;

  // The steps in time order; each takes the first expver entry with every needed value there.
  std::vector<size_t> step_order = ascending(times);
  // In sorted order equal times are neighbours, so one pass finds them; two steps at one time
  // would leave the choice of step ambiguous.
  for (size_t k = 1; k < steps; k++)
    if (times[step_order[k]] == times[step_order[k - 1]])
      return refuse(path, "two steps of %s at the same time", grid.name[TIME]);
  out.levels = (int32_t)nl;
  out.u.resize(steps * nl * 4);
  out.v.resize(steps * nl * 4);
  out.height.resize(steps * nl * 4);
  std::vector<double>* const kept[QUANTITIES] = {&out.height, &out.u, &out.v};
  for (size_t k = 0; k < steps; k++) {
    // k is the rank in time and t the index in the file: `stored` is read with t, while everything
    // in `out` is written in the order of k.
    const size_t t = step_order[k];
    const double seconds = origin + times[t] * unit;
    // Some 3 million years either side of 1970: far beyond any reanalysis, within a date's reach.
    if (!(std::fabs(seconds) <= 1e14))
      return refuse(path, "time %s holds %g, not a date", grid.name[TIME], times[t]);
    out.step_seconds.push_back(seconds);
    std::string missing;
    // One entry serves the whole step: if entry 0 lacks a value and entry 1 is complete, all three
    // quantities come from entry 1. When none is complete, `missing` keeps the first gap of the
    // last entry tried, and entry 0 is copied as a placeholder.
    size_t entry = 0;
    for (size_t e = 0; e < entries; e++) {
      missing.clear();
      for (int q = 0; q < QUANTITIES && missing.empty(); q++)
        for (size_t l = 0; l < nl && missing.empty(); l++)
          for (int n = 0; n < 4 && missing.empty(); n++)
            if (node_weight[n] != 0.0 && is_missing(vars[q], stored[q][((t * nl + l) * entries + e) * 4 + n])) {
              char what[640];
              snprintf(what, sizeof what, "%s is missing at %s %g, longitude %g, latitude %g",
                       vars[q].name, grid.name[LEVEL], levels[l], out.nodes[n].longitude,
                       out.nodes[n].latitude);
              missing = what;
            }
      if (missing.empty()) {
        entry = e;
        break;
      }
    }
    // An incomplete step does not fail the file; its text is kept, and profile_between refuses
    // only a profile that uses that step. An empty text means the step is complete.
    out.missing.push_back(missing);
    for (int q = 0; q < QUANTITIES; q++) {
      const Variable& v = vars[q];
      for (size_t l = 0; l < nl; l++)
        for (int n = 0; n < 4; n++) {
          double s = stored[q][((t * nl + l) * entries + entry) * 4 + n];
          // Unpacking comes before the division by gravity: a stored 20000 with scale 2 and offset
          // 9033.25 is a geopotential of 49033.25, hence a height of 5000 m.
          double value = s * v.scale + v.offset;
          if (v.divide_by != 1.0) value = value / v.divide_by;
          (*kept[q])[(k * nl + l) * 4 + n] = value;
        }
    }
  }
  return STATUS_OK;
}

namespace {

// The four nodes' values at step s, level l, weighted.
double at_vent(const ReanalysisWind& w, const std::vector<double>& values, int32_t s, int32_t l) {
  // The four nodes of one step and level lie side by side, in the order of w.nodes.
  const double* v = &values[((size_t)s * (size_t)w.levels + (size_t)l) * 4];
  double sum = w.nodes[0].weight * v[0];
  for (int n = 1; n < 4; n++) sum = sum + w.nodes[n].weight * v[n];
  return sum;
}

// Expects the caller to have set the steps, their weights and step_count in `p`, and fills only
// the lines. Steps are checked before the old lines are cleared.
Status profile_between(const ReanalysisWind& w, ReanalysisProfile& p) {
  for (int32_t k = 0; k < p.step_count; k++)
    if (!w.missing[p.steps[k]].empty()) {
      char when[40];
      format_utc_time(w.step_seconds[p.steps[k]], when);
      return refuse(w.path.c_str(), "at %s %s, which the profile needs", when,
                    w.missing[p.steps[k]].c_str());
    }
  p.lines.clear();
  for (int32_t l = 0; l < w.levels; l++) {
    double u = at_vent(w, w.u, p.steps[0], l);
    double v = at_vent(w, w.v, p.steps[0], l);
    double h = at_vent(w, w.height, p.steps[0], l);
    // Time is blended on the components, not on speed and direction: averaging directions 350 and
    // 10 would give 180, the opposite of the true 0.
    if (p.step_count == 2) {
      u = p.step_weights[0] * u + p.step_weights[1] * at_vent(w, w.u, p.steps[1], l);
      v = p.step_weights[0] * v + p.step_weights[1] * at_vent(w, w.v, p.steps[1], l);
      h = p.step_weights[0] * h + p.step_weights[1] * at_vent(w, w.height, p.steps[1], l);
    }
    // With u as the first argument the angle runs clockwise from north: u = 10, v = 0 gives 90,
    // towards the east, and u = -10, v = 0 gives -90, turned into 270 below.
    double direction = atan2(u, v) / RADIANS_PER_DEGREE;
    if (direction < 0.0) direction += 360.0;
    // A tiny negative angle plus 360 can round to 360 itself, which must read as 0.
    if (direction >= 360.0) direction -= 360.0;
    p.lines.push_back({h, hypot(u, v), direction});
  }
  // Levels come in the file's order, often by pressure, while describe_wind_source counts on
  // ascending heights.
  std::stable_sort(p.lines.begin(), p.lines.end(),
                   [](const WindLine& a, const WindLine& b) { return a.height < b.height; });
  return STATUS_OK;
}

}  // namespace

// `step` must be a valid index into step_seconds; it is not checked here. The unused second step
// gets the same index and weight 0, so both fields hold defined values.
Status reanalysis_profile_at_step(const ReanalysisWind& w, int32_t step, ReanalysisProfile& out) {
  out.seconds = w.step_seconds[step];
  out.steps[0] = out.steps[1] = step;
  out.step_weights[0] = 1.0;
  out.step_weights[1] = 0.0;
  out.step_count = 1;
  return profile_between(w, out);
}

Status reanalysis_profile_at_time(const ReanalysisWind& w, double seconds, ReanalysisProfile& out) {
  const std::vector<double>& t = w.step_seconds;
  // Needs at least one step, which read_reanalysis ensures by refusing an empty time coordinate.
  // Times are not extrapolated.
  if (!(seconds >= t.front() && seconds <= t.back())) {
    char when[40], first[40], last[40];
    format_utc_time(seconds, when);
    format_utc_time(t.front(), first);
    format_utc_time(t.back(), last);
    return refuse(w.path.c_str(), "WIND_TIME %s is outside the file's times, %s to %s", when, first, last);
  }
  size_t hi = (size_t)(std::lower_bound(t.begin(), t.end(), seconds) - t.begin());
  // On an exact hit only that step is used, so a gap in a neighbouring step does not refuse the
  // profile.
  if (t[hi] == seconds) return reanalysis_profile_at_step(w, (int32_t)hi, out);
  out.seconds = seconds;
  out.steps[0] = (int32_t)hi - 1;
  out.steps[1] = (int32_t)hi;
  // For steps at 0 and 21600 s and a time of 5400 s the later step weighs 0.25 and the earlier
  // 0.75. hi is at least 1, because a time equal to the first step has already returned.
  out.step_weights[1] = (seconds - t[hi - 1]) / (t[hi] - t[hi - 1]);
  out.step_weights[0] = (t[hi] - seconds) / (t[hi] - t[hi - 1]);
  out.step_count = 2;
  return profile_between(w, out);
}

// Numbers are written with 17 significant digits, enough for a double to read back unchanged.
// Lines that are not data begin with #.
std::string format_profile_text(const ReanalysisWind& w, const ReanalysisProfile& p) {
  std::string text;
  char line[256], when[40];
  // A long path is cut so that the line stays under 199 bytes and reads back as one.
  const size_t most = 140;
  // The end of the path is kept, as it holds the file's name: of 200 characters the last 137
  // remain, and with the dots that makes 140.
  std::string shown = w.path.size() <= most ? w.path : "..." + w.path.substr(w.path.size() - (most - 3));
  snprintf(line, sizeof line, "# wind at the vent from the reanalysis file [%.140s]\n", shown.c_str());
  text += line;
  snprintf(line, sizeof line, "# read as %.150s\n", w.layout.c_str());
  text += line;
  format_utc_time(p.seconds, when);
  snprintf(line, sizeof line, "# time %s, vent longitude %.17g latitude %.17g\n", when, w.vent.longitude,
           w.vent.latitude);
  text += line;
  for (const ReanalysisNode& n : w.nodes) {
    snprintf(line, sizeof line, "# node longitude %.17g latitude %.17g weight %.17g\n", n.longitude,
             n.latitude, n.weight);
    text += line;
  }
  for (int32_t k = 0; k < p.step_count; k++) {
    format_utc_time(w.step_seconds[p.steps[k]], when);
    snprintf(line, sizeof line, "# step %s weight %.17g\n", when, p.step_weights[k]);
    text += line;
  }
  text += "# height (m above sea level), speed (m/s), direction the wind blows towards (degrees)\n";
  for (const WindLine& l : p.lines) {
    snprintf(line, sizeof line, "%.17g %.17g %.17g\n", l.height, l.speed, l.direction);
    text += line;
  }
  return text;
}

// Needs a profile made from this same `w`, since its step indices are looked up there. Entries of
// out.steps from step_count on are not written.
void describe_wind_source(const ReanalysisWind& w, const ReanalysisProfile& p, double vent_elevation,
                          double plume_height, WindSource& out) {
  out.reanalysis = true;
  out.file = w.path;
  out.layout = w.layout;
  format_utc_time(p.seconds, out.time);
  out.vent = w.vent;
  for (int n = 0; n < 4; n++)
    out.nodes[n] = {w.nodes[n].longitude, w.nodes[n].latitude, w.nodes[n].weight};
  out.step_count = p.step_count;
  for (int32_t k = 0; k < p.step_count; k++) {
    format_utc_time(w.step_seconds[p.steps[k]], out.steps[k].time);
    out.steps[k].weight = p.step_weights[k];
  }
  out.levels = (int32_t)p.lines.size();
  out.levels_below_vent = 0;
  out.levels_above_plume = 0;
  bool reached = false;  // a line at or above the plume height has been passed
  for (const WindLine& l : p.lines) {
    if (l.height < vent_elevation) out.levels_below_vent++;
    // Counted before `reached` is updated, so the first line at or above the plume height is left
    // out. With heights 1000, 5000, 9000, 12000 and a plume at 8000, only 12000 counts. This holds
    // only for lines in ascending order.
    if (reached) out.levels_above_plume++;
    if (l.height >= plume_height) reached = true;
  }
}
