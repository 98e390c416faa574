// summary.json of a hazard: what went in (files and their SHA-256, settings, seed), what came
// out (runs, thresholds, probabilities, products) and how long it took.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/wind_source.hpp"
#include "core/wind_time.hpp"

struct HazardSummary {
  const char* version;
  const char* input_paths[3];        // configuration, points, wind, as given
  const std::string* input_sha256;   // their SHA-256 in hex
  const char* samples_path = nullptr;  // --samples, or null: the runs were drawn
  std::string samples_sha256;
  // The list files the drawn runs drew from: each one's key, path and SHA-256.
  struct ListInput {
    std::string key, path, sha256;
  };
  std::vector<ListInput> lists;
  int64_t runs_with_mass_outside_box = -1;  // under HAZARD_MASS_FROM_HEIGHT 1; -1: not counted
  const Configuration* config;       // as read
  const CoordinateSystem* coordinates = nullptr;
  const MapGrid* grid = nullptr;     // the map, or null
  int32_t points = 0;
  bool seed_fixed = false;           // VULMAR_SEED was given
  unsigned int seed = 0;             // of the runs' streams (drawn runs)
  int64_t runs = 0;
  std::vector<double> thresholds;
  std::vector<double> probabilities;
  std::string wind_kind;             // "text file" or the kind of a wind in time
  const WindSource* wind_source = nullptr;  // a wind in time: its file, vent and nodes
  const std::vector<std::string>* wind_file_sha256 = nullptr;  // of a directory wind's files
  struct {
    bool drawn;                      // drawn among the steps, else the samples' times
    std::string from, to;            // the first and last time the runs could take
    int32_t steps;                   // drawn: the steps from `from` to `to`; else the times
  } wind_span = {false, "", "", 0};
  uint64_t nan_node_loads = 0;       // loads on the grid that were not a number, over all runs
  int64_t nan_point_loads = 0;       // the same at the points
  int64_t runs_with_nan_reports = 0; // runs whose set-up reported a NaN of the beta model
  bool by_month = false;             // --by-month: the months' products too
  MonthSet months_asked = 0;         // the months whose products were asked for
  int64_t month_runs[MONTHS] = {};   // the runs whose wind blew in each month
  bool fractions_vary = false;       // the runs take aggregated fractions of their own
  std::vector<std::string> products; // the files written, by name
  int threads = 1;
  int ranks = 1;
  double wall_time_s = 0;
};

// The text of summary.json.
std::string hazard_summary_json(const HazardSummary& s);
