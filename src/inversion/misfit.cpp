#include "inversion/misfit.hpp"

#include <cmath>

double calculate_rmse(const Point* pts, int32_t num_pts) {
  double n = (double)num_pts;
  if (num_pts < 1) return sqrt(0.0 / n);  // no points: 0/0, a NaN
  double sum = 0.0;
  for (int32_t i = 0; i < num_pts; i++) {
    double d = pts[i].observed_mass - pts[i].calculated_mass;
    sum = sum + d * d;
  }
  return sqrt(sum / n);
}

namespace {

// The observed load, or the floor where it is smaller: a site where little or nothing fell
// would otherwise weigh without limit.
double floored(double o, double f) { return o >= f ? o : f; }

double squared_difference(double o, double c, double) { return (o - c) * (o - c); }
// Each point weighed by its observed load, as a count of grains would be.
double weighted_term(double o, double c, double f) { return ((o - c) * (o - c)) / floored(o, f); }
double relative_term(double o, double c, double f) {
  double q = (o - c) / floored(o, f);
  return q * q;
}
// Orders of magnitude apart; the floor keeps a zero load finite.
double log_term(double o, double c, double f) {
  double q = log10((c + f) / (o + f));
  return q * q;
}

// The plain rmse neither floors nor weighs; every other kind divides by the floored load or adds
// the floor, and weighs or takes the logarithm of the observed load.
const MisfitKind KIND_ROWS[] = {
    {0, "rmse", squared_difference, false, false},
    {1, "weighted_rmse", weighted_term, true, true},
    {2, "relative_rmse", relative_term, true, true},
    {3, "log_rmse", log_term, true, true},
};

}  // namespace

const MisfitKindTable MISFIT_KINDS = {KIND_ROWS, sizeof KIND_ROWS / sizeof KIND_ROWS[0]};

const MisfitKind* find_misfit_kind(int32_t id) { return find_misfit_kind(MISFIT_KINDS, id); }

double misfit_term_sum(const MisfitKind& kind, double load_floor, const Point* pts,
                       int32_t num_pts) {
  double sum = 0.0;
  for (int32_t i = 0; i < num_pts; i++)
    sum = sum + kind.term(pts[i].observed_mass, pts[i].calculated_mass, load_floor);
  return sum;
}

double calculate_misfit(const MisfitKind& kind, double load_floor, const Point* pts,
                        int32_t num_pts) {
  return misfit_of_term_sum(misfit_term_sum(kind, load_floor, pts, num_pts), (double)num_pts);
}
