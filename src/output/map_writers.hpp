// The writers of the map formats made through GDAL and netCDF-C (GeoTIFF, netCDF-CF, KMZ). They
// live in a module of their own, vulmar-maps.so beside the program, loaded once a command asks
// for one of these formats: GDAL and the hundred libraries it needs are loaded then and only
// then, so that every other run starts as fast as before they existed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"

// What a forward run maps, every array node (i, j) at [j x ncols + i].
struct ForwardMaps {
  const double* deposit = nullptr;      // kg/m2
  int32_t classes = 0;                  // 0: no loads per class
  const double* class_phi = nullptr;    // [classes]: each class's phi, as the set-up has it
  const double* class_loads = nullptr;  // [classes x nodes], as a sieve finds them (sieved_class_grid)
  const double* aggregates = nullptr;   // [nodes] deposited as aggregates, or null: none form
};

// One contour asked of a map: the region where the map reaches `value`, as a placemark.
struct ContourLevel {
  double value;
  std::string name;         // the placemark's name
  std::string description;  // what it says, in a sentence
  const char* colour;       // its colour, "#RRGGBB"
};

// The maps of a hazard's netCDF file.
enum HazardMap { HAZARD_EXCEEDANCE, HAZARD_QUANTILE, HAZARD_MEAN };

// A hazard's netCDF file while its maps are written one by one. Left unfinished, it is closed
// when it goes (its file is then the caller's to remove).
class HazardNetcdfWriter {
 public:
  virtual ~HazardNetcdfWriter() = default;
  // Writes one map: an exceedance at its threshold's index, a quantile at its probability's, the
  // mean (index ignored).
  virtual Status put(HazardMap map, int64_t index, const double* values) = 0;
  // Closes the file; STATUS_FAILED, with the line, when what was written does not reach it.
  virtual Status finish() = 0;
};

// A KMZ while its layers are written; closed when it goes.
class KmzWriter {
 public:
  virtual ~KmzWriter() = default;
  // Adds the layer `name`: for each of `levels` that the map reaches (a region of some area), a
  // placemark of the polygons where `values` on `grid` are at least its value.
  virtual Status add_contour_layer(const std::string& name, const MapGrid& grid,
                                   const double* values,
                                   const std::vector<ContourLevel>& levels) = 0;
  // Adds the layer "vent": the point (easting, northing) of the map's system.
  virtual Status add_vent(double easting, double northing) = 0;
  // Closes the KMZ; STATUS_FAILED, with the line, when it does not reach the disk.
  virtual Status finish() = 0;
};

// What a program and its module agree on: changed whenever MapWriters or the classes above are.
constexpr uint32_t MAP_WRITERS_INTERFACE = 1;

// The module's writers. Each writes at exactly the path it is given and returns STATUS_FAILED,
// with one line naming it, when it cannot.
struct MapWriters {
  uint32_t interface;  // MAP_WRITERS_INTERFACE of the module's build
  uint32_t size;       // sizeof(MapWriters) there
  // A map as a GeoTIFF (see geotiff_file.hpp).
  Status (*geotiff)(const std::string& path, const MapGrid& grid, const double* values,
                    const CoordinateSystem& cs);
  // A forward run's netCDF file (see netcdf_products.hpp).
  Status (*forward_netcdf)(const std::string& path, const MapGrid& grid,
                           const CoordinateSystem& cs, const ForwardMaps& maps,
                           const nlohmann::ordered_json& settings);
  // A hazard's netCDF file, with the coordinates threshold (kg/m2) and probability (percent),
  // ready for its maps.
  Status (*begin_hazard_netcdf)(const std::string& path, const MapGrid& grid,
                                const CoordinateSystem& cs, const std::vector<double>& thresholds,
                                const std::vector<double>& probabilities,
                                const nlohmann::ordered_json& settings,
                                std::unique_ptr<HazardNetcdfWriter>& out);
  // A KMZ in WGS 84 longitude and latitude turned from `cs`, which must name a system.
  Status (*begin_kmz)(const std::string& path, const CoordinateSystem& cs,
                      std::unique_ptr<KmzWriter>& out);
};

// The module's file name, and the function of it that gives its writers.
constexpr const char* MAP_MODULE_FILE = "vulmar-maps.so";
constexpr const char* MAP_MODULE_ENTRY = "vulmar_map_writers";

// Loads the module beside the running program, once for the process, and sets *out to its
// writers. When it cannot be loaded, or is of another build, writes one line and returns
// STATUS_FAILED.
Status load_map_writers(const MapWriters** out);
