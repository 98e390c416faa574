// The file of a parameter drawn from a list (LIST_<PARAMETER>): the values a volcano's record
// gives, such as its eruptions' plume heights, that the hazard's runs draw with equal weight.
#pragma once

#include <cstdio>
#include <vector>

#include "core/draw_settings.hpp"
#include "core/status.hpp"

// The most values a list file may hold.
constexpr int64_t MAX_LIST_VALUES = 10000000;

// Reads the values of parameter `p` from the file at `path` into `out`, in file order: one
// number a line, blanks around it, a pair of double quotes around it, blank lines and lines
// that begin with "#" ignored, as is a byte-order mark that opens the file; the first other
// line its column's name when it begins with a letter. Each must be what the model takes (the
// row's rule, over a vent at `vent`) and lie from `low` to `high` (the box's bounds). Returns
// STATUS_FAILED after one line naming the key, the file and the line when the file cannot be
// read, a value is not a number or not such a value, or the file holds no value or more than
// MAX_LIST_VALUES.
Status read_draw_list(DrawnParameter p, const char* path, double low, double high, double vent,
                      std::vector<double>& out);

// The hazard's own checks of its drawn runs' draws, once the keys are checked, for each parameter
// the runs draw (the mass unless it comes from the plume height, the duration only then, the
// aggregated fraction only when the box searches it): a normal must leave at least
// LEAST_NORMAL_INSIDE of its draws inside its bounds (unless they are equal); a list's file is
// read into `lists`. Writes on `log` how each parameter that is not drawn uniformly is drawn
// ("HAZARD_DRAW: ..."). Returns STATUS_FAILED after one line otherwise.
Status read_hazard_draws(const Configuration& config, FILE* log, DrawLists& lists);
