// How a hazard's drawn runs draw their parameters: a distribution per parameter (uniform in the
// box, log-uniform, a normal truncated to the box, or a list of recorded values), and the mass
// from the plume height and the eruption's duration. A plain record, filled by the
// configuration's keys; the draws themselves are the hazard's.
#pragma once

#include <cstdint>

#include "core/records.hpp"

// The parameters a drawn run draws, one row each in DRAWN_PARAMETER_ROWS.
enum DrawnParameter : int32_t {
  DRAWN_ERUPTION_MASS,
  DRAWN_ALPHA,
  DRAWN_MEDIAN_PHI,
  DRAWN_PLUME_HEIGHT,
  DRAWN_DURATION,
  DRAWN_PARAMETERS
};

// How one parameter is drawn.
enum class Distribution : int32_t { UNIFORM, LOG_UNIFORM, NORMAL, LIST };
constexpr int DISTRIBUTIONS = 4;
// Their names as the keys give them, in the enumeration's order.
extern const char* const DISTRIBUTION_NAMES[DISTRIBUTIONS];

// What a value of a parameter must be for the model to take it.
enum class ModelTakes : int32_t { ABOVE_ZERO, FINITE, ABOVE_VENT };

// A drawn parameter as the keys and the messages name it.
struct DrawnParameterRow {
  const char* name;         // of HAZARD_DRAW_<name> and LIST_<name>: "PLUME_HEIGHT"
  const char* normal_name;  // of MEAN_<normal_name> and SD_<normal_name>: "LOG10_MASS"
  const char* min_key;      // the box's keys: "MIN_PLUME_HEIGHT"
  const char* max_key;
  const char* what;         // in messages and the log: "plume height"
  const char* unit;         // "m"
  bool log_uniform;         // may be drawn log-uniformly
  bool normal_on_log10;     // MEAN_ and SD_ are of log10 of the value
  ModelTakes takes;
};
extern const DrawnParameterRow DRAWN_PARAMETER_ROWS[DRAWN_PARAMETERS];

// One parameter's distribution.
struct ParameterDistribution {
  Distribution kind = Distribution::UNIFORM;
  double mean = 0.0;  // NORMAL: of the value, or of its log10 (normal_on_log10)
  double sd = 0.0;    // NORMAL: above 0
  ConfigText list;    // LIST: the file of its values, one a line
};

// Every draw of a drawn run. The defaults draw as the box always has: every parameter uniform
// (the mass as LOG_MASS says), the mass drawn, not taken from the height.
struct DrawSettings {
  ParameterDistribution parameter[DRAWN_PARAMETERS] = {
      {}, {}, {}, {}, {Distribution::LOG_UNIFORM, 0.0, 0.0, {}}};
  bool mass_from_height = false;  // the mass from the plume height and the duration
  double min_duration = 0.0;      // s, the durations' box (under mass_from_height)
  double max_duration = 0.0;
  double dre_density = 2500.0;    // kg/m3, of the magma as dense rock
};

// The bounds each parameter is drawn between: the search box's, and the durations'.
struct DrawBox {
  double low[DRAWN_PARAMETERS];
  double high[DRAWN_PARAMETERS];
};
DrawBox draw_box(const SearchBox& box, const DrawSettings& draws);

// The probability that a normal of `mean` and `sd` gives a value from `low` to `high`.
double normal_probability_between(double mean, double sd, double low, double high);
// A normal whose box holds less than this of its probability is refused: drawing again until
// a value falls inside would take more than 10000 tries a run.
constexpr double LEAST_NORMAL_INSIDE = 1e-4;
