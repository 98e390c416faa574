// GRIB wind files for the tests, made at test time: messages written by ecCodes' grib_filter
// from one of its samples, as the netCDF fixtures are made from CDL by ncgen. The values are
// the analytic field of the netCDF fixtures (tests/reanalysis/make_fixtures.py) on a small grid
// round the vent, stored as floats; field_cdl() writes the same numbers as a netCDF file, so
// that a GRIB file and a netCDF file of one wind can be read side by side.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "support.hpp"

// Where ecCodes keeps its samples (its tools read them by name from there too).
inline std::string grib_sample(const std::string& name) {
  return "/usr/share/eccodes/samples/" + name + ".tmpl";
}

// Makes `name` in `dir` from the grib_filter rules `rules` applied to the sample `sample`.
// Returns whether it did.
inline bool make_grib(const TempDir& dir, const std::string& rules, const std::string& name,
                      const std::string& sample = "regular_ll_pl_grib2") {
  write_file(dir.file(name + ".rules"), rules);
  const std::string command = "grib_filter -o '" + dir.file(name) + "' '" + dir.file(name + ".rules") + "' '" +
                              grib_sample(sample) + "' > /dev/null";
  return system(command.c_str()) == 0;
}

// One wind on a small grid round a vent: u, v and z (or gh) on pressure levels at hourly steps
// from 2024-05-01T06:00Z, one message each.
struct FieldWind {
  LonLat vent = {14.426, 40.821};
  std::vector<double> lats = {41.0, 40.75, 40.5};   // in the order of scanning
  std::vector<double> lons = {14.25, 14.5, 14.75};  // in the order of scanning
  std::vector<int> hours = {0, 1, 2};
  std::vector<int> levels = {4, 3, 2, 1, 0};  // analytic levels k (PRESSURES[k] hPa), as stored
  bool geopotential = true;                   // z in m2/s2; else gh in m
  // The packing: grib_filter's lines, set before the values.
  std::string packing = "set packingType = \"grid_ieee\";\nset precision = 1;\n";
  std::string repacking;  // lines after the values (a packing that ecCodes makes from another)
  int members = 1;  // members of an ensemble, each 0.5 m/s faster than the one before
  // Leaves out the message of quantity q (0 height, 1 u, 2 v) at hour h and level k when true.
  std::function<bool(int q, int h, int k)> leave_out = [](int, int, int) { return false; };
};

inline const double FIELD_PRESSURES[5] = {100, 300, 500, 700, 1000};  // hPa
inline const double FIELD_LEVEL_HEIGHTS[5] = {16000.0, 9100.0, 5600.0, 3000.0, 110.0};
inline const double FIELD_GRAVITY = 9.80665;

// The field's value of quantity q (0 height or geopotential, 1 u, 2 v) at level k, a node and an
// hour, as the float stored.
inline double field_value(const FieldWind& f, int q, int k, double lon, double lat, int hour) {
  const double x = std::fmod(lon - f.vent.longitude + 540.0, 360.0) - 180.0, y = lat - f.vent.latitude;
  const double h = hour;
  double value = q == 0   ? FIELD_LEVEL_HEIGHTS[k] + 40 * x + 25 * y + 3 * h
                 : q == 1 ? 4 + 3 * k + 0.5 * x + 0.3 * y + 0.2 * h
                          : -2 + 1.5 * k - 0.4 * x + 0.25 * y - 0.1 * h;
  if (q == 0 && f.geopotential) value = value * FIELD_GRAVITY;
  return (double)(float)value;
}

// The values of one message, rows of latitude in the order of scanning, as "%.9g" floats.
inline std::string field_values(const FieldWind& f, int q, int k, int hour, double faster = 0.0) {
  std::string text;
  char number[40];
  for (double lat : f.lats)
    for (double lon : f.lons) {
      snprintf(number, sizeof number, "%.9g", (double)(float)(field_value(f, q, k, lon, lat, hour) + faster));
      text += (text.empty() ? "" : ", ") + std::string(number);
    }
  return text;
}

inline const char* field_name(const FieldWind& f, int q) {
  return q == 0 ? (f.geopotential ? "z" : "gh") : q == 1 ? "u" : "v";
}

// grib_filter rules writing every message of `f` from a regular_ll sample.
inline std::string field_grib_rules(const FieldWind& f) {
  const double dlon = std::fmod(f.lons[1] - f.lons[0] + 540.0, 360.0) - 180.0;
  char grid[600];
  snprintf(grid, sizeof grid,
           "set Ni = %zu;\nset Nj = %zu;\nset iScansNegatively = %d;\nset jScansPositively = %d;\n"
           "set latitudeOfFirstGridPointInDegrees = %.17g;\nset latitudeOfLastGridPointInDegrees = %.17g;\n"
           "set longitudeOfFirstGridPointInDegrees = %.17g;\nset longitudeOfLastGridPointInDegrees = %.17g;\n"
           "set iDirectionIncrementInDegrees = %.17g;\nset jDirectionIncrementInDegrees = %.17g;\n",
           f.lons.size(), f.lats.size(), dlon < 0 ? 1 : 0, f.lats[1] > f.lats[0] ? 1 : 0, f.lats.front(),
           f.lats.back(), f.lons.front(), f.lons.back(), std::fabs(dlon), std::fabs(f.lats[1] - f.lats[0]));
  std::string rules = std::string(grid) + f.packing + "set typeOfLevel = \"isobaricInhPa\";\n";
  if (f.members > 1)
    rules += "set productDefinitionTemplateNumber = 1;\nset numberOfForecastsInEnsemble = " +
             std::to_string(f.members) + ";\n";
  for (int m = 0; m < f.members; m++)
    for (int hour : f.hours)
      for (int k : f.levels)
        for (int q = 0; q < 3; q++) {
          if (f.leave_out(q, hour, k)) continue;
          char head[300];
          snprintf(head, sizeof head,
                   "set shortName = \"%s\";\nset level = %g;\nset dataDate = 20240501;\nset dataTime = 600;\n"
                   "set step = %d;\n",
                   field_name(f, q), FIELD_PRESSURES[k], hour);
          rules += head;
          if (f.members > 1) rules += "set perturbationNumber = " + std::to_string(m) + ";\n";
          rules += "set values = {" + field_values(f, q, k, hour, q == 1 ? 0.5 * m : 0.0) + "};\n" + f.repacking +
                   "write;\n";
        }
  return rules;
}

// The same wind as a netCDF file's CDL: float z (or gh), u, v on (time, level, lat, lon).
inline std::string field_cdl(const FieldWind& f) {
  auto list = [](const std::vector<double>& v) {
    std::string s;
    char number[40];
    for (double x : v) {
      snprintf(number, sizeof number, "%.17g", x);
      s += (s.empty() ? "" : ", ") + std::string(number);
    }
    return s;
  };
  std::vector<double> hours(f.hours.begin(), f.hours.end()), levels;
  for (int k : f.levels) levels.push_back(FIELD_PRESSURES[k]);
  std::string cdl = "netcdf field {\ndimensions:\n  time = " + std::to_string(f.hours.size()) + " ;\n  level = " +
                    std::to_string(f.levels.size()) + " ;\n  lat = " + std::to_string(f.lats.size()) +
                    " ;\n  lon = " + std::to_string(f.lons.size()) + " ;\nvariables:\n" +
                    "  double time(time) ;\n    time:units = \"hours since 2024-05-01 06:00\" ;\n" +
                    "  double level(level) ;\n    level:units = \"hPa\" ;\n  double lat(lat) ;\n  double lon(lon) ;\n";
  for (int q = 0; q < 3; q++)
    cdl += std::string("  float ") + field_name(f, q) + "(time, level, lat, lon) ;\n";
  cdl += "data:\n  time = " + list(hours) + " ;\n  level = " + list(levels) + " ;\n  lat = " + list(f.lats) +
         " ;\n  lon = " + list(f.lons) + " ;\n";
  for (int q = 0; q < 3; q++) {
    std::string values;
    for (int hour : f.hours)
      for (int k : f.levels) values += (values.empty() ? "" : ",\n    ") + field_values(f, q, k, hour);
    cdl += std::string("  ") + field_name(f, q) + " =\n    " + values + " ;\n";
  }
  return cdl + "}\n";
}
