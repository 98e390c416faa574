#include "inversion/anneal.hpp"

#include <cmath>

static double clamp_to(double value, double lower, double upper) {
  if (value < lower) value = lower;
  if (value > upper) value = upper;
  return value;
}

// A random move of at most a twentieth of the range either way.
static double move(int draw, double range, double current) {
  return ((draw / 2147483647.0) + (-0.5)) * range * 0.1 + current;
}

Status simulated_annealing(Evaluator& ev, Eruption& er, Point* pts, int32_t num_pts,
                           const SearchSettings& settings, RandomSource& random,
                           bool stop_on_nan_start, SearchResult* best) {
  const SearchBox& box = settings.box;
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
  double cur_misfit;
  if (evaluate(ev, er, pts, num_pts, &cur_misfit) != STATUS_OK) return STATUS_FAILED;
  *best = {cur_mass, cur_alpha, cur_median, cur_height, cur_misfit};
  if (stop_on_nan_start && std::isnan(cur_misfit)) return STATUS_OK;

  double temp = settings.initial_temperature;
  for (int32_t i = 0; temp > settings.minimum_temperature && i < settings.max_iterations; i++) {
    int r_mass = random.next();
    int r_alpha = random.next();
    int r_height = random.next();
    int r_median = random.next();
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
    double misfit;
    if (evaluate(ev, er, pts, num_pts, &misfit) != STATUS_OK) return STATUS_FAILED;
    double d = misfit - cur_misfit;

    bool accept = d < 0.0;
    if (!accept) accept = exp((-d) / temp) > random.next() / 2147483647.0;
    if (accept) {
      cur_mass = mass;
      cur_alpha = alpha;
      cur_height = height;
      cur_median = median;
      cur_misfit = misfit;
      if (best->rmse > misfit) *best = {mass, alpha, median, height, misfit};
    }
    temp = temp * settings.cooling_factor;
  }
  return STATUS_OK;
}
