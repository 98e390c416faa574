// The maps of a forward run and of a hazard, each command's in one netCDF-4 file (CF 1.8).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "output/map_writers.hpp"
#include "output/netcdf_grid.hpp"

// Writes at exactly `path`: deposit(y, x) and, with classes, class(class) with each class's phi,
// class_load(class, y, x) and, when they form, aggregates(y, x). Returns STATUS_FAILED, with a
// line naming `path`.
Status write_forward_netcdf_file(const std::string& path, const MapGrid& grid,
                                 const CoordinateSystem& cs, const ForwardMaps& maps,
                                 const nlohmann::ordered_json& settings);

// A hazard's netCDF file while its maps are written one by one.
struct HazardNetcdf {
  NcMapFile file;
  int exceedance = -1;  // (threshold, y, x)
  int quantile = -1;    // (probability, y, x)
  int mean = -1;        // (y, x)
};
// Creates `path` with the coordinates threshold (kg/m2) and probability (percent) and the maps'
// variables, ready for put_map (exceedance at each threshold's index, quantile at each
// probability's, mean with index -1) and then finish_map_file.
Status begin_hazard_netcdf(const std::string& path, const MapGrid& grid, const CoordinateSystem& cs,
                           const std::vector<double>& thresholds,
                           const std::vector<double>& probabilities,
                           const nlohmann::ordered_json& settings, HazardNetcdf& out);
