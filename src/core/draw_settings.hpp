// The parameters a hazard's drawn runs draw, as the keys and messages name them, and what their
// draws need beside the record (core/records.hpp's DrawSettings): the bounds, the values of the
// lists, the share of a normal inside its bounds. The draws themselves are the hazard's.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.hpp"

constexpr int DISTRIBUTIONS = 4;
// The names of the distributions as the keys give them, in the order of Distribution.
extern const char* const DISTRIBUTION_NAMES[DISTRIBUTIONS];
// The distribution a parameter's word names (a row of DISTRIBUTION_NAMES).
inline Distribution distribution(const ParameterDistribution& d) { return (Distribution)d.kind.row; }

// What a value of a parameter must be for the model to take it.
enum class ModelTakes : int32_t { ABOVE_ZERO, FINITE, ABOVE_VENT, FROM_ZERO_TO_ONE };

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

// The values of the parameters drawn from lists, in file order.
struct DrawLists {
  std::vector<double> values[DRAWN_PARAMETERS];
};

// Whether a hazard's drawn runs draw parameter `p` under `draws` and `box`: the mass unless it
// comes from the plume height, the duration only then, the aggregated fraction only when the box
// searches it, the others always. The keys of a parameter not drawn change nothing.
bool parameter_drawn(const DrawSettings& draws, const SearchBox& box, int p);

// The bounds each parameter is drawn between: the search box's (the aggregated fraction's
// included), and the durations'.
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
