// The misfit between the observed and the computed deposit of the points.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/misfit_kind.hpp"
#include "core/records.hpp"

// Root of the mean squared difference; a NaN, from 0/0, for no points. The runs compute it as
// kind 0 of the table below; this plain copy is what the tests hold that kind against.
double calculate_rmse(const Point* pts, int32_t num_pts);

// The kinds a configuration can select (core/misfit_kind.hpp): 0 rmse, 1 weighted, 2 relative,
// 3 log.
extern const MisfitKindTable MISFIT_KINDS;

// The kind of `id` in that table, or null.
const MisfitKind* find_misfit_kind(int32_t id);

// The sum of the kind's terms over the points, from 0.0 in point order: what the misfit below
// takes the root of the mean of, and what the posterior's likelihood is made of.
double misfit_term_sum(const MisfitKind& kind, double load_floor, const Point* pts,
                       int32_t num_pts);

// The misfit of `count` terms summing to `term_sum`: sqrt(term_sum / count), a NaN, from 0/0,
// for no terms.
inline double misfit_of_term_sum(double term_sum, double count) { return sqrt(term_sum / count); }

// sqrt(sum / N) of the kind's terms, summed from 0.0 in point order; a NaN, from 0/0, for no
// points. Kind 0 gives calculate_rmse bit for bit.
double calculate_misfit(const MisfitKind& kind, double load_floor, const Point* pts,
                        int32_t num_pts);
