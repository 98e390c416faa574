// A command's map products in the formats asked for: what the forward mode, the report and the
// hazard call once their grids are computed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "output/grid_formats.hpp"
#include "output/map_writers.hpp"
#include "output/product_place.hpp"

// Each product written under the temporary name of DIR/name and renamed to it once complete.
ProductPlace renaming_place(const std::string& dir);

// A forward run's map and what it is written with.
struct ForwardGridProducts {
  const char* grid_file = "deposit.asc";  // --grid-file: its stem names the other formats' files
  MapGrid grid = {};
  ForwardMaps maps;                           // maps.deposit at least
  const CoordinateSystem* cs = nullptr;      // the run's; a KMZ needs one that names a system
  double vent_easting = 0, vent_northing = 0;
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();  // the netCDF's attributes
};
// Writes the forward map in each format of `formats` but the ESRI ASCII grid (which the mode
// opens before its work and writes itself): STEM.tif, STEM.nc (with the loads per class when
// maps.classes > 0), STEM.kmz (isomass regions of 0.1, 1, 10 and 100 kg/m2, those reached, and
// the vent), each under a temporary name, renamed once complete; a SIGINT, SIGTERM or SIGHUP
// meanwhile removes the temporary file (and the grid-mapping probe of a netCDF one) as it ends
// the process. Returns STATUS_FAILED, with a line written, at the first file that cannot be
// written.
Status write_forward_grid_products(GridFormats formats, const ForwardGridProducts& p);

// A hazard's maps: each computed on demand into a block of the grid's nodes.
struct HazardGridProducts {
  MapGrid grid = {};
  std::vector<double> thresholds;     // kg/m2
  std::vector<double> probabilities;  // percent
  int64_t runs = 0;
  std::function<void(size_t t, double* out)> exceedance;  // of thresholds[t], 0 to 1
  std::function<void(size_t p, double* out)> quantile;    // of probabilities[p], kg/m2
  std::function<void(double* out)> mean;                  // kg/m2
  const CoordinateSystem* cs = nullptr;
  double vent_easting = 0, vent_northing = 0;
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
};
// Writes the hazard's maps in each format of `formats`, each map computed once: for each
// threshold T exceedance_T.asc (with its .prj when the system is known) and exceedance_T.tif,
// then quantile_P.* for each probability, then mean.*; hazard.nc with every map; hazard.kmz with
// a layer per threshold of the 10, 50 and 90 % regions, and the vent. Each file is written at
// place.path_for(name) and handed to place.complete (GDAL's grid-mapping probe beside hazard.nc
// watched for a signal while it is there, as `place` watches the products); `names` gets the products' names in that
// order (the .prj files apart). Returns STATUS_FAILED, with a line written, at the first file
// that cannot be written.
Status write_hazard_grid_products(GridFormats formats, const HazardGridProducts& p,
                                  const ProductPlace& place, std::vector<std::string>& names);
// Whether `name` is that of a file write_hazard_grid_products writes under some thresholds,
// probabilities and formats: exceedance_T, quantile_P or mean with .asc, .prj or .tif (T and P
// as product_number writes them), hazard.nc or hazard.kmz.
bool hazard_map_name(const std::string& name);

// What a command checks of the map formats it is asked for before its work: a KMZ needs the
// coordinate system `cs` names; the loads of `netcdf_classes` classes (0: none) on `grid` in a
// netCDF file must fit check_class_maps_size; a format of the map writers' module needs the
// module loaded. Returns STATUS_FAILED after the first refusal's line.
Status check_map_formats(GridFormats formats, const CoordinateSystem& cs, int32_t netcdf_classes,
                         const MapGrid& grid);
