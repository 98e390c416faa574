// What a command checks of its map products before its work, so that none is refused after it.
#pragma once

#include <cstdint>

#include "core/records.hpp"
#include "core/status.hpp"

// Whether a KMZ can be made in `cs`: only in a system that is known. When not, writes one line
// and returns STATUS_FAILED.
Status check_kmz_coordinates(const CoordinateSystem& cs);

// Bytes above which the loads per class are refused: 4 GiB.
constexpr double MAX_CLASS_MAP_BYTES = 4.0 * 1024 * 1024 * 1024;
// Whether `classes` maps of grid's nodes fit in MAX_CLASS_MAP_BYTES (classes x nodes x 8); when
// not, writes one line and returns STATUS_FAILED.
Status check_class_maps_size(int32_t classes, const MapGrid& grid);
