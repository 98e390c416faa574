// The misfit between the observed and the computed deposit of the points.
#pragma once

#include <cstdint>

#include "core/records.hpp"

// Root of the mean squared difference; a NaN, from 0/0, for no points.
double calculate_rmse(const Point* pts, int32_t num_pts);
