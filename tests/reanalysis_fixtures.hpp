// Reanalysis wind files for the tests: the committed CDL fixtures (tests/reanalysis, written by
// make_fixtures.py) and a tiny file whose every part a test can change, made into netCDF with
// ncgen at test time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.hpp"

// Makes `nc` from the CDL text `cdl` with ncgen (netCDF-4 when `nc4`). Returns whether it did.
inline bool make_netcdf(const TempDir& dir, const std::string& cdl, const std::string& nc, bool nc4) {
  const std::string source = dir.file(nc + ".cdl");
  write_file(source, cdl);
  const std::string command = std::string("ncgen ") + (nc4 ? "-k nc4 " : "") + "-o '" + dir.file(nc) +
                              "' '" + source + "'";
  return system(command.c_str()) == 0;
}

// The text of a committed fixture, "era5_old", "era5_2024" or "ncep".
inline std::string fixture_cdl(const std::string& name) {
  return read_file(std::string(VULMAR_TEST_DATA) + "/reanalysis/" + name + ".cdl");
}

// A small classic file on a 2 x 2 grid round (14.426 E, 40.821 N), two steps six hours apart
// from 2024-05-01T00:00, float values: height 1500 + 4000 l + 10 s, u 5 + l + 0.1 i + 0.2 s,
// v 1 + 0.5 l - 0.1 s at step s, level l and longitude index i.
struct TinyFile {
  std::string time_units = "hours since 2024-05-01 00:00";
  std::string time_values = "0, 6";
  std::string calendar;  // no attribute when empty
  std::string level_dim = "level";
  int levels = 2;
  std::vector<double> lats = {40.0, 42.0};
  std::vector<double> lons = {14.0, 16.0};
  std::string names[3] = {"hgt", "uwnd", "vwnd"};
  int missing_at = -1;  // a u value written as the fill value: its index in storage order
  // The order of storage of the variables' dimensions: "time", "level" (the level dimension,
  // whatever its name), "lat", "lon".
  std::vector<std::string> order = {"time", "level", "lat", "lon"};
};

inline std::string tiny_cdl(const TinyFile& t) {
  auto list = [](const std::vector<double>& v) {
    std::string s;
    for (size_t k = 0; k < v.size(); k++) s += (k ? ", " : "") + std::to_string(v[k]);
    return s;
  };
  std::string dims;
  for (const std::string& d : t.order) dims += (dims.empty() ? "(" : ", ") + (d == "level" ? t.level_dim : d);
  dims += ")";
  std::string cdl = "netcdf tiny {\ndimensions:\n  time = 2 ;\n  " + t.level_dim + " = " +
                    std::to_string(t.levels) + " ;\n  lat = " + std::to_string(t.lats.size()) +
                    " ;\n  lon = " + std::to_string(t.lons.size()) + " ;\nvariables:\n" +
                    "  double time(time) ;\n    time:units = \"" + t.time_units + "\" ;\n";
  if (!t.calendar.empty()) cdl += "    time:calendar = \"" + t.calendar + "\" ;\n";
  cdl += "  float " + t.level_dim + "(" + t.level_dim + ") ;\n  float lat(lat) ;\n  float lon(lon) ;\n";
  for (const std::string& name : t.names)
    cdl += "  float " + name + dims + " ;\n    " + name + ":_FillValue = -999.f ;\n";
  std::vector<double> values[3], levels;
  for (int l = 0; l < t.levels; l++) levels.push_back(850.0 - 350.0 * l);
  // Every index in the order of storage, the last dimension fastest.
  auto length = [&](const std::string& d) {
    return d == "time" ? 2 : d == "level" ? t.levels : d == "lat" ? (int)t.lats.size() : (int)t.lons.size();
  };
  int at[4] = {0, 0, 0, 0}, total = 1;
  for (const std::string& d : t.order) total *= length(d);
  for (int k = 0; k < total; k++) {
    int rest = k, s = 0, l = 0, i = 0;
    for (int d = 3; d >= 0; d--) {
      at[d] = rest % length(t.order[d]);
      rest /= length(t.order[d]);
      if (t.order[d] == "time") s = at[d];
      if (t.order[d] == "level") l = at[d];
      if (t.order[d] == "lon") i = at[d];
    }
    values[0].push_back(1500.0 + 4000.0 * l + 10.0 * s);
    values[1].push_back(5.0 + l + 0.1 * (double)i + 0.2 * s);
    values[2].push_back(1.0 + 0.5 * l - 0.1 * s);
  }
  if (t.missing_at >= 0) values[1][(size_t)t.missing_at] = -999.0;
  cdl += "data:\n  time = " + t.time_values + " ;\n  " + t.level_dim + " = " + list(levels) + " ;\n  lat = " +
         list(t.lats) + " ;\n  lon = " + list(t.lons) + " ;\n";
  for (int q = 0; q < 3; q++) cdl += "  " + t.names[q] + " = " + list(values[q]) + " ;\n";
  return cdl + "}\n";
}

// `cdl` with its text `from` replaced by `to`; an edit that does not find its text is a fault of
// the test, and throws.
inline std::string edited(std::string cdl, const std::string& from, const std::string& to) {
  size_t at = cdl.find(from);
  if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" to edit");
  return cdl.replace(at, from.size(), to);
}

// `cdl` with its data section cut to `data`: a dimension too large to fill is then declared by a
// file of a few kilobytes (netCDF-4 stores nothing of what is not written).
inline std::string with_data(const std::string& cdl, const std::string& data) {
  return cdl.substr(0, cdl.find("data:\n")) + "data:\n" + data + "}\n";
}
