/*
 * Checks a filled configuration group by group and stops at the first value that fails, writing
 * one line with the key, the value and the rule it broke. The full check chains the model's, the
 * search's, the aggregates' and the class weight's checks; the hazard check reuses the box and
 * misfit helpers directly. The configuration is not changed and no state is kept between calls, so
 * the order of the checks decides which fault is reported. Many tests are written negated, as in
 * !(x > 0.0), because a comparison with NaN is false and the value is then refused.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "input/config.hpp"
#include "core/run_sample.hpp"
#include "core/wind_time.hpp"

// Tries 6 to 17 significant digits and stops at the first text that reads back as the same double;
// 17 are enough for a finite one. So 0.5 gives "0.5", while the sum 0.1 + 0.2 gives
// "0.30000000000000004" and not "0.3". A NaN equals nothing, so it runs through all the digits and
// stays "nan". The result points into the caller's buffer: a message with two values needs two
// buffers.
const char* as_read(double value, char (&text)[32]) {
  for (int digits = 6; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

namespace {

// `must` continues the sentence after the word "must". The fixed return value lets a check write
// its message and fail in one statement.
Status refuse(const char* key, const char* value, const char* must) {
  fprintf(stderr, "Configuration refused: %s = %s, must %s.\n", key, value, must);
  return STATUS_FAILED;
}

// One searched parameter's bounds: finite, in order, and (for a parameter that must be
// positive) a minimum above 0.
struct BoundKeys {
  const char* min_key;
  const char* max_key;
  double min;
  double max;
  bool positive;
};

// Equal bounds pass. Both values must be known finite before they are compared, since a NaN would
// make min > max false and slip through.
Status check_bounds(const BoundKeys& k) {
  char a[32], b[32], must[96];
  if (!std::isfinite(k.min)) return refuse(k.min_key, as_read(k.min, a), "be a finite number");
  if (!std::isfinite(k.max)) return refuse(k.max_key, as_read(k.max, a), "be a finite number");
  if (k.min > k.max) {
    snprintf(must, sizeof must, "not be above %s = %s", k.max_key, as_read(k.max, b));
    return refuse(k.min_key, as_read(k.min, a), must);
  }
  // The minimum is not above the maximum by now, so a minimum above 0 puts the maximum above 0
  // too.
  if (k.positive && !(k.min > 0.0)) return refuse(k.min_key, as_read(k.min, a), "be above 0");
  return STATUS_OK;
}

Status check_switch(const char* key, int32_t value) {
  char v[32];
  snprintf(v, sizeof v, "%d", value);
  if (value != 0 && value != 1) return refuse(key, v, "be 0 or 1");
  return STATUS_OK;
}

// The misfit, its floor and the switches, in that order.
Status check_misfit_and_switches(const SearchSettings& s) {
  char a[32], must[96];
  if (s.misfit < 0 || s.misfit > 3) {
    snprintf(a, sizeof a, "%d", s.misfit);
    return refuse("MISFIT", a, "be 0, 1, 2 or 3");
  }
  // The floor is tested for misfits 1 to 3; with MISFIT 0 a LOAD_FLOOR of 0 or NaN passes.
  if (s.misfit != 0 && !(std::isfinite(s.load_floor) && s.load_floor > 0.0)) {
    snprintf(must, sizeof must, "be a finite number above 0 for MISFIT = %d", s.misfit);
    return refuse("LOAD_FLOOR", as_read(s.load_floor, a), must);
  }
  if (check_switch("WIND_FOLLOWS_PLUME", s.wind_follows_plume) != STATUS_OK) return STATUS_FAILED;
  if (check_switch("RANDOM_START", s.random_start) != STATUS_OK) return STATUS_FAILED;
  return check_switch("LOG_MASS", s.log_mass);
}

// The four parameters' bounds, in turn.
Status check_box(const SearchBox& box) {
  // The order of the rows is the order of the refusals. Median phi may be negative, phi being a
  // logarithmic scale, so it is not marked positive. Neither is the plume height, whose lower
  // limit is the vent's elevation: both callers test that before they come here.
  const BoundKeys bounds[] = {
      {"MIN_ERUPTION_MASS", "MAX_ERUPTION_MASS", box.min_eruption_mass, box.max_eruption_mass,
       true},
      {"MIN_ALPHA", "MAX_ALPHA", box.min_alpha, box.max_alpha, true},
      {"MIN_MEDIAN_PHI", "MAX_MEDIAN_PHI", box.min_median_grainsize, box.max_median_grainsize,
       false},
      {"MIN_PLUME_HEIGHT", "MAX_PLUME_HEIGHT", box.min_plume_height, box.max_plume_height, false},
  };
  for (const BoundKeys& k : bounds)
    if (check_bounds(k) != STATUS_OK) return STATUS_FAILED;
  return STATUS_OK;
}

// The search box, the annealing schedule, the misfit and the switches, in that order.
Status check_search_settings(const SearchSettings& s) {
  if (check_box(s.box) != STATUS_OK) return STATUS_FAILED;

  char a[32], b[32], must[96];
  if (s.searches < 1 || s.searches > 1000000) {
    snprintf(a, sizeof a, "%d", s.searches);
    return refuse("SEARCHES", a, "be from 1 to 1000000");
  }
  // This has to precede the minimum temperature's test, which uses it as a finite upper limit.
  if (!(s.initial_temperature > 0.0) || !std::isfinite(s.initial_temperature))
    return refuse("INITIAL_TEMPERATURE", as_read(s.initial_temperature, a),
                  "be a finite number above 0");
  // Being below a finite number, the minimum needs no finiteness test of its own. With an initial
  // temperature of 100, a minimum of 0.01 passes and one of 100 is refused.
  if (!(s.minimum_temperature > 0.0) || !(s.minimum_temperature < s.initial_temperature)) {
    snprintf(must, sizeof must, "be above 0 and below INITIAL_TEMPERATURE = %s",
             as_read(s.initial_temperature, b));
    return refuse("MINIMUM_TEMPERATURE", as_read(s.minimum_temperature, a), must);
  }
  if (!(s.cooling_factor > 0.0 && s.cooling_factor < 1.0))
    return refuse("COOLING_FACTOR", as_read(s.cooling_factor, a), "be above 0 and below 1");
  if (s.max_iterations < 1) {
    snprintf(a, sizeof a, "%d", s.max_iterations);
    return refuse("MAX_ITERATIONS", a, "be at least 1");
  }
  return check_misfit_and_switches(s);
}

// How the inputs give their coordinates and wind: the switches, the length of the projection's
// name, and a vent given in degrees on the globe.
Status check_input_conventions(const Configuration& config) {
  const Eruption& e = config.eruption;
  char a[32];
  if (check_switch("LONLAT", config.lonlat) != STATUS_OK) return STATUS_FAILED;
  if (check_switch("WIND_FROM", config.wind_from) != STATUS_OK) return STATUS_FAILED;
  // A length equal to the capacity is already too long, as the terminating null needs the last
  // place. The message therefore shows the text with dots after it and gives the length
  // separately.
  if (config.projection.length >= CONFIG_TEXT_CAPACITY) {
    fprintf(stderr,
            "Configuration refused: PROJECTION = %s..., %d characters, must be at most %d.\n",
            config.projection.text, config.projection.length, CONFIG_TEXT_CAPACITY - 1);
    return STATUS_FAILED;
  }
  // Without LONLAT 1 the vent is in metres, and an easting such as 500000 must not meet the limits
  // in degrees.
  if (config.lonlat != 1) return STATUS_OK;
  // The vent in degrees: a longitude, then a latitude.
  const struct {
    const char* key;
    double value;
    const char* what;
    int limit;
  } vent[] = {{"VENT_EASTING", e.vent_easting, "longitude", 180},
              {"VENT_NORTHING", e.vent_northing, "latitude", 90}};
  for (const auto& v : vent) {
    // The limits themselves pass: a longitude of 180 is taken, 180.5 is refused, and so is a NaN.
    if (!(v.value >= -v.limit && v.value <= v.limit)) {
      fprintf(stderr,
              "Configuration refused: %s = %s, a %s with LONLAT 1, must be from %d to %d.\n",
              v.key, as_read(v.value, a), v.what, -v.limit, v.limit);
      return STATUS_FAILED;
    }
  }
  return STATUS_OK;
}

}  // namespace

Status check_model_configuration(const Configuration& config) {
  const Eruption& e = config.eruption;
  char a[32], b[32];
  if (e.part_steps < 1 || e.part_steps > MAX_PART_STEPS) {
    fprintf(stderr, "Configuration refused: PART_STEPS = %d, must be from 1 to %d.\n", e.part_steps,
            MAX_PART_STEPS);
    return STATUS_FAILED;
  }
  if (e.col_steps < 1) {
    fprintf(stderr, "Configuration refused: COL_STEPS = %d, must be at least 1.\n", e.col_steps);
    return STATUS_FAILED;
  }
  // Every PLUME_MODEL line stores its number, and 0 selects a model: a 0 without a model
  // means that no line was read.
  if (e.plume_model == NO_PLUME_MODEL && config.plume_model_read == 0) {
    fprintf(stderr, "Configuration refused: no PLUME_MODEL line, PLUME_MODEL must be 0, 1 or 2.\n");
    return STATUS_FAILED;
  }
  // The number printed is the one kept from the file, since plume_model itself holds just the
  // marker for no model.
  if (e.plume_model == NO_PLUME_MODEL) {
    fprintf(stderr, "Configuration refused: PLUME_MODEL = %d, must be 0, 1 or 2.\n",
            config.plume_model_read);
    return STATUS_FAILED;
  }
  // Tested for model 1 alone; with another model COLUMN_BETA may hold any value.
  if (e.plume_model == 1 && !(e.column_beta > 0.0)) {
    fprintf(stderr,
            "Configuration refused: COLUMN_BETA = %s, must be above 0 for the log-normal plume "
            "model.\n",
            as_read(e.column_beta, a));
    return STATUS_FAILED;
  }
  // A NaN is unequal to 0 and needs its own test. Negative values pass.
  if (e.std_grainsize == 0.0 || std::isnan(e.std_grainsize)) {
    fprintf(stderr, "Configuration refused: STD_GRAINSIZE = %s, must be a number other than 0.\n",
            as_read(e.std_grainsize, a));
    return STATUS_FAILED;
  }
  // Equal heights are refused: the column must have some length above the vent.
  if (!(e.plume_height > e.vent_elevation)) {
    fprintf(stderr, "Configuration refused: PLUME_HEIGHT = %s, must be above VENT_ELEVATION = %s.\n",
            as_read(e.plume_height, a), as_read(e.vent_elevation, b));
    return STATUS_FAILED;
  }
  return check_input_conventions(config);
}

Status check_misfit_configuration(const Configuration& config) {
  return check_misfit_and_switches(config.search);
}

// The vent must lie below the lowest plume height of the box, which the search tries or the
// hazard draws (`how`: "searched", "sampled").
static Status check_vent_below_box(const Configuration& config, const char* how) {
  const double vent = config.eruption.vent_elevation;
  const double lowest = config.search.box.min_plume_height;
  // Comparing with the minimum covers the whole box, whose other heights are not below it. This
  // runs before the box's own checks, so a NaN minimum height is refused here, in the vent's
  // message.
  if (vent < lowest) return STATUS_OK;
  char a[32], b[32];
  fprintf(stderr,
          "Configuration refused: VENT_ELEVATION = %s, must be below %s, the lowest plume "
          "height %s.\n",
          as_read(vent, a), as_read(lowest, b), how);
  return STATUS_FAILED;
}

Status check_search_configuration(const Configuration& config) {
  if (check_vent_below_box(config, "searched") != STATUS_OK) return STATUS_FAILED;
  return check_search_settings(config.search);
}

// The four values are checked even when the fraction is 0, so a NaN density is refused in a run
// that forms no aggregates.
Status check_aggregation_configuration(const Configuration& config) {
  const Aggregation& g = config.eruption.aggregation;
  char a[32];
  if (!(g.fraction >= 0.0 && g.fraction <= 1.0))
    return refuse("AGGREGATE_FRACTION", as_read(g.fraction, a), "be from 0 to 1");
  if (!std::isfinite(g.from_phi))
    return refuse("AGGREGATE_FROM_PHI", as_read(g.from_phi, a), "be a finite number");
  if (!std::isfinite(g.phi))
    return refuse("AGGREGATE_PHI", as_read(g.phi, a), "be a finite number");
  if (!(std::isfinite(g.density) && g.density > 0.0))
    return refuse("AGGREGATE_DENSITY", as_read(g.density, a), "be a finite number above 0");
  return STATUS_OK;
}

Status check_class_weight_configuration(const Configuration& config) {
  char a[32];
  const double w = config.search.class_weight;
  // Infinity would pass the comparison with 0, hence the separate finiteness test; a weight of 0
  // is accepted.
  if (!(std::isfinite(w) && w >= 0.0))
    return refuse("CLASS_WEIGHT", as_read(w, a), "be a finite number, at least 0");
  return STATUS_OK;
}

Status check_configuration(const Configuration& config) {
  if (check_model_configuration(config) != STATUS_OK) return STATUS_FAILED;
  if (check_search_configuration(config) != STATUS_OK) return STATUS_FAILED;
  if (check_aggregation_configuration(config) != STATUS_OK) return STATUS_FAILED;
  return check_class_weight_configuration(config);
}

// Does not run the model's checks itself: the caller makes them first. The annealing schedule, the
// aggregates and the class weight are not looked at here.
Status check_hazard_configuration(const Configuration& config, bool runs_drawn) {
  char a[32];
  if (check_vent_below_box(config, "sampled") != STATUS_OK) return STATUS_FAILED;
  if (check_box(config.search.box) != STATUS_OK) return STATUS_FAILED;
  if (check_misfit_and_switches(config.search) != STATUS_OK) return STATUS_FAILED;
  // The upper limit is spelled out in the message, so a change of MAX_HAZARD_RUNS needs a change
  // of that text.
  if (runs_drawn && (config.hazard_runs < 1 || config.hazard_runs > MAX_HAZARD_RUNS)) {
    snprintf(a, sizeof a, "%d", config.hazard_runs);
    return refuse("HAZARD_RUNS", a, "be from 1 to 10000000");
  }
  const struct {
    const char* key;
    const ConfigText& value;
  } times[] = {{"WIND_START", config.wind_start}, {"WIND_END", config.wind_end}};
  WindSeconds at[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    const ConfigText& t = times[k].value;
    // An empty text means that this end of the period was not given. Its entry in `at` stays 0, a
    // placeholder and not a time.
    if (t.length == 0) continue;
    // The length is tested first, so a text too long for its field is refused without being
    // parsed.
    if (t.length >= CONFIG_TEXT_CAPACITY || !parse_wind_time(t.text, &at[k]))
      return refuse(times[k].key, t.text, "be " WIND_TIME_FORM);
  }
  // Both ends must be given before they are compared: with WIND_START alone at 3600, the
  // placeholder 0 for the end would make a valid start look too late. Equal times pass.
  if (config.wind_start.length > 0 && config.wind_end.length > 0 && at[0] > at[1]) {
    char must[96];
    snprintf(must, sizeof must, "not be after WIND_END = %s", config.wind_end.text);
    return refuse("WIND_START", config.wind_start.text, must);
  }
  return STATUS_OK;
}
