/*
 * Places a map grid on the Earth for GDAL: it builds the coordinate system from its name, computes
 * the geotransform, and converts points to longitude and latitude. Each system made here is put in
 * traditional x, y order, so coordinates go in and come out easting or longitude first. The
 * structs free the handles they hold when they go.
 */
#include "output/grid_crs.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "output/gdal_errors.hpp"

GridCrs::~GridCrs() {
  if (srs != nullptr) OSRDestroySpatialReference(srs);
}

Status grid_crs_of(const CoordinateSystem& cs, const char* path, GridCrs& out) {
  if (cs.name[0] == '\0') return STATUS_OK;
  GdalErrors errors;
  out.srs = OSRNewSpatialReference(nullptr);
  // On failure the handle stays in `out`, whose destructor frees it.
  if (out.srs == nullptr || OSRSetFromUserInput(out.srs, cs.name) != OGRERR_NONE) {
    fprintf(stderr, "Cannot write map file=[%s]: GDAL does not take the coordinate system %s:[%s]. "
                    "Exiting.\n",
            path, cs.name, errors.first().c_str());
    return STATUS_FAILED;
  }
  OSRSetAxisMappingStrategy(out.srs, OAMS_TRADITIONAL_GIS_ORDER);
  return STATUS_OK;
}

void grid_geotransform(const MapGrid& grid, double gt[6]) {
  const double half = grid.spacing / 2.0;
  // Nodes are cell centres, GDAL wants the outer corner: west 1000, south 2000, spacing 100 and 3
  // rows give 950 and 2000 + 200 + 50 = 2250.
  gt[0] = grid.west - half;
  gt[1] = grid.spacing;
  gt[2] = 0.0;
  gt[3] = grid.south + (double)(grid.nrows - 1) * grid.spacing + half;
  gt[4] = 0.0;
  gt[5] = -grid.spacing;
}

OGRSpatialReferenceH new_wgs84_lonlat() {
  OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
  if (wgs84 == nullptr) return nullptr;
  if (OSRImportFromEPSG(wgs84, 4326) != OGRERR_NONE) {
    OSRDestroySpatialReference(wgs84);
    return nullptr;
  }
  OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
  return wgs84;
}

ToLonLat::ToLonLat(OGRSpatialReferenceH from) {
  if (from == nullptr) return;
  GdalErrors quiet;
  OGRSpatialReferenceH wgs84 = new_wgs84_lonlat();
  if (wgs84 == nullptr) return;
  ct = OCTNewCoordinateTransformation(from, wgs84);
  // The transformation keeps its own copy of both systems.
  OSRDestroySpatialReference(wgs84);
}

ToLonLat::~ToLonLat() {
  if (ct != nullptr) OCTDestroyCoordinateTransformation(ct);
}

bool ToLonLat::turn(int64_t count, double* x, double* y) const {
  if (ct == nullptr) return false;
  GdalErrors quiet;
  std::vector<int> ok((size_t)count);
  // The points are changed in place, so after a false return x and y may be partly overwritten.
  if (!OCTTransformEx(ct, (int)count, x, y, nullptr, ok.data())) return false;
  for (int64_t k = 0; k < count; k++)
    if (!ok[(size_t)k] || !std::isfinite(x[k]) || !std::isfinite(y[k])) return false;
  return true;
}
