#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "driver/state.hpp"
#include "input/readers.hpp"
#include "model/plume.hpp"

// The lowest plume height that the search tries; the vent must lie below it.
static const double LOWEST_SEARCHED_PLUME_HEIGHT = 5000.0;

// The value as "%g" prints it, or with as many more digits as it takes to give the value back
// exactly, so that a value just off a bound does not print as the bound itself.
static const char* as_read(double value, char (&text)[32]) {
  for (int digits = 6; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

int check_configuration() {
  char a[32], b[32];
  if (PART_STEPS < 1 || PART_STEPS > MAX_PART_STEPS) {
    fprintf(stderr, "Configuration refused: PART_STEPS = %d, must be from 1 to %d.\n", PART_STEPS,
            MAX_PART_STEPS);
    return 1;
  }
  if (COL_STEPS < 1) {
    fprintf(stderr, "Configuration refused: COL_STEPS = %d, must be at least 1.\n", COL_STEPS);
    return 1;
  }
  // Every PLUME_MODEL line stores its number, and 0 selects a model: a 0 without a model
  // means that no line was read.
  if (e.pdf == nullptr && e.plume_model == 0) {
    fprintf(stderr, "Configuration refused: no PLUME_MODEL line, PLUME_MODEL must be 0, 1 or 2.\n");
    return 1;
  }
  if (e.pdf == nullptr) {
    fprintf(stderr, "Configuration refused: PLUME_MODEL = %d, must be 0, 1 or 2.\n",
            e.plume_model);
    return 1;
  }
  if (e.pdf == plume_pdf1 && !(e.column_beta > 0.0)) {
    fprintf(stderr,
            "Configuration refused: COLUMN_BETA = %s, must be above 0 for the log-normal plume "
            "model.\n",
            as_read(e.column_beta, a));
    return 1;
  }
  if (e.std_grainsize == 0.0 || std::isnan(e.std_grainsize)) {
    fprintf(stderr, "Configuration refused: STD_GRAINSIZE = %s, must be a number other than 0.\n",
            as_read(e.std_grainsize, a));
    return 1;
  }
  if (!(e.plume_height > e.vent_elevation)) {
    fprintf(stderr, "Configuration refused: PLUME_HEIGHT = %s, must be above VENT_ELEVATION = %s.\n",
            as_read(e.plume_height, a), as_read(e.vent_elevation, b));
    return 1;
  }
  if (!(e.vent_elevation < LOWEST_SEARCHED_PLUME_HEIGHT)) {
    fprintf(stderr,
            "Configuration refused: VENT_ELEVATION = %s, must be below %g, the lowest plume "
            "height searched.\n",
            as_read(e.vent_elevation, a), LOWEST_SEARCHED_PLUME_HEIGHT);
    return 1;
  }
  return 0;
}
