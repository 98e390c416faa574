/*
 * Turns each variable found into fields, one for each time step and level, with the values at the
 * four grid nodes round the vent. Each variable is laid out on its own grid, times and levels, so
 * winds and height need not share dimensions, but their nodes must agree. lay_out has to run
 * before add_fields, which reads at the nodes that the first variable left in the shared
 * VentFields. read_netcdf_fields does this for one path and treats a file with none of the
 * quantities as a success with nothing read.
 */
#include "input/netcdf_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "input/netcdf_converted.hpp"

namespace netcdf_parts {

namespace {

// A level coordinate's units as pascals a unit; 0 when they do not read as a pressure.
double pascals_a_unit(const std::string& units) {
  if (units == "Pa") return 1.0;
  // Pa and hPa must match in case, the millibar spellings need not. A level of 500 in hPa becomes
  // 50000 Pa.
  if (units == "hPa" || named(units.c_str(), {"mbar", "millibar", "millibars", "mb"})) return 100.0;
  return 0.0;
}

// One variable as laid out in the file: its dimensions, coordinates and units.
struct Laid {
  Grid grid;
  std::vector<Role> roles;
  Coordinates c;
  double unit = 0, origin = 0;  // of time
  double pascals = 0;           // a unit of level; 0: the level stands as stored
};

// Lays `v` out, and places the vent on its grid: the nodes into `out` for the first variable,
// else checked against the first's.
Status lay_out(int nc, const char* path, const ReanalysisLimits& limits, Variable& v, bool pressure_needed,
               bool first, VentFields& out, Laid& laid) {
  // The order matters: place_dimensions fills the grid, and check_sizes must pass before
  // read_coordinates allocates arrays of those lengths.
  if (place_dimensions(nc, path, v, laid.grid, laid.roles) != STATUS_OK || read_packing(nc, path, v) != STATUS_OK ||
      check_sizes(path, laid.grid, limits) != STATUS_OK || read_coordinates(nc, path, laid.grid, laid.c) != STATUS_OK ||
      read_time_units(nc, path, laid.grid, laid.c, &laid.unit, &laid.origin) != STATUS_OK)
    return STATUS_FAILED;
  const char* level = laid.grid.name[LEVEL];
  const std::string units = text_attribute(nc, laid.c.var[LEVEL], "units");
  laid.pascals = pascals_a_unit(units);
  if (laid.pascals == 0.0 && pressure_needed)
    return refuse_wind_file(path, "the level coordinate %s of variable %s has units \"%s\", which do not read as "
                            "a pressure (Pa, hPa, mbar or millibar), and its levels must be matched by pressure",
                            level, v.name, units.c_str());
  if (laid.pascals == 0.0) out.level_name = level;
  ReanalysisNode nodes[4];
  if (place_vent(path, laid.c.values[LATITUDE], laid.c.values[LONGITUDE], out.vent, nodes) != STATUS_OK)
    return STATUS_FAILED;
  // add_fields reads every variable at out.nodes, so one whose own nodes differed would be read at
  // the wrong places.
  for (int n = 0; n < 4 && !first; n++)
    if (!same_node(nodes[n], out.nodes[n]))
      return refuse_wind_file(path, "variable %s lies on another grid round the vent than %s", v.name,
                              out.sources.empty() ? "the others" : out.sources.front().c_str());
  if (first)
    for (int n = 0; n < 4; n++) out.nodes[n] = nodes[n];
  return STATUS_OK;
}

// The fields of `v` (quantity q), laid out as `laid`, each level and step at the nodes.
Status add_fields(int nc, const char* path, const Variable& v, int q, const Laid& laid, VentFields& out) {
  const Grid& g = laid.grid;
  const size_t steps = g.length[TIME], levels = g.length[LEVEL], entries = g.length[EXPVER];
  std::vector<double> stored;
  if (read_at_nodes(nc, path, v, laid.roles, g, out.nodes, stored) != STATUS_OK) return STATUS_FAILED;
  std::vector<double> seconds(steps);
  for (size_t t = 0; t < steps; t++) {
    const double time = laid.c.values[TIME][t];
    seconds[t] = laid.origin + time * laid.unit;
    // Written as a negation so that a NaN is refused too. The coordinate is finite, but its
    // product with the unit may not be; 1e14 seconds is about 3 million years.
    if (!(std::fabs(seconds[t]) <= 1e14))
      return refuse_wind_file(path, "time %s holds %g, not a date", g.name[TIME], time);
  }
  // Only a copy is sorted, to bring equal times side by side. The steps may stand in any order in
  // the file, and seconds must keep that order because t also indexes stored.
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return refuse_wind_file(path, "two steps of %s at the same time", g.name[TIME]);
  // Taken before the push, so it is the index of the entry added next.
  const int32_t source = (int32_t)out.sources.size();
  out.sources.push_back(std::string("variable ") + v.name);
  for (size_t t = 0; t < steps; t++)
    for (size_t l = 0; l < levels; l++) {
      VentField f;
      f.quantity = q;
      const double level = laid.c.values[LEVEL][l];
      f.pressure = laid.pascals != 0.0 ? level * laid.pascals : level;
      f.seconds = seconds[t];
      f.source = source;
      // The first expver entry with every value the vent needs, else the first.
      auto at = [&](size_t e, int n) { return stored[((t * levels + l) * entries + e) * 4 + n]; };
      size_t entry = 0;
      for (size_t e = 0; e < entries; e++) {
        bool complete = true;
        // A node of weight 0 may be missing without spoiling an entry: with weights 0.5, 0.5, 0
        // and 0, only the first two nodes count.
        for (int n = 0; n < 4; n++) complete = complete && !(out.nodes[n].weight != 0.0 && is_missing(v, at(e, n)));
        if (complete) {
          entry = e;
          break;
        }
      }
      for (int n = 0; n < 4; n++) {
        f.missing[n] = is_missing(v, at(entry, n));
        // The 0.0 is a filler, not a measurement; missing[n] has to be consulted before value[n]
        // is used.
        f.value[n] = f.missing[n] ? 0.0 : unpacked(v, at(entry, n));
      }
      out.fields.push_back(f);
    }
  return STATUS_OK;
}

// "NAME on DIMENSIONS", the dimensions in the variable's order.
std::string described(int nc, const Variable& v) {
  int dims[NC_MAX_VAR_DIMS];
  const int ndims = dimensions_of(nc, v.id, dims);
  std::string text = std::string(v.name) + " on";
  for (int k = 0; k < ndims; k++) {
    char name[NC_MAX_NAME + 1] = "?";
    nc_inq_dimname(nc, dims[k], name);
    text += std::string(" ") + name;
  }
  return text;
}

}  // namespace

Status read_variable_fields(int nc, const char* path, const ReanalysisLimits& limits, Variable (&vars)[QUANTITIES],
                            bool pressure_needed, VentFields& out, std::vector<std::string>& notes) {
  bool first = true;
  for (int q = 0; q < QUANTITIES; q++) {
    // The first variable is therefore the first one found, not necessarily the height: in a file
    // of winds alone, the eastward wind sets the nodes.
    if (vars[q].id < 0) continue;
    // A fresh Laid for each variable, so place_dimensions finds an empty grid and fills it. A
    // reused one would make it demand the dimensions of the variable before.
    Laid laid;
    if (lay_out(nc, path, limits, vars[q], pressure_needed, first, out, laid) != STATUS_OK ||
        add_fields(nc, path, vars[q], q, laid, out) != STATUS_OK)
      return STATUS_FAILED;
    out.names[q] = vars[q].name;
    notes.push_back(described(nc, vars[q]));
    first = false;
  }
  return STATUS_OK;
}

}  // namespace netcdf_parts

using namespace netcdf_parts;

Status read_netcdf_fields(const char* path, const LonLat& vent, const ReanalysisLimits& limits, VentFields& out,
                          std::string& layout, std::vector<std::string>& notes, bool* none_held) {
  *none_held = false;
  OpenFile file;
  if (open_netcdf(path, file) != STATUS_OK) return STATUS_FAILED;
  Variable vars[QUANTITIES];
  find_variables(file.id, vars);
  *none_held = vars[HEIGHT].id < 0 && vars[EASTWARD].id < 0 && vars[NORTHWARD].id < 0;
  // Returns before out, layout and notes are touched, so the caller keeps what they held.
  if (*none_held) return STATUS_OK;
  // Fields and sources are only ever appended, so whatever an earlier file left in out must go
  // first.
  out = VentFields();
  out.path = path;
  out.vent = vent;
  std::vector<std::string> described;
  // Pressure is required here, so a level whose units do not read as one is refused and level_name
  // is not set.
  if (read_variable_fields(file.id, path, limits, vars, true, out, described) != STATUS_OK) return STATUS_FAILED;
  layout.clear();
  // The descriptions are joined into layout, as in "u on time lev lat lon; v on time lev lat lon",
  // and notes is handed back empty.
  for (const std::string& d : described) layout += (layout.empty() ? "" : "; ") + d;
  notes.clear();
  return STATUS_OK;
}
