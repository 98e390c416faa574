// Winds from reanalysis files (ERA5, NCEP/NCAR Reanalysis 1) in netCDF, read through netCDF-C:
// the profile at the vent, at a time, as the lines of a text wind file.
//
// Use: read_reanalysis() opens the file once and keeps, for every time step and pressure level,
// u, v and the height (m) at the four grid nodes around the vent, unpacked, with the steps
// where a needed node is missing marked. From then on nothing reads the file again:
//   - reanalysis_step_count() and w.step_seconds list the steps' times (seconds since
//     1970-01-01T00:00:00Z, ascending);
//   - reanalysis_profile_at_step() and reanalysis_profile_at_time() give the profile at one
//     step or at any time between the first and the last step, in microseconds: its lines
//     (height ascending, speed, direction towards in degrees) are bit for bit those that a text
//     wind file holding format_profile_text()'s output reads back, since "%.17g" gives every
//     double back;
//   - format_profile_text() writes the profile as such a text file, its comment lines naming
//     the file, the time, the vent, the nodes, the steps and their weights.
// The start-up of a run takes its wind through these same calls, so a profile made here for
// any time has the bytes the one-time path gives at that time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/refusals.hpp"
#include "core/status.hpp"
#include "core/wind_layout.hpp"
#include "core/wind_source.hpp"

// What a wind file is, from its first bytes.
enum WindFileKind {
  WIND_FILE_TEXT,    // anything else: the three-column text profile
  WIND_FILE_NETCDF,  // "CDF" then 1, 2 or 5, or the HDF5 signature (netCDF-4)
  WIND_FILE_GRIB,    // "GRIB"
  WIND_FILE_ZIP      // "PK\3\4", as the data store sometimes delivers
};

// The kind of the open stream `in`, from its first 8 bytes; the stream is left at its start.
WindFileKind wind_file_kind(FILE* in);

// One of the four grid nodes around the vent: its indices in the file and its weight.
struct ReanalysisNode {
  int32_t lon_index;
  int32_t lat_index;
  double longitude;  // degrees, as the file gives it
  double latitude;
  double weight;     // bilinear, in degrees (longitudes taken modulo 360)
};

// A reanalysis file read at the vent. Values are kept per step s, level l and node n at
// index (s * levels + l) * 4 + n.
struct ReanalysisWind {
  std::string path;                 // as given, for messages
  std::string kind = "netcdf";      // "netcdf", "grib", or "directory" (of netCDF and GRIB files)
  std::string layout;               // the variables and dimensions found
  LonLat vent = {0, 0};             // degrees
  ReanalysisNode nodes[4] = {};
  int32_t levels = 0;
  std::vector<double> step_seconds;   // ascending
  std::vector<std::string> missing;   // per step: empty, or what is missing at a needed node
  std::vector<double> u, v, height;   // m/s, m/s, m above sea level
  std::vector<std::string> notes;     // what was left out of the file and why, one line each
  std::vector<std::string> files;     // a directory's files read (their paths); empty for a file
};

// The most a reanalysis file may declare, checked from its dimensions before anything of it is
// allocated or read.
struct ReanalysisLimits {
  double values_a_node = 5e7;  // steps x levels x expver entries, at each node
  size_t grid_side = 1000000;  // latitudes, and longitudes
};

// Reads the netCDF file `path` at the vent `vent` (degrees) into `out`. Returns STATUS_FAILED,
// with one line naming the file and what is wrong written on standard error, when the file
// cannot be opened, lacks a variable or dimension (named in the line), has a dimension it
// cannot place, a coordinate variable that is not on its own dimension alone, more than
// `limits` allow, a scale_factor or add_offset that is not a finite number (or a scale_factor
// of 0), time units or a calendar it cannot read, fewer than two levels, the vent outside its
// grid, or values that need more memory than there is. A value stored as a fill or missing
// value, or not a finite number once unpacked, is missing.
Status read_reanalysis(const char* path, const LonLat& vent, ReanalysisWind& out,
                       const ReanalysisLimits& limits = {});

// The number of steps.
inline int32_t reanalysis_step_count(const ReanalysisWind& w) {
  return (int32_t)w.step_seconds.size();
}

// The profile at the vent at one time.
struct ReanalysisProfile {
  double seconds = 0;         // the time
  int32_t steps[2] = {0, 0};  // the steps interpolated between (step_count of them)
  double step_weights[2] = {1, 0};
  int32_t step_count = 1;
  std::vector<WindLine> lines;  // one per level, height ascending; direction towards, degrees
};

// The profile at step `step` (0 to reanalysis_step_count() - 1). Returns STATUS_FAILED, with
// the line written, when a value the profile needs is missing.
Status reanalysis_profile_at_step(const ReanalysisWind& w, int32_t step, ReanalysisProfile& out);
// The profile at `seconds`: linear in time between the two steps around it, or the one step it
// falls on; at each step u, v and the height bilinear between the four nodes, level by level;
// then speed hypot(u, v) and direction atan2(u, v) in degrees from 0 to 360. Returns
// STATUS_FAILED, with the line written, for a time outside the steps or a value missing.
Status reanalysis_profile_at_time(const ReanalysisWind& w, double seconds, ReanalysisProfile& out);

// The profile as a text wind file: comment lines (each under 199 bytes) naming the file, how it
// was read and what of it was left out, the time, the vent, the nodes with their weights and the
// steps with theirs, then one line per level "%.17g %.17g %.17g".
std::string format_profile_text(const ReanalysisWind& w, const ReanalysisProfile& p);

// What the log, the summary and the report tell of this profile; the lines below the vent
// and beyond plume_height counted.
void describe_wind_source(const ReanalysisWind& w, const ReanalysisProfile& p,
                          double vent_elevation, double plume_height, WindSource& out);
