// Winds gathered field by field: each GRIB message (or each level and step of a variable) of u,
// v or the height on a pressure level at a time, read at the four nodes around the vent, then
// put together into the record every reanalysis path reads (ReanalysisWind).
//
// The pieces need not make a full cube: the wind keeps the times at which u, v and the height
// are all given, and the pressure levels at which all three are given at every one of those
// times; what is left out is said in the record's notes. The same quantity given twice at one
// level and time is refused, naming both sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.hpp"
#include "input/reanalysis.hpp"

// Standard gravity (m/s2): geopotential (m2/s2) over it is the geopotential height (m).
constexpr double STANDARD_GRAVITY = 9.80665;

// What a field gives the profile.
enum WindQuantity { WIND_HEIGHT, WIND_EASTWARD, WIND_NORTHWARD, WIND_QUANTITIES };

// One quantity at one pressure level and one time, at the four nodes.
struct VentField {
  int32_t quantity = WIND_HEIGHT;
  double pressure = 0;         // Pa (or the level coordinate's value: VentFields::level_name)
  double seconds = 0;          // the time it is valid at, since 1970-01-01T00:00:00Z
  double value[4] = {};        // m above sea level or m/s, at the nodes in their order
  bool missing[4] = {};        // no value there (a bitmap's gap, a value that is not finite)
  int32_t source = 0;          // where it came from: an index in VentFields::sources
};

// The fields of one wind, and the nodes they were read at.
struct VentFields {
  std::string path;                   // as given, for messages
  LonLat vent = {0, 0};
  ReanalysisNode nodes[4] = {};
  std::string names[WIND_QUANTITIES];  // each quantity's name as found ("gh", "u", "v")
  std::string level_name;             // empty: levels are pressures; else the level coordinate's
                                      // values, as stored, of a file whose units are not a pressure
  std::vector<std::string> sources;   // "message 12", "file uwnd.1992.nc", ...
  std::vector<VentField> fields;
};

// The four nodes around `vent` in a grid of latitudes `lats` and longitudes `lons` (each in any
// order), with their bilinear weights: (west, south), (east, south), (west, north), (east,
// north), the indices those of `lons` and `lats`. Returns STATUS_FAILED, with the line naming
// `path` written, when the vent is outside the grid.
Status place_vent(const char* path, const std::vector<double>& lats, const std::vector<double>& lons,
                  const LonLat& vent, ReanalysisNode (&nodes)[4]);

// Whether two files' or variables' node round the vent is the same: at the same longitude and
// latitude, of the same weight (the indices into their grids are not compared).
inline bool same_node(const ReanalysisNode& a, const ReanalysisNode& b) {
  return a.longitude == b.longitude && a.latitude == b.latitude && a.weight == b.weight;
}

// The wind of `fields` at the vent into `out` (path, vent and nodes from `fields`; its layout
// is the caller's to set). Every quantity must have a field. Returns STATUS_FAILED, with one
// line naming the file written, when one quantity is given twice at one level and time, when
// u, v and the height have no time in common or fewer than two levels given at every common
// time, or when the wind would hold more than `most_values` values a node.
Status assemble_wind(const VentFields& fields, double most_values, ReanalysisWind& out);

// A pressure as a message names it: "500 hPa", "0.4 hPa".
std::string pressure_words(double pascals);
// A level of `fields` as a message names it: its pressure, or "COORDINATE VALUE".
std::string level_words(const VentFields& fields, double level);
