#include "inversion/anneal.hpp"

#include <cmath>

namespace {

// The searched coordinates, in the order each start and move draws them: the mass (log10 of it
// under LOG_MASS), alpha, the plume height, the median, and the aggregated fraction when the
// box searches it.
enum Axis { MASS, ALPHA, HEIGHT, MEDIAN, FRACTION, MOST_AXES };

struct Axes {
  int count = 4;
  bool log_mass = false;
  double lower[MOST_AXES] = {};
  double upper[MOST_AXES] = {};
  double range[MOST_AXES] = {};
};

Axes axes_of(const SearchSettings& settings) {
  const SearchBox& box = settings.box;
  Axes a;
  a.log_mass = settings.log_mass;
  a.count = aggregate_fraction_searched(box) ? 5 : 4;
  a.lower[MASS] = a.log_mass ? log10(box.min_eruption_mass) : box.min_eruption_mass;
  a.upper[MASS] = a.log_mass ? log10(box.max_eruption_mass) : box.max_eruption_mass;
  a.lower[ALPHA] = box.min_alpha;
  a.upper[ALPHA] = box.max_alpha;
  a.lower[HEIGHT] = box.min_plume_height;
  a.upper[HEIGHT] = box.max_plume_height;
  a.lower[MEDIAN] = box.min_median_grainsize;
  a.upper[MEDIAN] = box.max_median_grainsize;
  a.lower[FRACTION] = box.min_aggregate_fraction;
  a.upper[FRACTION] = box.max_aggregate_fraction;
  for (int k = 0; k < a.count; k++) a.range[k] = a.upper[k] - a.lower[k];
  return a;
}

double clamp_to(double value, double lower, double upper) {
  if (value < lower) value = lower;
  if (value > upper) value = upper;
  return value;
}

// A random move of at most a twentieth of the range either way.
double move(int draw, double range, double current) {
  return ((draw / 2147483647.0) + (-0.5)) * range * 0.1 + current;
}

// A starting value drawn over the whole range.
double drawn_start(int draw, double lower, double range) {
  return lower + (draw / 2147483647.0) * range;
}

// The start: the lower corner, or under random_start one draw per coordinate.
void start(const Axes& a, bool random_start, RandomSource& random, double* x) {
  for (int k = 0; k < a.count; k++)
    x[k] = random_start ? drawn_start(random.next(), a.lower[k], a.range[k]) : a.lower[k];
}

// A candidate around `from`: one draw per coordinate, each move kept inside its bounds.
void step_from(const Axes& a, const double* from, RandomSource& random, double* x) {
  for (int k = 0; k < a.count; k++)
    x[k] = clamp_to(move(random.next(), a.range[k], from[k]), a.lower[k], a.upper[k]);
}

// Puts a candidate, its mass as searched, into the record that the evaluation reads.
void place(Eruption& er, const Axes& a, const double* x) {
  er.eruption_mass = a.log_mass ? pow(10.0, x[MASS]) : x[MASS];
  er.alpha = x[ALPHA];
  er.plume_height = x[HEIGHT];
  er.median_grainsize = x[MEDIAN];
  if (a.count > FRACTION) er.aggregation.fraction = x[FRACTION];
}

// The result of the candidate that `er` holds.
SearchResult result_of(const Eruption& er, double misfit) {
  return {er.eruption_mass, er.alpha,  er.median_grainsize,
          er.plume_height,  misfit,    er.aggregation.fraction};
}

}  // namespace

Status simulated_annealing(Evaluator& ev, Eruption& er, Point* pts, int32_t num_pts,
                           const SearchSettings& settings, RandomSource& random,
                           bool stop_on_nan_start, SearchResult* best) {
  const Axes a = axes_of(settings);
  double current[MOST_AXES], candidate[MOST_AXES];
  start(a, settings.random_start, random, current);
  place(er, a, current);

  double cur_misfit;
  if (evaluate(ev, er, pts, num_pts, &cur_misfit) != STATUS_OK) return STATUS_FAILED;
  *best = result_of(er, cur_misfit);
  if (stop_on_nan_start && std::isnan(cur_misfit)) return STATUS_OK;

  double temp = settings.initial_temperature;
  for (int32_t i = 0; temp > settings.minimum_temperature && i < settings.max_iterations; i++) {
    step_from(a, current, random, candidate);
    place(er, a, candidate);
    double misfit;
    if (evaluate(ev, er, pts, num_pts, &misfit) != STATUS_OK) return STATUS_FAILED;
    double d = misfit - cur_misfit;

    bool accept = d < 0.0;
    if (!accept) accept = exp((-d) / temp) > random.next() / 2147483647.0;
    if (accept) {
      for (int k = 0; k < a.count; k++) current[k] = candidate[k];
      cur_misfit = misfit;
      if (best->misfit > misfit) *best = result_of(er, misfit);
    }
    temp = temp * settings.cooling_factor;
  }
  return STATUS_OK;
}
