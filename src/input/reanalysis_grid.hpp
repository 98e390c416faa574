// Where the vent falls in a reanalysis grid: the two latitudes and the two longitudes around it,
// with the weight of the second of each.
#pragma once

#include <cstddef>
#include <vector>

// The entries of `lats` (in any order) around `lat`: *j0 south of it or on it, *j1 north of it
// (j0 == j1 when it lies on one), *f the weight of *j1; *south and *north the grid's extent.
// Returns false when `lat` is outside.
bool bracket_latitude(const std::vector<double>& lats, double lat, size_t* j0, size_t* j1, double* f,
                      double* south, double* north);

// The entries of `lons` (degrees, in any order and any range) around `lon`, modulo 360: the grid
// unwrapped from the end of its widest gap, and across that gap too when the grid goes round
// the globe; *west and *east the grid's extent from west to east, as the file gives the two
// longitudes. Returns false when the vent is outside.
bool bracket_longitude(const std::vector<double>& lons, double lon, size_t* i0, size_t* i1, double* f,
                       double* west, double* east);

// The indices of `values` in ascending order of value (a stable order).
std::vector<size_t> ascending(const std::vector<double>& values);
