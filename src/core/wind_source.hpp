// Where a run's wind came from, for the log, the summary and the report: a text profile, or
// the profile at the vent drawn from a reanalysis file at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"

// One grid node around the vent and its weight in the bilinear interpolation.
struct WindSourceNode {
  double longitude;  // degrees, as the file gives it
  double latitude;   // degrees
  double weight;
};

// One time step of the file and its weight in the time interpolation.
struct WindSourceStep {
  char time[40];  // "YYYY-MM-DDTHH:MM:SSZ"
  double weight;
};

struct WindSource {
  bool reanalysis = false;    // false: a text wind file, and nothing below is set
  std::string kind;           // "netcdf", "grib", or "directory" (of netCDF and GRIB files)
  std::string file;           // the path as given
  std::vector<std::string> files;  // a directory's files read (their paths), in name order
  std::string layout;         // the variables and dimensions found, e.g. "u v z on valid_time ..."
  char time[40] = {};         // WIND_TIME, as "YYYY-MM-DDTHH:MM:SSZ"
  LonLat vent = {0, 0};       // where the profile was taken, degrees
  WindSourceNode nodes[4] = {};
  WindSourceStep steps[2] = {};
  int32_t step_count = 0;     // 1 when WIND_TIME falls on a step, else 2
  int32_t levels = 0;         // the profile's lines, one per level of the file
  int32_t levels_below_vent = 0;    // lines below the vent (they shape the wind only at the vent)
  int32_t levels_above_plume = 0;   // lines above the first at or above PLUME_HEIGHT (unused)
};
