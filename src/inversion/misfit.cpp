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
