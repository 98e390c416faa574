// The maps of a forward run and of a hazard, each command's in one netCDF-4 file (CF 1.8).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "output/netcdf_grid.hpp"

// What a forward run maps, every array node (i, j) at [j x ncols + i].
struct ForwardMaps {
  const double* deposit = nullptr;      // kg/m2
  int32_t classes = 0;                  // 0: no loads per class
  const double* class_phi = nullptr;    // [classes]: each class's phi, as the set-up has it
  const double* class_loads = nullptr;  // [classes x nodes], as a sieve finds them (sieved_class_grid)
  const double* aggregates = nullptr;   // [nodes] deposited as aggregates, or null: none form
};

// Bytes above which the loads per class are refused: 4 GiB.
constexpr double MAX_CLASS_MAP_BYTES = 4.0 * 1024 * 1024 * 1024;
// Whether `classes` maps of grid's nodes fit in MAX_CLASS_MAP_BYTES (classes x nodes x 8); when
// not, writes one line and returns STATUS_FAILED.
Status check_class_maps_size(int32_t classes, const MapGrid& grid);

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
