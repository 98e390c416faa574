#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "input/config.hpp"

// The value as "%g" prints it, or with as many more digits as it takes to give the value back
// exactly, so that a value just off a bound does not print as the bound itself.
static const char* as_read(double value, char (&text)[32]) {
  for (int digits = 6; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

// A switch is 0 or 1.
static Status check_switch(const char* key, int32_t value) {
  if (value == 0 || value == 1) return STATUS_OK;
  fprintf(stderr, "Configuration refused: %s = %d, must be 0 or 1.\n", key, value);
  return STATUS_FAILED;
}

// How the inputs give their coordinates and wind: the switches, the length of the projection's
// name, and a vent given in degrees on the globe.
static Status check_input_conventions(const Configuration& config) {
  const Eruption& e = config.eruption;
  char a[32];
  if (check_switch("LONLAT", config.lonlat) != STATUS_OK) return STATUS_FAILED;
  if (check_switch("WIND_FROM", config.wind_from) != STATUS_OK) return STATUS_FAILED;
  if (config.projection.length >= CONFIG_TEXT_CAPACITY) {
    fprintf(stderr,
            "Configuration refused: PROJECTION = %s..., %d characters, must be at most %d.\n",
            config.projection.text, config.projection.length, CONFIG_TEXT_CAPACITY - 1);
    return STATUS_FAILED;
  }
  if (config.lonlat == 1 && !(e.vent_easting >= -180.0 && e.vent_easting <= 180.0)) {
    fprintf(stderr,
            "Configuration refused: VENT_EASTING = %s, a longitude with LONLAT 1, must be from "
            "-180 to 180.\n",
            as_read(e.vent_easting, a));
    return STATUS_FAILED;
  }
  if (config.lonlat == 1 && !(e.vent_northing >= -90.0 && e.vent_northing <= 90.0)) {
    fprintf(stderr,
            "Configuration refused: VENT_NORTHING = %s, a latitude with LONLAT 1, must be from "
            "-90 to 90.\n",
            as_read(e.vent_northing, a));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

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
  if (e.plume_model == NO_PLUME_MODEL) {
    fprintf(stderr, "Configuration refused: PLUME_MODEL = %d, must be 0, 1 or 2.\n",
            config.plume_model_read);
    return STATUS_FAILED;
  }
  if (e.plume_model == 1 && !(e.column_beta > 0.0)) {
    fprintf(stderr,
            "Configuration refused: COLUMN_BETA = %s, must be above 0 for the log-normal plume "
            "model.\n",
            as_read(e.column_beta, a));
    return STATUS_FAILED;
  }
  if (e.std_grainsize == 0.0 || std::isnan(e.std_grainsize)) {
    fprintf(stderr, "Configuration refused: STD_GRAINSIZE = %s, must be a number other than 0.\n",
            as_read(e.std_grainsize, a));
    return STATUS_FAILED;
  }
  if (!(e.plume_height > e.vent_elevation)) {
    fprintf(stderr, "Configuration refused: PLUME_HEIGHT = %s, must be above VENT_ELEVATION = %s.\n",
            as_read(e.plume_height, a), as_read(e.vent_elevation, b));
    return STATUS_FAILED;
  }
  return check_input_conventions(config);
}

Status check_search_configuration(const Configuration& config) {
  const Eruption& e = config.eruption;
  char a[32];
  // The vent must lie below the lowest plume height that the search tries.
  const double lowest_searched = config.search.box.min_plume_height;
  if (!(e.vent_elevation < lowest_searched)) {
    fprintf(stderr,
            "Configuration refused: VENT_ELEVATION = %s, must be below %g, the lowest plume "
            "height searched.\n",
            as_read(e.vent_elevation, a), lowest_searched);
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status check_configuration(const Configuration& config) {
  if (check_model_configuration(config) != STATUS_OK) return STATUS_FAILED;
  return check_search_configuration(config);
}
