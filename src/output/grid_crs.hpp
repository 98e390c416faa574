// Where a map grid lies, as GDAL and PROJ take it: its coordinate system, its geotransform and
// the longitude and latitude of points in it.
#pragma once

#include <ogr_srs_api.h>

#include <cstdint>

#include "core/records.hpp"
#include "core/status.hpp"

// The coordinate system of a run's maps, easting first whatever its authority says.
struct GridCrs {
  OGRSpatialReferenceH srs = nullptr;  // null: the run names none
  GridCrs() = default;
  ~GridCrs();
  GridCrs(const GridCrs&) = delete;
  GridCrs& operator=(const GridCrs&) = delete;
};

// Sets out.srs to the system `cs` names (its AUTHORITY:CODE), or leaves it null when `cs` names
// none. Returns STATUS_FAILED, with a line naming `path`, when GDAL cannot take the name.
Status grid_crs_of(const CoordinateSystem& cs, const char* path, GridCrs& out);

// The geotransform of `grid` as GDAL has it: the upper-left corner of the upper-left cell (the
// lower-left node moved half a cell west and the grid's height less half a cell north), then the
// spacing east and, negated, north.
void grid_geotransform(const MapGrid& grid, double gt[6]);

// From a map's coordinate system to WGS 84 longitude and latitude, through PROJ.
struct ToLonLat {
  OGRCoordinateTransformationH ct = nullptr;  // null: PROJ has no way
  explicit ToLonLat(OGRSpatialReferenceH from);
  ~ToLonLat();
  ToLonLat(const ToLonLat&) = delete;
  ToLonLat& operator=(const ToLonLat&) = delete;
  // Turns `count` points (x[k], y[k]) into (longitude, latitude) in place. Returns whether
  // PROJ turned every one.
  bool turn(int64_t count, double* x, double* y) const;
};

// The WGS 84 longitude and latitude system, longitude first.
OGRSpatialReferenceH new_wgs84_lonlat();
