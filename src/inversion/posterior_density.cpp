/*
 * Turns a vector of sampled coordinates into a log prior and a log likelihood. posterior_space
 * decides which parameters are sampled and in what units, and eruption_at and log_prior_at use
 * that layout to map coordinates back to parameters. evaluate_density runs the model on the
 * resulting eruption, then builds the likelihood from the term sums the evaluator leaves behind.
 */
#include "inversion/posterior_density.hpp"

#include <cmath>

PosteriorSpace posterior_space(const SearchBox& box, bool log_mass, double min_fraction,
                               double max_fraction) {
  PosteriorSpace space;
  space.log_mass = log_mass;
  const double lower[POSTERIOR_PARAMETERS] = {box.min_eruption_mass, box.min_alpha,
                                              box.min_median_grainsize, box.min_plume_height,
                                              min_fraction};
  const double upper[POSTERIOR_PARAMETERS] = {box.max_eruption_mass, box.max_alpha,
                                              box.max_median_grainsize, box.max_plume_height,
                                              max_fraction};
  for (int32_t p = 0; p < POSTERIOR_PARAMETERS; p++) {
    // Set for sampled parameters too: eruption_at starts from these values and overwrites the
    // sampled ones.
    space.fixed[p] = lower[p];
    // The negated test also keeps a parameter with reversed or NaN bounds fixed.
    if (!(lower[p] < upper[p])) continue;
    const int32_t j = space.dimensions++;
    const bool in_log = p == POSTERIOR_MASS && log_mass;
    space.parameter[j] = p;
    space.lower[j] = in_log ? log10(lower[p]) : lower[p];
    space.upper[j] = in_log ? log10(upper[p]) : upper[p];
  }
  return space;
}

bool inside_space(const PosteriorSpace& space, const double* x) {
  // The test is negated so that a NaN coordinate counts as outside.
  for (int32_t j = 0; j < space.dimensions; j++)
    if (!(x[j] >= space.lower[j] && x[j] <= space.upper[j])) return false;
  return true;
}

double log_prior_at(const PosteriorModel& m, const double* x) {
  double sum = 0.0;
  // A prior given on a fixed parameter is not reached here and contributes nothing.
  for (int32_t j = 0; j < m.space.dimensions; j++) {
    const int32_t p = m.space.parameter[j];
    const NormalPrior& prior = m.prior[p];
    if (!prior.given) continue;
    double value = x[j];
    if (p == POSTERIOR_MASS && !m.space.log_mass) {
      value = log10(x[j]);
      // Converts a density per log10 unit to one per kg: at M = 1e12 this takes off ln(1e12 x ln
      // 10), about 28.5.
      sum = sum - log(x[j] * LN_10);
    }
    const double z = (value - prior.mean) / prior.sd;
    sum = sum - 0.5 * z * z;
  }
  return sum;
}

Eruption eruption_at(const PosteriorModel& m, const double* x) {
  double value[POSTERIOR_PARAMETERS];
  for (int32_t p = 0; p < POSTERIOR_PARAMETERS; p++) value[p] = m.space.fixed[p];
  for (int32_t j = 0; j < m.space.dimensions; j++)
    value[m.space.parameter[j]] = natural_value(m.space, j, x[j]);
  Eruption er = m.configured;
  er.eruption_mass = value[POSTERIOR_MASS];
  er.alpha = value[POSTERIOR_ALPHA];
  er.median_grainsize = value[POSTERIOR_MEDIAN];
  er.plume_height = value[POSTERIOR_HEIGHT];
  er.aggregation.fraction = value[POSTERIOR_AGGREGATE];
  return er;
}

double group_log_likelihood(double term_sum, double count, double error) {
  // A sum of 8 with an error of 2 gives -8 / (2 x 4) = -1.
  if (error > 0.0) return -term_sum / (2.0 * (error * error));
  return -(count / 2.0) * log(term_sum);
}

Status evaluate_density(Evaluator& ev, const PosteriorModel& m, Point* pts, int32_t num_pts,
                        WalkerState* out) {
  return evaluate_density(ev, m, eruption_at(m, out->x), pts, num_pts, out);
}

Status evaluate_density(Evaluator& ev, const PosteriorModel& m, const Eruption& er, Point* pts,
                        int32_t num_pts, WalkerState* out) {
  // On failure the log prior and log likelihood in out keep their previous values.
  if (evaluate(ev, er, pts, num_pts, &out->misfit) != STATUS_OK) return STATUS_FAILED;
  // The term sums of the misfit the evaluation has just computed.
  double log_likelihood = group_log_likelihood(ev.load_term_sum, (double)num_pts, m.load_error);
  const GrainSizeData* g = ev.grain_sizes;
  // The same condition under which the evaluation refreshes class_term_sum; without it a sum left
  // from earlier could be added.
  if (g != nullptr && num_pts >= 1) {
    const double pairs = (double)g->sites * (double)g->bins;
    log_likelihood =
        log_likelihood + group_log_likelihood(ev.class_term_sum, pairs, m.class_error);
  }
  out->log_likelihood = log_likelihood;
  out->log_prior = log_prior_at(m, out->x);
  return STATUS_OK;
}
