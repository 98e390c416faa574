// The map writers' module (vulmar-maps.so): its one entry gives the programs the writers of
// geotiff_file, netcdf_products and kmz_contours (see map_writers.hpp).
#include <memory>

#include "output/geotiff_file.hpp"
#include "output/kmz_contours.hpp"
#include "output/map_writers.hpp"
#include "output/netcdf_products.hpp"

namespace {

class HazardNetcdfFile final : public HazardNetcdfWriter {
 public:
  HazardNetcdf nc;
  Status put(HazardMap map, int64_t index, const double* values) override {
    const int var = map == HAZARD_EXCEEDANCE ? nc.exceedance
                    : map == HAZARD_QUANTILE ? nc.quantile
                                             : nc.mean;
    // The mean has no threshold or probability axis, so its index becomes -1, which put_map takes
    // as a map over (y, x) alone.
    return put_map(nc.file, var, map == HAZARD_MEAN ? -1 : index, values);
  }
  Status finish() override { return finish_map_file(nc.file); }
};

class KmzFileWriter final : public KmzWriter {
 public:
  KmzFile kmz;
  Status add_contour_layer(const std::string& name, const MapGrid& grid, const double* values,
                           const std::vector<ContourLevel>& levels) override {
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no KmzFile.
    return ::add_contour_layer(kmz, name, grid, values, levels);
  }
  Status add_vent(double easting, double northing) override {
    return ::add_vent(kmz, easting, northing);
  }
  Status finish() override { return finish_kmz(kmz); }
};

Status begin_hazard_netcdf_writer(const std::string& path, const MapGrid& grid,
                                  const CoordinateSystem& cs, const std::vector<double>& thresholds,
                                  const std::vector<double>& probabilities,
                                  const nlohmann::ordered_json& settings,
                                  std::unique_ptr<HazardNetcdfWriter>& out) {
  auto f = std::make_unique<HazardNetcdfFile>();
  Status status = begin_hazard_netcdf(path, grid, cs, thresholds, probabilities, settings, f->nc);
  out = std::move(f);  // closed when it goes, begun or not
  return status;
}

Status begin_kmz_writer(const std::string& path, const CoordinateSystem& cs,
                        std::unique_ptr<KmzWriter>& out) {
  auto f = std::make_unique<KmzFileWriter>();
  Status status = begin_kmz(path, cs, f->kmz);
  // Handed over even when begin_kmz failed, so a caller must go by the status and not by whether
  // `out` is set.
  out = std::move(f);
  return status;
}

// The values stand in the order of MapWriters' members. load_map_writers compares the first two
// with its own build's before it hands the table out.
constexpr MapWriters WRITERS = {MAP_WRITERS_INTERFACE, sizeof(MapWriters), write_geotiff_file,
                                write_forward_netcdf_file, begin_hazard_netcdf_writer,
                                begin_kmz_writer};

}  // namespace

// C linkage keeps the name unmangled, so that dlsym finds it by MAP_MODULE_ENTRY, and default
// visibility exports it. The table is static: the pointer holds while the module stays loaded.
extern "C" __attribute__((visibility("default"))) const MapWriters* vulmar_map_writers() {
  return &WRITERS;
}
