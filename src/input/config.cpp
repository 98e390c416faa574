#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/state.hpp"
#include "input/line.hpp"
#include "input/readers.hpp"
#include "model/plume.hpp"

// Keywords in the order they are tried; a token matches a keyword it begins with.
enum Key {
  DIFFUSION_COEFFICIENT, EDDY_CONST, FALL_TIME_THRESHOLD, LITHIC_DENSITY, PUMICE_DENSITY,
  KEY_PART_STEPS, KEY_COL_STEPS, PLUME_MODEL, PLUME_RATIO, ALPHA, BETA, PLUME_HEIGHT,
  ERUPTION_MASS, MAX_GRAINSIZE, MIN_GRAINSIZE, MEDIAN_GRAINSIZE, STD_GRAINSIZE, VENT_EASTING,
  VENT_NORTHING, VENT_ELEVATION, COLUMN_BETA, KEY_COUNT
};

static const char* const key_names[KEY_COUNT] = {
    "DIFFUSION_COEFFICIENT", "EDDY_CONST", "FALL_TIME_THRESHOLD", "LITHIC_DENSITY",
    "PUMICE_DENSITY", "PART_STEPS", "COL_STEPS", "PLUME_MODEL", "PLUME_RATIO", "ALPHA", "BETA",
    "PLUME_HEIGHT", "ERUPTION_MASS", "MAX_GRAINSIZE", "MIN_GRAINSIZE", "MEDIAN_GRAINSIZE",
    "STD_GRAINSIZE", "VENT_EASTING", "VENT_NORTHING", "VENT_ELEVATION", "COLUMN_BETA"};

static int find_key(const char* token) {
  for (int k = 0; k < KEY_COUNT; k++)
    if (strncmp(token, key_names[k], strlen(key_names[k])) == 0) return k;
  return -1;
}

// An integer value keeps the low 32 bits of what strtol gives.
static int32_t to_count(const char* value) { return (int32_t)strtol(value, nullptr, 10); }

static void select_plume_model(int32_t model) {
  e.plume_model = model;
  switch (model) {
    case 0:
      e.pdf = plume_pdf0;
      fprintf(stderr, "PLUME_MODEL=[%d]%s\n", 0, "Uniform Distribution with threshold");
      break;
    case 1:
      e.pdf = plume_pdf1;
      fprintf(stderr, "PLUME_MODEL=[%d]%s\n", 1, "log-normal Distribution using beta");
      break;
    case 2:
      e.pdf = plume_pdf2;
      fprintf(log_file, "PLUME_MODEL=[%d]%s\n", 2,
              "Beta Distribution with ALPHA and BETA parameteres");
      break;
    default:
      break;  // no model of that number: the selection stands
  }
}

static void set_key(int key, const char* value) {
  double v = 0.0;
  if (key != KEY_PART_STEPS && key != KEY_COL_STEPS && key != PLUME_MODEL) v = strtod(value, nullptr);
  switch (key) {
    case DIFFUSION_COEFFICIENT:
      if (v < 1.0) v = 1.0;
      e.diffusion_coefficient = v;
      fprintf(stderr, "DIFFUSION_COEFFICIENT=%.0f\n", v);
      break;
    case EDDY_CONST:
      e.eddy_const = v;
      fprintf(stderr, "EDDY_CONST=%.2f\n", v);
      break;
    case FALL_TIME_THRESHOLD:
      e.fall_time_threshold = v;
      fprintf(stderr, "FALL_TIME_THRESHOLD=%.0f\n", v);
      break;
    case LITHIC_DENSITY:
      e.lithic_density = v;
      fprintf(stderr, "LITHIC_DENSITY=%.0f\n", v);
      break;
    case PUMICE_DENSITY:
      e.pumice_density = v;
      fprintf(stderr, "PUMICE_DENSITY=%.0f\n", v);
      break;
    case KEY_PART_STEPS:
      PART_STEPS = to_count(value);
      fprintf(stderr, "PART_STEPS = %d\n", PART_STEPS);
      break;
    case KEY_COL_STEPS:
      COL_STEPS = to_count(value);
      fprintf(stderr, "COL_STEPS = %d\n", COL_STEPS);
      break;
    case PLUME_MODEL:
      select_plume_model(to_count(value));
      break;
    case PLUME_RATIO:
      e.plume_ratio = v;
      if (e.plume_model == 0) fprintf(stderr, "PLUME_RATIO = %.2f\n", v);
      break;
    case ALPHA:
      e.alpha = v;
      if (e.plume_model == 2) fprintf(stderr, "ALPHA = %g\n", v);
      break;
    case BETA:
      e.beta = v;
      if (e.plume_model == 2) fprintf(stderr, "BETA = %g\n", v);
      break;
    case PLUME_HEIGHT:
      e.plume_height = v;
      fprintf(stderr, "PLUME_HEIGHT = %.0f\n", v);
      break;
    case ERUPTION_MASS:
      e.eruption_mass = v;
      fprintf(stderr, "ERUPTION_MASS = %g\n", v);
      break;
    case MAX_GRAINSIZE:
      e.max_grainsize = v;
      fprintf(stderr, "MAX_GRAINSIZE = %g (phi)\n", v);
      break;
    case MIN_GRAINSIZE:
      e.min_grainsize = v;
      fprintf(stderr, "MIN_GRAINSIZE = %g (phi)\n", v);
      break;
    case MEDIAN_GRAINSIZE:
      e.median_grainsize = v;
      fprintf(stderr, "MEDIAN_GRAINSIZE = %g (phi)\n", v);
      break;
    case STD_GRAINSIZE:
      e.std_grainsize = v;
      fprintf(stderr, "STD_GRAINSIZE = %g (phi)\n", v);
      break;
    case VENT_EASTING:
      e.vent_easting = v;
      fprintf(stderr, "VENT_EASTING = %.0f\n", v);
      break;
    case VENT_NORTHING:
      e.vent_northing = v;
      fprintf(stderr, "VENT_NORTHING = %.0f\n", v);
      break;
    case VENT_ELEVATION:
      e.vent_elevation = v;
      fprintf(stderr, "VENT_ELEVATION = %.0f\n", v);
      break;
    case COLUMN_BETA:
      e.column_beta = v;
      if (e.plume_model == 1) fprintf(stderr, "COLUMN_BETA = %g\n", v);
      break;
  }
}

int init_globals(const char* path) {
  FILE* f = open_input(path);
  if (f == nullptr) {
    fprintf(stderr, "Cannot open configuration file=[%s]:[%s]. Exiting.\n", path, strerror(errno));
    return 1;
  }
  char line[LINE_BUFFER];
  while (fgets(line, LINE_BUFFER, f) != nullptr) {
    if (line[0] == '\n' || line[0] == ' ' || line[0] == '#') continue;
    char* rest = nullptr;
    const char* token = strtok_r(line, " \t\n", &rest);
    if (token == nullptr) continue;  // only blanks
    int key = find_key(token);
    if (key < 0) continue;
    const char* value = strtok_r(nullptr, " \t\n", &rest);
    if (value == nullptr) continue;  // a keyword with no value
    set_key(key, value);
  }
  fclose(f);
  return 0;
}
