#include <cmath>

#include "driver/state.hpp"
#include "input/readers.hpp"
#include "model/plume.hpp"

// The lowest plume height that the search tries; the vent must lie below it.
static const double LOWEST_SEARCHED_PLUME_HEIGHT = 5000.0;

int check_configuration() {
  if (PART_STEPS < 1 || PART_STEPS > MAX_PART_STEPS) {
    fprintf(stderr, "Configuration refused: PART_STEPS = %d, must be from 1 to %d.\n", PART_STEPS,
            MAX_PART_STEPS);
    return 1;
  }
  if (COL_STEPS < 1) {
    fprintf(stderr, "Configuration refused: COL_STEPS = %d, must be at least 1.\n", COL_STEPS);
    return 1;
  }
  if (e.pdf == nullptr) {
    fprintf(stderr,
            "Configuration refused: no plume model selected (PLUME_MODEL = %d), PLUME_MODEL "
            "must be 0, 1 or 2.\n",
            e.plume_model);
    return 1;
  }
  if (e.pdf == plume_pdf1 && !(e.column_beta > 0.0)) {
    fprintf(stderr,
            "Configuration refused: COLUMN_BETA = %g, must be above 0 for the log-normal plume "
            "model.\n",
            e.column_beta);
    return 1;
  }
  if (e.std_grainsize == 0.0 || std::isnan(e.std_grainsize)) {
    fprintf(stderr, "Configuration refused: STD_GRAINSIZE = %g, must be a number other than 0.\n",
            e.std_grainsize);
    return 1;
  }
  if (!(e.plume_height > e.vent_elevation)) {
    fprintf(stderr, "Configuration refused: PLUME_HEIGHT = %g, must be above VENT_ELEVATION = %g.\n",
            e.plume_height, e.vent_elevation);
    return 1;
  }
  if (!(e.vent_elevation < LOWEST_SEARCHED_PLUME_HEIGHT)) {
    fprintf(stderr,
            "Configuration refused: VENT_ELEVATION = %g, must be below %g, the lowest plume "
            "height searched.\n",
            e.vent_elevation, LOWEST_SEARCHED_PLUME_HEIGHT);
    return 1;
  }
  return 0;
}
