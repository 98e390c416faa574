// The posterior density of the source parameters: uniform on the sampled coordinates inside
// the box, times the normal priors given, times the likelihood of the configured misfit's terms
// with the error scale known or integrated out.
#pragma once

#include <cstdint>

#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "inversion/evaluate.hpp"

// What the density is of.
struct PosteriorModel {
  Eruption configured;  // every model setting; the sampled parameters are set per evaluation
  PosteriorSpace space;
  NormalPrior prior[POSTERIOR_PARAMETERS];  // per parameter; the mass's on log10 of the mass
  // The error scale of the terms of the loads, in the misfit's units (log10 under the log
  // misfit); 0: unknown, integrated out under a 1/s prior.
  double load_error = 0;
  double class_error = 0;  // the same for the grain sizes' (point, bin) pairs
};

// The coordinates of a box: each parameter whose bounds differ is sampled, in the parameters'
// order (the mass on log10 of its bounds under `log_mass`); the others stay at their lower bound
// (the mass in kg). The aggregated fraction's bounds are `min_fraction` and `max_fraction`.
PosteriorSpace posterior_space(const SearchBox& box, bool log_mass, double min_fraction,
                               double max_fraction);

// Whether every coordinate of `x` lies within its bounds, both included.
bool inside_space(const PosteriorSpace& space, const double* x);

// The log of the prior at `x` up to a constant: -z^2 / 2 of every normal prior given on a
// sampled parameter, z = (value - mean) / sd, the mass's value log10 of the mass; under a mass in
// kg its Jacobian, -ln(M ln 10), is added. The box's uniform prior adds nothing inside it.
double log_prior_at(const PosteriorModel& m, const double* x);

// The configured eruption with the parameters at `x` and the fixed ones in place.
Eruption eruption_at(const PosteriorModel& m, const double* x);

// The log likelihood, up to a constant, of one group of `count` terms summing to `term_sum`:
// -term_sum / (2 error^2) for a known error; for error 0, the scale integrated out under a 1/s
// prior, -(count / 2) ln(term_sum).
double group_log_likelihood(double term_sum, double count, double error);

// The density at out->x: the points' loads computed by `ev` as a search evaluates (their computed
// values overwritten), the misfit as the search computes it, the log prior and the log likelihood
// of the loads' terms and, with ev.grain_sizes, of the (point, bin) pairs' as a second group.
// Returns STATUS_FAILED as evaluate does.
// `er` is eruption_at(m, out->x), for a caller that has it already.
Status evaluate_density(Evaluator& ev, const PosteriorModel& m, const Eruption& er, Point* pts,
                        int32_t num_pts, WalkerState* out);
Status evaluate_density(Evaluator& ev, const PosteriorModel& m, Point* pts, int32_t num_pts,
                        WalkerState* out);
