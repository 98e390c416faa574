// The report of an inversion (--report DIR): results.csv, fit.csv, deposit.asc (and deposit.prj
// when the coordinate system is known), summary.json, fit_classes.csv with grain sizes, and the
// map in the other formats --grid-format asks for.
#pragma once

#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "output/grid_formats.hpp"

struct Options;
struct RunState;
struct SeedSource;

// What the report needs besides the run's own state, from start-up to the end of the run.
struct ReportRequest {
  const char* dir = nullptr;
  GridFormats formats;                // of the map: deposit.asc, and those others asked for
  const char* input_paths[3] = {};    // configuration, points, wind, as given
  std::string input_sha256[3];        // their SHA-256, taken at start-up
  std::vector<std::string> wind_file_sha256;  // of each file of a directory wind, the same
  Configuration as_read;              // the configuration before any search moved it
  double started = 0;                 // monotonic seconds when the run started
  bool seed_fixed = false;            // VULMAR_SEED was given
  unsigned int seed_base = 0;         // its value
  std::vector<unsigned int> seeds;    // of each search, in search order
  std::vector<SearchResult> results;  // of each search, in search order
  std::string grain_sizes_sha256;     // of the grain-size file, when one is given
};

// The report's: make_output_dir(dir, "report").
Status make_report_dir(const char* dir);
// Right after start-up, when options ask for a report: makes its directory, hashes the input
// files `files`, keeps the configuration as read and hangs `report` on `run`. Returns
// STATUS_FAILED after one line when the directory or an input cannot be had.
Status prepare_report(ReportRequest& report, RunState& run, const Options& options,
                      char* const files[3], const SeedSource& seeds, double started);
// The grid of the report's map: the box of the points and the vent, widened by a quarter of
// its longer side on each side, 200 nodes along the longer side, on the vent's plane.
MapGrid report_grid(const Eruption& er, const PointSet& pts);
// Writes the report's files, after the best result is known. The evaluations made for it write
// no reports. Returns STATUS_FAILED, with a line naming the file, on any failure.
Status write_report(const RunState& run, const ReportRequest& request, const SearchResult& best);
