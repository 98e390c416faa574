// The reanalysis reader's netCDF side: the variables, dimensions and coordinates found in the
// file, every size checked from the declared dimensions before anything is read, then the
// values at the four nodes round the vent, unpacked.
#include "input/reanalysis.hpp"

#include <netcdf.h>
#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/alloc.hpp"
#include "input/netcdf_converted.hpp"
#include "input/netcdf_fields.hpp"
#include "input/netcdf_parts.hpp"
#include "input/reanalysis_grid.hpp"
#include "input/reanalysis_time.hpp"

namespace {

using namespace netcdf_parts;

// What the steps are read from: the variables, the grid, the level coordinate and every stored
// value at the nodes.
struct StoredValues {
  const Variable* vars;
  const Grid& grid;
  const std::vector<double>& levels;
  std::vector<double> values[QUANTITIES];
};

// The first expver entry of step t with every value the profile needs (at a node of weight
// above 0) there, else the last one tried; *missing says what is missing then, else is empty.
size_t complete_entry(const StoredValues& in, const ReanalysisWind& out, size_t t, std::string* missing) {
  const size_t nl = in.levels.size(), entries = in.grid.length[EXPVER];
  for (size_t e = 0; e < entries; e++) {
    missing->clear();
    for (int q = 0; q < QUANTITIES && missing->empty(); q++)
      for (size_t l = 0; l < nl && missing->empty(); l++)
        for (int n = 0; n < 4 && missing->empty(); n++)
          if (out.nodes[n].weight != 0.0 &&
              is_missing(in.vars[q], in.values[q][((t * nl + l) * entries + e) * 4 + n])) {
            char what[1200];
            snprintf(what, sizeof what, "%s is missing at %s %g, longitude %g, latitude %g",
                     in.vars[q].name, in.grid.name[LEVEL], in.levels[l], out.nodes[n].longitude,
                     out.nodes[n].latitude);
            *missing = what;
          }
    if (missing->empty()) return e;
  }
  return 0;
}

// The steps in time order, each with its time, what is missing and its values unpacked. A node
// of weight 0 adds nothing to the profile: a value there that is not a finite number is kept
// as 0, so that it cannot turn the sum into a NaN.
Status keep_steps(const char* path, const StoredValues& in, const std::vector<double>& times,
                  double unit, double origin, ReanalysisWind& out) {
  const size_t steps = times.size(), nl = in.levels.size(), entries = in.grid.length[EXPVER];
  std::vector<size_t> step_order = ascending(times);
  for (size_t k = 1; k < steps; k++)
    if (times[step_order[k]] == times[step_order[k - 1]])
      return refuse_wind_file(path, "two steps of %s at the same time", in.grid.name[TIME]);
  out.levels = (int32_t)nl;
  out.u.resize(steps * nl * 4);
  out.v.resize(steps * nl * 4);
  out.height.resize(steps * nl * 4);
  std::vector<double>* const kept[QUANTITIES] = {&out.height, &out.u, &out.v};
  for (size_t k = 0; k < steps; k++) {
    const size_t t = step_order[k];
    const double seconds = origin + times[t] * unit;
    // Some 3 million years either side of 1970: far beyond any reanalysis, within a date's reach.
    if (!(std::fabs(seconds) <= 1e14))
      return refuse_wind_file(path, "time %s holds %g, not a date", in.grid.name[TIME], times[t]);
    // Two values a hair apart can be one time once in seconds since 1970.
    if (k > 0 && !(seconds > out.step_seconds.back()))
      return refuse_wind_file(path, "two steps of %s at the same time", in.grid.name[TIME]);
    out.step_seconds.push_back(seconds);
    std::string missing;
    const size_t entry = complete_entry(in, out, t, &missing);
    out.missing.push_back(missing);
    for (int q = 0; q < QUANTITIES; q++)
      for (size_t l = 0; l < nl; l++)
        for (int n = 0; n < 4; n++) {
          double value = unpacked(in.vars[q], in.values[q][((t * nl + l) * entries + entry) * 4 + n]);
          if (out.nodes[n].weight == 0.0 && !std::isfinite(value)) value = 0.0;
          (*kept[q])[(k * nl + l) * 4 + n] = value;
        }
  }
  return STATUS_OK;
}

// The dimensions of time and of level of `v` into time and level. Returns false when it has
// not one of each, or a dimension of no role (its refusal is the grid's).
bool time_and_level(int nc, const Variable& v, int* time, int* level) {
  int dims[NC_MAX_VAR_DIMS];
  const int ndims = dimensions_of(nc, v.id, dims);
  *time = *level = -1;
  for (int k = 0; k < ndims; k++) {
    char name[NC_MAX_NAME + 1];
    size_t length;
    if (nc_inq_dim(nc, dims[k], name, &length) != NC_NOERR) return false;
    const Role r = role_of(nc, dims[k], name, length);
    if (r == ROLES) return false;
    if (r == TIME) *time = dims[k];
    if (r == LEVEL) *level = dims[k];
  }
  return *time >= 0 && *level >= 0;
}

// Whether the three variables lie on time or level dimensions of their own (as THREDDS writes
// them), so that their levels are matched by pressure and their steps by time; *levels_differ:
// whether their level dimensions do.
bool on_their_own(int nc, const Variable (&vars)[QUANTITIES], bool* levels_differ) {
  int time[QUANTITIES], level[QUANTITIES];
  for (int q = 0; q < QUANTITIES; q++)
    if (!time_and_level(nc, vars[q], &time[q], &level[q])) return false;
  *levels_differ = level[1] != level[0] || level[2] != level[0];
  return *levels_differ || time[1] != time[0] || time[2] != time[0];
}

// The wind of variables on coordinates of their own: their fields put together, the levels
// given for all three at every time they share.
Status read_matched(int nc, const char* path, const LonLat& vent, const ReanalysisLimits& limits,
                    Variable (&vars)[QUANTITIES], bool levels_differ, ReanalysisWind& out) {
  VentFields fields;
  fields.path = path;
  fields.vent = vent;
  std::vector<std::string> notes;
  if (read_variable_fields(nc, path, limits, vars, levels_differ, fields, notes) != STATUS_OK ||
      assemble_wind(fields, limits.values_a_node, out) != STATUS_OK)
    return STATUS_FAILED;
  out.layout = std::string(vars[HEIGHT].name) + " " + vars[EASTWARD].name + " " + vars[NORTHWARD].name +
               ", each on its own coordinates";
  out.notes.insert(out.notes.begin(), notes.begin(), notes.end());
  return STATUS_OK;
}

// The whole read, the file open: see read_reanalysis. Where the names find none of some
// quantity, the file is taken as one converted from GRIB; where its variables lie on time or
// level coordinates of their own, they are matched by pressure and time.
Status read_open_file(int nc, const char* path, const LonLat& vent, const ReanalysisLimits& limits,
                      ReanalysisWind& out) {
  Variable vars[QUANTITIES];
  find_variables(nc, vars);
  if (vars[HEIGHT].id < 0 || vars[EASTWARD].id < 0 || vars[NORTHWARD].id < 0) return refuse_missing(nc, path, vars);
  bool levels_differ = false;
  if (on_their_own(nc, vars, &levels_differ))
    return read_matched(nc, path, vent, limits, vars, levels_differ, out);
  Grid grid;
  std::vector<Role> roles[QUANTITIES];
  for (int q = 0; q < QUANTITIES; q++) {
    if (place_dimensions(nc, path, vars[q], grid, roles[q]) != STATUS_OK) return STATUS_FAILED;
    if (read_packing(nc, path, vars[q]) != STATUS_OK) return STATUS_FAILED;
  }
  if (check_sizes(path, grid, limits) != STATUS_OK) return STATUS_FAILED;
  Coordinates c;
  if (read_coordinates(nc, path, grid, c) != STATUS_OK) return STATUS_FAILED;

  double unit = 0.0, origin = 0.0;
  if (read_time_units(nc, path, grid, c, &unit, &origin) != STATUS_OK) return STATUS_FAILED;

  out = ReanalysisWind();
  out.path = path;
  out.vent = vent;
  if (place_vent(path, c.values[LATITUDE], c.values[LONGITUDE], vent, out.nodes) != STATUS_OK)
    return STATUS_FAILED;
  char layout[2400];
  snprintf(layout, sizeof layout, "%s %s %s on %s %s %s %s%s%s", vars[HEIGHT].name,
           vars[EASTWARD].name, vars[NORTHWARD].name, grid.name[TIME], grid.name[LEVEL],
           grid.name[LATITUDE], grid.name[LONGITUDE], grid.dim[EXPVER] >= 0 ? " " : "",
           grid.dim[EXPVER] >= 0 ? grid.name[EXPVER] : "");
  out.layout = layout;

  StoredValues stored{vars, grid, c.values[LEVEL], {}};
  for (int q = 0; q < QUANTITIES; q++)
    if (read_at_nodes(nc, path, vars[q], roles[q], grid, out.nodes, stored.values[q]) != STATUS_OK)
      return STATUS_FAILED;
  return keep_steps(path, stored, c.values[TIME], unit, origin, out);
}

}  // namespace

Status read_reanalysis(const char* path, const LonLat& vent, ReanalysisWind& out,
                       const ReanalysisLimits& limits) {
  OpenFile file;
  if (open_netcdf(path, file) != STATUS_OK) return STATUS_FAILED;
  // Every size is checked before it is allocated, but a file near the limits may still ask for
  // more than the machine has.
  Status read = STATUS_OK;
  if (within_memory([&] { read = read_open_file(file.id, path, vent, limits, out); }) == STATUS_OK)
    return read;
  out = ReanalysisWind();
  return refuse_wind_file(path, "its values at the vent need more memory than there is");
}
