#include <cmath>
#include <cstdlib>

#include "inversion/evaluate.hpp"

static double evaluate(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts) {
  return use_reference_evaluation ? evaluate_reference(er, pts, wind, num_pts)
                                  : evaluate_fast(er, pts, wind, num_pts);
}

static double clamp_to(double value, double lower, double upper) {
  if (value < lower) value = lower;
  if (value > upper) value = upper;
  return value;
}

// A random move of at most a twentieth of the range either way.
static double move(int draw, double range, double current) {
  return ((draw / 2147483647.0) + (-0.5)) * range * 0.1 + current;
}

AnnealResult simulated_annealing(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts,
                                 double initial_temp, double min_temp, double cooling,
                                 SearchBox box, int32_t max_iterations, unsigned int seed,
                                 bool stop_on_nan_start) {
  srand(seed);
  double alpha_range = box.max_alpha - box.min_alpha;
  double mass_range = box.max_eruption_mass - box.min_eruption_mass;
  double height_range = box.max_plume_height - box.min_plume_height;
  double median_range = box.max_median_grainsize - box.min_median_grainsize;

  er.eruption_mass = box.min_eruption_mass;
  er.alpha = box.min_alpha;
  er.plume_height = box.min_plume_height;
  er.median_grainsize = box.min_median_grainsize;

  double cur_mass = er.eruption_mass, cur_alpha = er.alpha;
  double cur_height = er.plume_height, cur_median = er.median_grainsize;
  double cur_misfit = evaluate(er, pts, wind, num_pts);
  AnnealResult best = {cur_mass, cur_alpha, cur_median, cur_height, cur_misfit};
  if (stop_on_nan_start && std::isnan(cur_misfit)) return best;

  double temp = initial_temp;
  for (int32_t i = 0; temp > min_temp && i < max_iterations; i++) {
    int r_mass = rand();
    int r_alpha = rand();
    int r_height = rand();
    int r_median = rand();
    double mass = clamp_to(move(r_mass, mass_range, cur_mass), box.min_eruption_mass,
                           box.max_eruption_mass);
    double alpha = clamp_to(move(r_alpha, alpha_range, cur_alpha), box.min_alpha, box.max_alpha);
    double height = clamp_to(move(r_height, height_range, cur_height), box.min_plume_height,
                             box.max_plume_height);
    double median = clamp_to(move(r_median, median_range, cur_median), box.min_median_grainsize,
                             box.max_median_grainsize);

    er.eruption_mass = mass;
    er.alpha = alpha;
    er.plume_height = height;
    er.median_grainsize = median;
    double misfit = evaluate(er, pts, wind, num_pts);
    double d = misfit - cur_misfit;

    bool accept = d < 0.0;
    if (!accept) accept = exp((-d) / temp) > rand() / 2147483647.0;
    if (accept) {
      cur_mass = mass;
      cur_alpha = alpha;
      cur_height = height;
      cur_median = median;
      cur_misfit = misfit;
      if (best.rmse > misfit) best = {mass, alpha, median, height, misfit};
    }
    temp = temp * cooling;
  }
  return best;
}
