// Contours of maps as polygons in zipped KML (KMZ), for Google Earth: GDAL's contour generator
// on the grid, each polygon turned into WGS 84 longitude and latitude through PROJ.
#pragma once

#include <gdal.h>

#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "output/grid_crs.hpp"
#include "output/map_writers.hpp"

// A KMZ while its layers are written.
struct KmzFile {
  std::string path;
  GDALDatasetH ds = nullptr;  // GDAL's LIBKML dataset, writing doc.kml into the zip at `path`
  GridCrs crs;
  KmzFile() = default;
  ~KmzFile();  // closes a dataset left open by a failure
  KmzFile(const KmzFile&) = delete;
  KmzFile& operator=(const KmzFile&) = delete;
};

// Creates the KMZ at exactly `path` in the coordinates of `cs` (refused as check_kmz_coordinates
// does, map_checks.hpp). Returns STATUS_FAILED, with a line naming `path`.
Status begin_kmz(const std::string& path, const CoordinateSystem& cs, KmzFile& out);
// Adds the layer `name`: for each of `levels` that the map reaches (a region of some area), a
// placemark of the polygons where `values` on `grid` are at least its value.
Status add_contour_layer(KmzFile& f, const std::string& name, const MapGrid& grid,
                         const double* values, const std::vector<ContourLevel>& levels);
// Adds the layer "vent": the point (easting, northing) of the map's system.
Status add_vent(KmzFile& f, double easting, double northing);
// Closes the KMZ; STATUS_FAILED, with the line, when it does not reach the disk.
Status finish_kmz(KmzFile& f);
