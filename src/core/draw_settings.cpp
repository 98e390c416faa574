/*
 * Holds the names, units and bounds of the parameters that a hazard draws, and decides which of
 * them a run draws at all. draw_box fills the bounds of every parameter whatever the settings, so
 * parameter_drawn must say whether a pair of bounds counts.
 */
#include "core/draw_settings.hpp"

#include <cmath>

const char* const DISTRIBUTION_NAMES[DISTRIBUTIONS] = {"uniform", "log_uniform", "normal", "list"};

const DrawnParameterRow DRAWN_PARAMETER_ROWS[DRAWN_PARAMETERS] = {
    {"ERUPTION_MASS", "LOG10_MASS", "MIN_ERUPTION_MASS", "MAX_ERUPTION_MASS", "eruption mass", "kg",
     true, true, ModelTakes::ABOVE_ZERO},
    {"ALPHA", "ALPHA", "MIN_ALPHA", "MAX_ALPHA", "alpha", "", false, false, ModelTakes::ABOVE_ZERO},
    {"MEDIAN_PHI", "MEDIAN_PHI", "MIN_MEDIAN_PHI", "MAX_MEDIAN_PHI", "median", "phi", false, false,
     ModelTakes::FINITE},
    {"PLUME_HEIGHT", "PLUME_HEIGHT", "MIN_PLUME_HEIGHT", "MAX_PLUME_HEIGHT", "plume height", "m",
     false, false, ModelTakes::ABOVE_VENT},
    {"DURATION", "DURATION", "MIN_DURATION", "MAX_DURATION", "duration", "s", true, false,
     ModelTakes::ABOVE_ZERO},
    {"AGGREGATE_FRACTION", "AGGREGATE_FRACTION", "MIN_AGGREGATE_FRACTION", "MAX_AGGREGATE_FRACTION",
     "aggregated fraction", "", false, false, ModelTakes::FROM_ZERO_TO_ONE},
};

// Mass and duration exclude each other: with mass_from_height set the duration is drawn and the
// mass is not, otherwise the reverse.
bool parameter_drawn(const DrawSettings& draws, const SearchBox& box, int p) {
  if (p == DRAWN_ERUPTION_MASS) return !draws.mass_from_height;
  if (p == DRAWN_DURATION) return draws.mass_from_height;
  if (p == DRAWN_AGGREGATE_FRACTION) return aggregate_fraction_searched(box);
  return true;
}

DrawBox draw_box(const SearchBox& box, const DrawSettings& draws) {
  DrawBox b;
  b.low[DRAWN_ERUPTION_MASS] = box.min_eruption_mass;
  b.high[DRAWN_ERUPTION_MASS] = box.max_eruption_mass;
  b.low[DRAWN_ALPHA] = box.min_alpha;
  b.high[DRAWN_ALPHA] = box.max_alpha;
  b.low[DRAWN_MEDIAN_PHI] = box.min_median_grainsize;
  b.high[DRAWN_MEDIAN_PHI] = box.max_median_grainsize;
  b.low[DRAWN_PLUME_HEIGHT] = box.min_plume_height;
  b.high[DRAWN_PLUME_HEIGHT] = box.max_plume_height;
  b.low[DRAWN_DURATION] = draws.min_duration;
  b.high[DRAWN_DURATION] = draws.max_duration;
  b.low[DRAWN_AGGREGATE_FRACTION] = box.min_aggregate_fraction;
  b.high[DRAWN_AGGREGATE_FRACTION] = box.max_aggregate_fraction;
  return b;
}

// The result is a share from 0 to 1 when sd is above 0 and low is not above high; an sd of 0 would
// divide by zero.
double normal_probability_between(double mean, double sd, double low, double high) {
  // P(Z <= z) = erfc(-z / sqrt 2) / 2; on the upper side the complement, so that a box far in
  // either tail keeps its digits.
  const double a = (low - mean) / sd, b = (high - mean) / sd;
  // For a box from 9 to 10 sd above the mean, both cumulative probabilities round to 1 and would
  // subtract to 0.
  if (a >= 0.0) return 0.5 * (erfc(a / M_SQRT2) - erfc(b / M_SQRT2));
  // This branch also takes boxes around the mean: a = -1 and b = 1 give about 0.683.
  return 0.5 * (erfc(-b / M_SQRT2) - erfc(-a / M_SQRT2));
}
