#include "input/config.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "input/line.hpp"

namespace {

// How a keyword's value is read.
enum Conversion {
  REAL,         // strtod
  COUNT,        // strtol, the low 32 bits kept
  MODEL_NUMBER, // a count that selects a plume model
  TEXT          // the token as it stands, into a ConfigText
};

// When a keyword's value is echoed.
constexpr int ALWAYS = -1;  // else only while the last PLUME_MODEL number is this one

// One keyword: its name, how its value is read, where it goes, its echo and when, and the least
// value it takes (a smaller one is raised to it).
struct KeyRow {
  const char* name;
  Conversion conversion;
  void* (*field)(Configuration&);
  const char* echo;
  int echo_when;
  double at_least;
};

constexpr double ANY = -INFINITY;

// Keywords in the order they are tried; a token matches the first keyword it begins with.
const KeyRow KEYS[] = {
    {"DIFFUSION_COEFFICIENT", REAL, [](Configuration& c) -> void* { return &c.eruption.diffusion_coefficient; },
     "DIFFUSION_COEFFICIENT=%.0f\n", ALWAYS, 1.0},
    {"EDDY_CONST", REAL, [](Configuration& c) -> void* { return &c.eruption.eddy_const; },
     "EDDY_CONST=%.2f\n", ALWAYS, ANY},
    {"FALL_TIME_THRESHOLD", REAL, [](Configuration& c) -> void* { return &c.eruption.fall_time_threshold; },
     "FALL_TIME_THRESHOLD=%.0f\n", ALWAYS, ANY},
    {"LITHIC_DENSITY", REAL, [](Configuration& c) -> void* { return &c.eruption.lithic_density; },
     "LITHIC_DENSITY=%.0f\n", ALWAYS, ANY},
    {"PUMICE_DENSITY", REAL, [](Configuration& c) -> void* { return &c.eruption.pumice_density; },
     "PUMICE_DENSITY=%.0f\n", ALWAYS, ANY},
    {"PART_STEPS", COUNT, [](Configuration& c) -> void* { return &c.eruption.part_steps; },
     "PART_STEPS = %d\n", ALWAYS, ANY},
    {"COL_STEPS", COUNT, [](Configuration& c) -> void* { return &c.eruption.col_steps; },
     "COL_STEPS = %d\n", ALWAYS, ANY},
    {"PLUME_MODEL", MODEL_NUMBER, [](Configuration& c) -> void* { return &c.plume_model_read; },
     nullptr, ALWAYS, ANY},
    {"PLUME_RATIO", REAL, [](Configuration& c) -> void* { return &c.eruption.plume_ratio; },
     "PLUME_RATIO = %.2f\n", 0, ANY},
    {"ALPHA", REAL, [](Configuration& c) -> void* { return &c.eruption.alpha; },
     "ALPHA = %g\n", 2, ANY},
    {"BETA", REAL, [](Configuration& c) -> void* { return &c.eruption.beta; },
     "BETA = %g\n", 2, ANY},
    {"PLUME_HEIGHT", REAL, [](Configuration& c) -> void* { return &c.eruption.plume_height; },
     "PLUME_HEIGHT = %.0f\n", ALWAYS, ANY},
    {"ERUPTION_MASS", REAL, [](Configuration& c) -> void* { return &c.eruption.eruption_mass; },
     "ERUPTION_MASS = %g\n", ALWAYS, ANY},
    {"MAX_GRAINSIZE", REAL, [](Configuration& c) -> void* { return &c.eruption.max_grainsize; },
     "MAX_GRAINSIZE = %g (phi)\n", ALWAYS, ANY},
    {"MIN_GRAINSIZE", REAL, [](Configuration& c) -> void* { return &c.eruption.min_grainsize; },
     "MIN_GRAINSIZE = %g (phi)\n", ALWAYS, ANY},
    {"MEDIAN_GRAINSIZE", REAL, [](Configuration& c) -> void* { return &c.eruption.median_grainsize; },
     "MEDIAN_GRAINSIZE = %g (phi)\n", ALWAYS, ANY},
    {"STD_GRAINSIZE", REAL, [](Configuration& c) -> void* { return &c.eruption.std_grainsize; },
     "STD_GRAINSIZE = %g (phi)\n", ALWAYS, ANY},
    {"VENT_EASTING", REAL, [](Configuration& c) -> void* { return &c.eruption.vent_easting; },
     "VENT_EASTING = %.0f\n", ALWAYS, ANY},
    {"VENT_NORTHING", REAL, [](Configuration& c) -> void* { return &c.eruption.vent_northing; },
     "VENT_NORTHING = %.0f\n", ALWAYS, ANY},
    {"VENT_ELEVATION", REAL, [](Configuration& c) -> void* { return &c.eruption.vent_elevation; },
     "VENT_ELEVATION = %.0f\n", ALWAYS, ANY},
    {"COLUMN_BETA", REAL, [](Configuration& c) -> void* { return &c.eruption.column_beta; },
     "COLUMN_BETA = %g\n", 1, ANY},
    // The search settings.
    {"MIN_ERUPTION_MASS", REAL, [](Configuration& c) -> void* { return &c.search.box.min_eruption_mass; },
     "MIN_ERUPTION_MASS = %g\n", ALWAYS, ANY},
    {"MAX_ERUPTION_MASS", REAL, [](Configuration& c) -> void* { return &c.search.box.max_eruption_mass; },
     "MAX_ERUPTION_MASS = %g\n", ALWAYS, ANY},
    {"MIN_ALPHA", REAL, [](Configuration& c) -> void* { return &c.search.box.min_alpha; },
     "MIN_ALPHA = %g\n", ALWAYS, ANY},
    {"MAX_ALPHA", REAL, [](Configuration& c) -> void* { return &c.search.box.max_alpha; },
     "MAX_ALPHA = %g\n", ALWAYS, ANY},
    {"MIN_MEDIAN_PHI", REAL, [](Configuration& c) -> void* { return &c.search.box.min_median_grainsize; },
     "MIN_MEDIAN_PHI = %g\n", ALWAYS, ANY},
    {"MAX_MEDIAN_PHI", REAL, [](Configuration& c) -> void* { return &c.search.box.max_median_grainsize; },
     "MAX_MEDIAN_PHI = %g\n", ALWAYS, ANY},
    {"MIN_PLUME_HEIGHT", REAL, [](Configuration& c) -> void* { return &c.search.box.min_plume_height; },
     "MIN_PLUME_HEIGHT = %g\n", ALWAYS, ANY},
    {"MAX_PLUME_HEIGHT", REAL, [](Configuration& c) -> void* { return &c.search.box.max_plume_height; },
     "MAX_PLUME_HEIGHT = %g\n", ALWAYS, ANY},
    {"SEARCHES", COUNT, [](Configuration& c) -> void* { return &c.search.searches; },
     "SEARCHES = %d\n", ALWAYS, ANY},
    {"INITIAL_TEMPERATURE", REAL, [](Configuration& c) -> void* { return &c.search.initial_temperature; },
     "INITIAL_TEMPERATURE = %g\n", ALWAYS, ANY},
    {"MINIMUM_TEMPERATURE", REAL, [](Configuration& c) -> void* { return &c.search.minimum_temperature; },
     "MINIMUM_TEMPERATURE = %g\n", ALWAYS, ANY},
    {"COOLING_FACTOR", REAL, [](Configuration& c) -> void* { return &c.search.cooling_factor; },
     "COOLING_FACTOR = %g\n", ALWAYS, ANY},
    {"MAX_ITERATIONS", COUNT, [](Configuration& c) -> void* { return &c.search.max_iterations; },
     "MAX_ITERATIONS = %d\n", ALWAYS, ANY},
    {"LOG_MASS", COUNT, [](Configuration& c) -> void* { return &c.search.log_mass; },
     "LOG_MASS = %d\n", ALWAYS, ANY},
    {"RANDOM_START", COUNT, [](Configuration& c) -> void* { return &c.search.random_start; },
     "RANDOM_START = %d\n", ALWAYS, ANY},
    {"WIND_FOLLOWS_PLUME", COUNT, [](Configuration& c) -> void* { return &c.search.wind_follows_plume; },
     "WIND_FOLLOWS_PLUME = %d\n", ALWAYS, ANY},
    {"MISFIT", COUNT, [](Configuration& c) -> void* { return &c.search.misfit; },
     "MISFIT = %d\n", ALWAYS, ANY},
    {"LOAD_FLOOR", REAL, [](Configuration& c) -> void* { return &c.search.load_floor; },
     "LOAD_FLOOR = %g\n", ALWAYS, ANY},
    // How the input files give their coordinates and wind.
    {"LONLAT", COUNT, [](Configuration& c) -> void* { return &c.lonlat; },
     "LONLAT = %d\n", ALWAYS, ANY},
    {"WIND_FROM", COUNT, [](Configuration& c) -> void* { return &c.wind_from; },
     "WIND_FROM = %d\n", ALWAYS, ANY},
    {"PROJECTION", TEXT, [](Configuration& c) -> void* { return &c.projection; },
     "PROJECTION = %s\n", ALWAYS, ANY},
    // The aggregates of fine ash.
    {"AGGREGATE_FRACTION", REAL, [](Configuration& c) -> void* { return &c.eruption.aggregation.fraction; },
     "AGGREGATE_FRACTION = %g\n", ALWAYS, ANY},
    {"AGGREGATE_FROM_PHI", REAL, [](Configuration& c) -> void* { return &c.eruption.aggregation.from_phi; },
     "AGGREGATE_FROM_PHI = %g\n", ALWAYS, ANY},
    {"AGGREGATE_PHI", REAL, [](Configuration& c) -> void* { return &c.eruption.aggregation.phi; },
     "AGGREGATE_PHI = %g\n", ALWAYS, ANY},
    {"AGGREGATE_DENSITY", REAL, [](Configuration& c) -> void* { return &c.eruption.aggregation.density; },
     "AGGREGATE_DENSITY = %g\n", ALWAYS, ANY},
    // The hazard mode's runs and the span of times their winds are drawn from.
    {"HAZARD_RUNS", COUNT, [](Configuration& c) -> void* { return &c.hazard_runs; },
     "HAZARD_RUNS = %d\n", ALWAYS, ANY},
    {"WIND_START", TEXT, [](Configuration& c) -> void* { return &c.wind_start; },
     "WIND_START = %s\n", ALWAYS, ANY},
    {"WIND_END", TEXT, [](Configuration& c) -> void* { return &c.wind_end; },
     "WIND_END = %s\n", ALWAYS, ANY},
    // When a reanalysis wind file's profile is taken.
    {"WIND_TIME", TEXT, [](Configuration& c) -> void* { return &c.wind_time; },
     "WIND_TIME = %s\n", ALWAYS, ANY},
    // The sieved grain sizes' share of the misfit.
    {"CLASS_WEIGHT", REAL, [](Configuration& c) -> void* { return &c.search.class_weight; },
     "CLASS_WEIGHT = %g\n", ALWAYS, ANY},
};

}  // namespace

int config_keyword_count() { return (int)(sizeof KEYS / sizeof KEYS[0]); }
const char* config_keyword(int k) { return KEYS[k].name; }

namespace {

const KeyRow* find_key(const char* token) {
  for (const KeyRow& row : KEYS)
    if (strncmp(token, row.name, strlen(row.name)) == 0) return &row;
  return nullptr;
}

// An integer value keeps the low 32 bits of what strtol gives.
int32_t to_count(const char* value) { return (int32_t)strtol(value, nullptr, 10); }

// Every PLUME_MODEL line stores its number; one of a model in the table selects that model.
void select_plume_model(Configuration& config, int32_t number, PlumeModelTable models,
                        FILE* log) {
  config.plume_model_read = number;
  const PlumeModel* model = find_plume_model(models, number);
  if (model == nullptr) return;  // no model of that number: the selection stands
  config.eruption.plume_model = model->id;
  fprintf(model->echo_to_log ? log : stderr, "PLUME_MODEL=[%d]%s\n", model->id, model->name);
}

void set_key(Configuration& config, const KeyRow& key, const char* value, PlumeModelTable models,
             FILE* log) {
  bool echo = key.echo_when == ALWAYS || key.echo_when == config.plume_model_read;
  switch (key.conversion) {
    case REAL: {
      double v = strtod(value, nullptr);
      if (v < key.at_least) v = key.at_least;
      *(double*)key.field(config) = v;
      if (echo) fprintf(stderr, key.echo, v);
      break;
    }
    case COUNT: {
      int32_t n = to_count(value);
      *(int32_t*)key.field(config) = n;
      if (echo) fprintf(stderr, key.echo, n);
      break;
    }
    case MODEL_NUMBER:
      select_plume_model(config, to_count(value), models, log);
      break;
    case TEXT: {
      // A value too long for the record keeps what fits and its length, for the check to refuse.
      // A carriage return that ends the line is no part of the value.
      ConfigText& text = *(ConfigText*)key.field(config);
      size_t length = strlen(value);
      if (length > 0 && value[length - 1] == '\r') length--;
      size_t kept = length < sizeof text.text - 1 ? length : sizeof text.text - 1;
      memcpy(text.text, value, kept);
      text.text[kept] = '\0';
      text.length = (int32_t)length;
      char as_read[LINE_BUFFER];  // the value comes from one line read, so it fits
      snprintf(as_read, sizeof as_read, "%.*s", (int)length, value);
      if (echo) fprintf(stderr, key.echo, as_read);
      break;
    }
  }
}

}  // namespace

Status read_config(const char* path, PlumeModelTable models, FILE* log, Configuration& config) {
  FILE* f = open_input(path);
  if (f == nullptr) {
    fprintf(stderr, "Cannot open configuration file=[%s]:[%s]. Exiting.\n", path, strerror(errno));
    return STATUS_FAILED;
  }
  char line[LINE_BUFFER];
  while (fgets(line, LINE_BUFFER, f) != nullptr) {
    if (line[0] == '\n' || line[0] == ' ' || line[0] == '#') continue;
    char* rest = nullptr;
    const char* token = strtok_r(line, " \t\n", &rest);
    if (token == nullptr) continue;  // only blanks
    const KeyRow* key = find_key(token);
    if (key == nullptr) continue;
    const char* value = strtok_r(nullptr, " \t\n", &rest);
    if (value == nullptr) continue;  // a keyword with no value
    set_key(config, *key, value, models, log);
  }
  fclose(f);
  return STATUS_OK;
}
