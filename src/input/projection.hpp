// Coordinates as field data gives them: longitude and latitude (WGS 84) projected once, at
// start-up, into the projected coordinate system the model computes in, and that system's
// description for the grid files. The one place that uses PROJ.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/records.hpp"
#include "core/status.hpp"

// The UTM zone of a longitude, 1 to 60: floor((lon + 180) / 6) + 1, and 60 at longitude 180;
// the zones of Norway and Svalbard are not made an exception of.
int32_t utm_zone(double longitude);
// The EPSG code of the WGS 84 / UTM system of (longitude, latitude): 32600 + zone from latitude
// 0 north, 32700 + zone south of it.
int32_t utm_epsg_code(double longitude, double latitude);

// Settles the coordinate system of the run from a checked configuration: the one PROJECTION
// names, else with LONLAT 1 the UTM zone of the vent, else none. With LONLAT 1 projects the
// vent into it (config.eruption's vent then in metres, the degrees kept in out.vent_as_read).
// Logs the system, and the projected vent, on `log`. Returns STATUS_FAILED, with one line
// written, on a name PROJ does not know, a system that is not projected or gives no eastings
// and northings in metres, a vent beyond the UTM zones with no PROJECTION, or a vent it cannot
// project.
Status settle_coordinate_system(Configuration& config, FILE* log, CoordinateSystem& out);

// Projects the points of a points file that gave longitude and latitude (in each point's
// easting and northing) into `cs`, keeping what was read in a new block pts.as_read; `name` is
// the file's path, for messages. Returns STATUS_FAILED, with one line written, on a longitude
// beyond 180, a latitude beyond 90, a point PROJ cannot project or a block that cannot be
// allocated.
Status project_points(const CoordinateSystem& cs, const char* name, FILE* log, PointSet& pts);

// Projects `count` positions into the projected system `name` (as PROJ is asked for it),
// longitude first in, easting first out. Returns STATUS_FAILED, with one line written, when a
// position cannot be projected or the system cannot be had.
Status project_lonlat(const char* name, const LonLat* in, int32_t count, double* x, double* y);

// The longitude and latitude (WGS 84) of the point (x, y) of the projected system `name`, into
// *out. Returns STATUS_FAILED, with one line written, when the system cannot be had or PROJ
// cannot turn the point back.
Status lonlat_of(const char* name, double x, double y, LonLat* out);
