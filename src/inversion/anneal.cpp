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

// The mass as the record and the result hold it, from the searched coordinate.
static double mass_of(double x, bool log_mass) { return log_mass ? pow(10.0, x) : x; }

// A starting value drawn over the whole range.
static double drawn_start(int draw, double lower, double range) {
  return lower + (draw / 2147483647.0) * range;
}

// The four draws of a start or a move, in the order the parameters take them.
struct FourDraws {
  int mass, alpha, height, median;
};
static FourDraws draw_four(RandomSource& random) {
  FourDraws d;
  d.mass = random.next();
  d.alpha = random.next();
  d.height = random.next();
  d.median = random.next();
  return d;
}

// Puts a candidate, its mass as searched, into the record that the evaluation reads.
static void place(Eruption& er, double mass, double alpha, double height, double median,
                  bool log_mass) {
  er.eruption_mass = mass_of(mass, log_mass);
  er.alpha = alpha;
  er.plume_height = height;
  er.median_grainsize = median;
}

Status simulated_annealing(Evaluator& ev, Eruption& er, Point* pts, int32_t num_pts,
                           const SearchSettings& settings, RandomSource& random,
                           bool stop_on_nan_start, SearchResult* best) {
  const SearchBox& box = settings.box;
  // Under LOG_MASS the search moves log10 of the mass, between log10 of its bounds.
  const bool log_mass = settings.log_mass;
  const double min_mass = log_mass ? log10(box.min_eruption_mass) : box.min_eruption_mass;
  const double max_mass = log_mass ? log10(box.max_eruption_mass) : box.max_eruption_mass;
  double alpha_range = box.max_alpha - box.min_alpha;
  double mass_range = max_mass - min_mass;
  double height_range = box.max_plume_height - box.min_plume_height;
  double median_range = box.max_median_grainsize - box.min_median_grainsize;

  double cur_mass = min_mass, cur_alpha = box.min_alpha;
  double cur_height = box.min_plume_height, cur_median = box.min_median_grainsize;
  if (settings.random_start) {
    FourDraws r = draw_four(random);
    cur_mass = drawn_start(r.mass, min_mass, mass_range);
    cur_alpha = drawn_start(r.alpha, box.min_alpha, alpha_range);
    cur_height = drawn_start(r.height, box.min_plume_height, height_range);
    cur_median = drawn_start(r.median, box.min_median_grainsize, median_range);
  }
  place(er, cur_mass, cur_alpha, cur_height, cur_median, log_mass);

  double cur_misfit;
  if (evaluate(ev, er, pts, num_pts, &cur_misfit) != STATUS_OK) return STATUS_FAILED;
  *best = {er.eruption_mass, cur_alpha, cur_median, cur_height, cur_misfit};
  if (stop_on_nan_start && std::isnan(cur_misfit)) return STATUS_OK;

  double temp = settings.initial_temperature;
  for (int32_t i = 0; temp > settings.minimum_temperature && i < settings.max_iterations; i++) {
    FourDraws r = draw_four(random);
    double mass = clamp_to(move(r.mass, mass_range, cur_mass), min_mass, max_mass);
    double alpha = clamp_to(move(r.alpha, alpha_range, cur_alpha), box.min_alpha, box.max_alpha);
    double height = clamp_to(move(r.height, height_range, cur_height), box.min_plume_height,
                             box.max_plume_height);
    double median = clamp_to(move(r.median, median_range, cur_median), box.min_median_grainsize,
                             box.max_median_grainsize);
    place(er, mass, alpha, height, median, log_mass);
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
      if (best->misfit > misfit) *best = {er.eruption_mass, alpha, median, height, misfit};
    }
    temp = temp * settings.cooling_factor;
  }
  return STATUS_OK;
}
