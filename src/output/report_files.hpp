// The report of an inversion: its tables and its summary, each a file of the report directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "core/wind_source.hpp"

// The spread of a set of values: how many, the least, the 5th percentile, the median, the 95th
// percentile and the greatest; a percentile p by nearest rank, the value at 1-based position
// ceil(p x n / 100) of the sorted values. Every value is NaN when there are none.
struct Spread {
  int32_t count;
  double min, p5, median, p95, max;
};

// The spread of `values`, NaNs left out.
Spread spread_of(std::vector<double> values);

// Everything summary.json holds, from the run.
struct ReportSummary {
  const char* version;
  const char* input_paths[3];             // configuration, points, wind, as given
  const std::string* input_sha256;        // their three SHA-256 in hex, as hash_inputs gave
  const Configuration* config;            // as read, before any search moved it
  const CoordinateSystem* coordinates = nullptr;  // the run's, when one is named or chosen
  const char* misfit_name;                // the last word of the results header
  const WindProfile* wind;                // the column's levels (directions in radians)
  const WindSource* wind_source = nullptr;  // where they came from, when from a reanalysis file
  const std::vector<std::string>* wind_file_sha256 = nullptr;  // of a directory wind's files
  const std::vector<unsigned int>* seeds; // per search
  const std::vector<SearchResult>* results;
  bool seed_fixed;                        // VULMAR_SEED was given
  unsigned int seed_base;                 // its value
  int threads;
  int ranks;
  double wall_time_s;
  double aggregated_mass_fraction = 0;    // of the erupted mass, at the best result
  // The sieve data fitted with the loads, when given: the file, its SHA-256 and the two parts
  // of the misfit at the best result.
  const GrainSizeData* grain_sizes = nullptr;
  const char* grain_sizes_path = nullptr;
  std::string grain_sizes_sha256;
  double load_misfit = 0;
  double class_misfit = 0;
};

// Writes one line per search to `path`: a header, then index, seed, the four parameters (with
// `fraction`, the aggregated fraction after them) and the misfit, "%.17g". Returns
// STATUS_FAILED, with a line naming the file, when it cannot be written.
Status write_results_csv(const char* path, const std::vector<unsigned int>& seeds,
                         const std::vector<SearchResult>& results, bool fraction = false);
// Writes one line per point to `path`: a header, then easting, northing, elevation, observed,
// computed, computed minus observed and computed over observed (empty where the observed load
// is 0), "%.17g"; points projected from longitude and latitude (pts.as_read set) give the
// longitude and latitude as read in place of easting and northing, and their metres x_m and y_m
// last. Returns STATUS_FAILED, with a line naming the file, when it cannot be written.
Status write_fit_csv(const char* path, const PointSet& pts);
// The SHA-256 in hex of each of the three input files, read when called: at start-up, so that
// the summary names the files the run read, whatever becomes of them during the searches.
// Returns STATUS_FAILED, with a line naming the file, when one cannot be read. A wind given as a
// directory has no hash of its own (an empty one): its files' are hash_wind_files'.
Status hash_inputs(const char* const paths[3], std::string hashes[3]);
// The same of one file, into *hex.
Status hash_input(const char* path, std::string* hex);
// The SHA-256 in hex of each file of a directory wind (`wind.files`) into `hashes`, read when
// called (none for any other wind). Returns STATUS_FAILED, with a line naming the file, when one
// cannot be read.
Status hash_wind_files(const WindSource& wind, std::vector<std::string>& hashes);
// The SHA-256 in hex of the file at `path`, or an empty string when it cannot be read (a
// summary then records none).
std::string file_sha256(const char* path);
// What summary.json holds, as its text.
std::string summary_json_text(const ReportSummary& summary);
// Writes summary.json to `path`. Returns STATUS_FAILED, with a line naming the file, when it
// cannot be written.
Status write_summary_json(const char* path, const ReportSummary& summary);
