#include "output/grid_products.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "output/file_names.hpp"
#include "output/grid_file.hpp"
#include "output/hazard_files.hpp"
#include "output/map_checks.hpp"
#include "output/map_writers.hpp"
#include "output/part_files.hpp"
#include "output/prj_file.hpp"

namespace {

// Watches files while it lives, so that a SIGINT, SIGTERM or SIGHUP meanwhile removes them (see
// part_files.hpp): a map's temporary file and the grid-mapping probe of a netCDF one.
class Watched {
 public:
  explicit Watched(std::initializer_list<std::string> paths) {
    for (const std::string& path : paths) watches_.push_back(watch_part_file(path));
  }
  ~Watched() {
    for (PartWatch* w : watches_) stop_watching(w);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

 private:
  std::vector<PartWatch*> watches_;
};

// Writes the forward map `path` by `write` under its temporary name, then renames it
// (write_then_rename), the temporary file watched meanwhile, and with `netcdf` its probe too.
Status write_watched(const std::string& path, bool netcdf,
                     const std::function<Status(const std::string& temporary)>& write) {
  const std::string temporary = temporary_path(path);
  Watched watched = netcdf ? Watched{temporary, crs_probe_path(temporary)} : Watched{temporary};
  return write_then_rename(path, write);
}

// The isomass regions of a forward map, from the faintest.
std::vector<ContourLevel> isomass_levels() {
  const double values[] = {0.1, 1.0, 10.0, 100.0};
  const char* const colours[] = {"#FFFF66", "#FEB24C", "#F03B20", "#800026"};
  std::vector<ContourLevel> levels;
  for (int k = 0; k < 4; k++) {
    const std::string load = product_number(values[k]) + " kg/m2";
    levels.push_back({values[k], load, "A load of at least " + load + ".", colours[k]});
  }
  return levels;
}

// The 10, 50 and 90 % regions of the exceedance map of `threshold` over `runs` runs.
std::vector<ContourLevel> probability_levels(double threshold, int64_t runs) {
  const double values[] = {0.1, 0.5, 0.9};
  const char* const colours[] = {"#FFD700", "#FF8C00", "#D7191C"};
  std::vector<ContourLevel> levels;
  for (int k = 0; k < 3; k++) {
    const std::string percent = product_number(100.0 * values[k]) + " %";
    levels.push_back({values[k], percent,
                      "A load of at least " + product_number(threshold) + " kg/m2 in at least " +
                          percent + " of the " + std::to_string(runs) + " runs.",
                      colours[k]});
  }
  return levels;
}

// The name of a hazard's layer of exceedance of `threshold`.
std::string exceedance_layer(double threshold) {
  return "P(load >= " + product_number(threshold) + " kg/m2)";
}

Status write_forward_kmz(const MapWriters& w, const std::string& path,
                         const ForwardGridProducts& p) {
  std::unique_ptr<KmzWriter> kmz;
  if (w.begin_kmz(path, *p.cs, kmz) != STATUS_OK ||
      kmz->add_contour_layer("deposit", p.grid, p.maps.deposit, isomass_levels()) != STATUS_OK ||
      kmz->add_vent(p.vent_easting, p.vent_northing) != STATUS_OK)
    return STATUS_FAILED;
  return kmz->finish();
}

// Whether `formats` asks for a format of the module's.
bool needs_module(GridFormats formats) {
  return formats.has(GRID_TIF) || formats.has(GRID_NC) || formats.has(GRID_KMZ);
}

// The ESRI ASCII grid of product STEM.asc, and its .prj when the system is known, as products
// of `place`. A file written in part is removed.
Status put_ascii_grid(const std::string& stem, const MapGrid& grid, const double* values,
                      const CoordinateSystem& cs, const ProductPlace& place) {
  const std::string name = stem + ".asc", path = place.path_for(name);
  FILE* out;
  if (open_grid_file(path.c_str(), &out) != STATUS_OK) return STATUS_FAILED;
  if (write_ascii_grid(out, path.c_str(), grid, values) != STATUS_OK) {
    remove(path.c_str());
    return STATUS_FAILED;
  }
  if (place.complete(name, path) != STATUS_OK) return STATUS_FAILED;
  if (cs.wkt_esri == nullptr) return STATUS_OK;
  const std::string prj = place.path_for(stem + ".prj");
  if (write_prj_file(prj, cs.wkt_esri) != STATUS_OK) {
    remove(prj.c_str());
    return STATUS_FAILED;
  }
  return place.complete(stem + ".prj", prj);
}

// The grid files of one hazard map, STEM.asc and STEM.tif, as `formats` asks (`w`: the
// module's writers, null when no format of theirs is asked for).
Status put_grid_files(GridFormats formats, const MapWriters* w, const std::string& stem,
                      const HazardGridProducts& p, const double* values, const ProductPlace& place,
                      std::vector<std::string>& names) {
  if (formats.has(GRID_ASC)) {
    if (put_ascii_grid(stem, p.grid, values, *p.cs, place) != STATUS_OK) return STATUS_FAILED;
    names.push_back(stem + ".asc");
  }
  if (formats.has(GRID_TIF)) {
    const std::string name = stem + ".tif", path = place.path_for(name);
    if (w->geotiff(path, p.grid, values, *p.cs) != STATUS_OK) {
      remove(path.c_str());
      return STATUS_FAILED;
    }
    if (place.complete(name, path) != STATUS_OK) return STATUS_FAILED;
    names.push_back(name);
  }
  return STATUS_OK;
}

// Removes, when it goes, the files whose paths it still holds: those begun and not finished.
struct Unfinished {
  std::string nc_path, kmz_path;
  ~Unfinished() {
    if (!nc_path.empty()) remove(nc_path.c_str());
    if (!kmz_path.empty()) remove(kmz_path.c_str());
  }
};

// The files of a hazard open while its maps are written one by one: hazard.nc and hazard.kmz,
// closed (the members below go first) and then removed when they are left unfinished.
struct HazardFiles {
  const MapWriters* writers = nullptr;  // the module's, when a format of theirs is asked for
  Unfinished unfinished;
  std::unique_ptr<HazardNetcdfWriter> nc;
  std::unique_ptr<KmzWriter> kmz;
};

// Each map in turn: its grid files, its slab of hazard.nc, and for an exceedance its layer of
// hazard.kmz.
Status put_hazard_maps(GridFormats formats, const HazardGridProducts& p, HazardFiles& files,
                       const ProductPlace& place, std::vector<std::string>& names) {
  std::vector<double> values((size_t)p.grid.ncols * (size_t)p.grid.nrows);
  HazardNetcdfWriter* nc = files.nc.get();
  KmzWriter* kmz = files.kmz.get();
  const MapWriters* w = files.writers;
  for (size_t t = 0; t < p.thresholds.size(); t++) {
    p.exceedance(t, values.data());
    if (put_grid_files(formats, w, "exceedance_" + product_number(p.thresholds[t]), p,
                       values.data(), place, names) != STATUS_OK ||
        (nc != nullptr && nc->put(HAZARD_EXCEEDANCE, (int64_t)t, values.data()) != STATUS_OK) ||
        (kmz != nullptr &&
         kmz->add_contour_layer(exceedance_layer(p.thresholds[t]), p.grid, values.data(),
                                probability_levels(p.thresholds[t], p.runs)) != STATUS_OK))
      return STATUS_FAILED;
  }
  for (size_t k = 0; k < p.probabilities.size(); k++) {
    p.quantile(k, values.data());
    if (put_grid_files(formats, w, "quantile_" + product_number(p.probabilities[k]), p,
                       values.data(), place, names) != STATUS_OK ||
        (nc != nullptr && nc->put(HAZARD_QUANTILE, (int64_t)k, values.data()) != STATUS_OK))
      return STATUS_FAILED;
  }
  p.mean(values.data());
  if (put_grid_files(formats, w, "mean", p, values.data(), place, names) != STATUS_OK ||
      (nc != nullptr && nc->put(HAZARD_MEAN, -1, values.data()) != STATUS_OK))
    return STATUS_FAILED;
  return STATUS_OK;
}

// Begins hazard.nc and hazard.kmz, as `formats` asks.
Status begin_hazard_files(GridFormats formats, const HazardGridProducts& p,
                          const ProductPlace& place, HazardFiles& files) {
  if (needs_module(formats) && load_map_writers(&files.writers) != STATUS_OK) return STATUS_FAILED;
  if (formats.has(GRID_NC)) {
    files.unfinished.nc_path = place.path_for("hazard.nc");
    Watched probe{crs_probe_path(files.unfinished.nc_path)};
    if (files.writers->begin_hazard_netcdf(files.unfinished.nc_path, p.grid, *p.cs, p.thresholds,
                                           p.probabilities, p.settings, files.nc) != STATUS_OK)
      return STATUS_FAILED;
  }
  if (formats.has(GRID_KMZ)) {
    files.unfinished.kmz_path = place.path_for("hazard.kmz");
    if (files.writers->begin_kmz(files.unfinished.kmz_path, *p.cs, files.kmz) != STATUS_OK)
      return STATUS_FAILED;
  }
  return STATUS_OK;
}

// Closes hazard.nc and hazard.kmz, as `formats` asks, and hands them to `place`.
Status finish_hazard_files(GridFormats formats, const HazardGridProducts& p,
                           const ProductPlace& place, HazardFiles& files,
                           std::vector<std::string>& names) {
  if (formats.has(GRID_NC)) {
    if (files.nc->finish() != STATUS_OK ||
        place.complete("hazard.nc", files.unfinished.nc_path) != STATUS_OK)
      return STATUS_FAILED;
    files.unfinished.nc_path.clear();
    names.push_back("hazard.nc");
  }
  if (formats.has(GRID_KMZ)) {
    if (files.kmz->add_vent(p.vent_easting, p.vent_northing) != STATUS_OK ||
        files.kmz->finish() != STATUS_OK ||
        place.complete("hazard.kmz", files.unfinished.kmz_path) != STATUS_OK)
      return STATUS_FAILED;
    files.unfinished.kmz_path.clear();
    names.push_back("hazard.kmz");
  }
  return STATUS_OK;
}

}  // namespace

ProductPlace renaming_place(const std::string& dir) {
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  ProductPlace place;
  place.path_for = [prefix](const std::string& name) { return temporary_path(prefix + name); };
  place.complete = [prefix](const std::string& name, const std::string& written) {
    return rename_into_place(written, prefix + name);
  };
  return place;
}

Status write_forward_grid_products(GridFormats formats, const ForwardGridProducts& p) {
  if (!needs_module(formats)) return STATUS_OK;
  const std::string file = p.grid_file;
  const MapWriters* w;
  if ((formats.has(GRID_KMZ) && check_kmz_coordinates(*p.cs) != STATUS_OK) ||
      load_map_writers(&w) != STATUS_OK)
    return STATUS_FAILED;
  if (formats.has(GRID_TIF) &&
      write_watched(path_with_extension(file, ".tif"), false, [&](const std::string& temporary) {
        return w->geotiff(temporary, p.grid, p.maps.deposit, *p.cs);
      }) != STATUS_OK)
    return STATUS_FAILED;
  if (formats.has(GRID_NC) &&
      write_watched(path_with_extension(file, ".nc"), true, [&](const std::string& temporary) {
        return w->forward_netcdf(temporary, p.grid, *p.cs, p.maps, p.settings);
      }) != STATUS_OK)
    return STATUS_FAILED;
  if (formats.has(GRID_KMZ) &&
      write_watched(path_with_extension(file, ".kmz"), false, [&](const std::string& temporary) {
        return write_forward_kmz(*w, temporary, p);
      }) != STATUS_OK)
    return STATUS_FAILED;
  return STATUS_OK;
}

Status write_hazard_grid_products(GridFormats formats, const HazardGridProducts& p,
                                  const ProductPlace& place, std::vector<std::string>& names) {
  if (formats.has(GRID_KMZ) && check_kmz_coordinates(*p.cs) != STATUS_OK) return STATUS_FAILED;
  HazardFiles files;
  if (begin_hazard_files(formats, p, place, files) != STATUS_OK ||
      put_hazard_maps(formats, p, files, place, names) != STATUS_OK)
    return STATUS_FAILED;
  return finish_hazard_files(formats, p, place, files, names);
}

Status check_map_formats(GridFormats formats, const CoordinateSystem& cs, int32_t netcdf_classes,
                         const MapGrid& grid) {
  if (formats.has(GRID_KMZ) && check_kmz_coordinates(cs) != STATUS_OK) return STATUS_FAILED;
  if (formats.has(GRID_NC) && netcdf_classes > 0 &&
      check_class_maps_size(netcdf_classes, grid) != STATUS_OK)
    return STATUS_FAILED;
  const MapWriters* writers;
  if (needs_module(formats) && load_map_writers(&writers) != STATUS_OK)
    return STATUS_FAILED;
  return STATUS_OK;
}

bool hazard_map_name(const std::string& name) {
  if (name == "hazard.nc" || name == "hazard.kmz") return true;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string stem = name.substr(0, dot), extension = name.substr(dot);
  if (extension != ".asc" && extension != ".prj" && extension != ".tif") return false;
  if (stem == "mean") return true;
  for (const char* kind : {"exceedance_", "quantile_"}) {
    if (stem.rfind(kind, 0) != 0) continue;
    const std::string number = stem.substr(strlen(kind));
    char* end = nullptr;
    const double v = strtod(number.c_str(), &end);
    return !number.empty() && *end == '\0' && product_number(v) == number;
  }
  return false;
}
