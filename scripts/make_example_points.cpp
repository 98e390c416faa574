// Makes the observation points of the example: a deposit laid down by the forward model itself
// from known eruption parameters, sampled at scattered places around the vent, with noise.
//
// Usage: make_example_points CONFIG WIND OUTPUT
//
// The configuration and the wind file are read by the program's own readers, so the wind
// levels are laid out exactly as a run lays them out (from the configured plume height). The
// four searched parameters are then set to the known values below, and every point's deposit
// is computed as one evaluation of the search computes it: a set-up, then the deposit at the
// point. Everything is deterministic: positions and noise come from a fixed-seed generator of
// this file, so the same inputs always give the same points file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/alloc.hpp"
#include "core/records.hpp"
#include "input/config.hpp"
#include "input/wind.hpp"
#include "model/deposit.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"
#include "output/stderr_sink.hpp"

// The eruption the points come from; the README quotes these values.
static const double KNOWN_ERUPTION_MASS = 4.5e10;   // kg
static const double KNOWN_ALPHA = 3.5;
static const double KNOWN_MEDIAN_GRAINSIZE = 0.3;   // phi
static const double KNOWN_PLUME_HEIGHT = 8200.0;    // m above sea level

static const int NUM_POINTS = 40;
static const double NOISE = 0.10;            // each observation off by up to 10% either way
static const uint64_t SEED = 20240917u;
static const double DOWNWIND_SHARE = 0.75;   // share of the points in the downwind sector
static const double DOWNWIND_HALF_ANGLE = 35.0 * 3.141592654 / 180.0;
static const double MIN_DISTANCE = 2000.0;   // m from the vent
static const double MAX_DISTANCE = 30000.0;

// A small generator of its own (64-bit linear congruential, top 53 bits), so the points do
// not depend on the C library's rand.
static uint64_t state = SEED;
static double uniform() {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return (double)(state >> 11) * (1.0 / 9007199254740992.0);
}

// The value that the points reader will read back from `value` printed with `format`, so that
// the deposit is computed where the file says the point is.
static double as_printed(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return strtod(text, nullptr);
}

// Azimuth (radians from north towards east) of the mean wind over the col_steps column levels.
static double downwind_azimuth(const WindLevel* wind, int32_t col_steps) {
  double north = 0.0, east = 0.0;
  for (int32_t k = 1; k <= col_steps; k++) {
    north += wind[k].wind_speed * cos(wind[k].wind_direction);
    east += wind[k].wind_speed * sin(wind[k].wind_direction);
  }
  return atan2(east, north);
}

// Ground that rises to a rim around the vent and falls away with distance, roughened so that
// points at the same distance lie at different heights.
static double ground_elevation(const Eruption& er, double distance) {
  double z = er.vent_elevation + 250.0 - 0.045 * distance + (uniform() - 0.5) * 600.0;
  return z < 20.0 ? 20.0 : z;
}

int main(int argc, char** argv) {
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
  if (argc != 4) {
    fprintf(stderr, "usage: %s CONFIG WIND OUTPUT\n", argv[0]);
    return 1;
  }
  // The readers write their progress to the log; here it goes to a scratch stream.
  FILE* log = tmpfile();
  if (log == nullptr) {
    perror("tmpfile");
    return 1;
  }
  Configuration config;
  if (read_config(argv[1], PLUME_MODELS, log, config) != STATUS_OK ||
      check_configuration(config) != STATUS_OK)
    return 1;
  Eruption& er = config.eruption;
  FILE* wind_in = fopen(argv[2], "r");
  if (wind_in == nullptr) {
    perror(argv[2]);
    return 1;
  }
  WindProfile profile;
  if (read_wind(wind_in, er, log, profile) != STATUS_OK) return 1;
  fclose(wind_in);
  const WindLevel* wind = profile.levels;
  ModelSetup setup(log);
  StderrSink reports;  // the beta model's reports, as a run writes them

  er.eruption_mass = KNOWN_ERUPTION_MASS;
  er.alpha = KNOWN_ALPHA;
  er.median_grainsize = KNOWN_MEDIAN_GRAINSIZE;
  er.plume_height = KNOWN_PLUME_HEIGHT;

  FILE* out = fopen(argv[3], "w");
  if (out == nullptr) {
    perror(argv[3]);
    return 1;
  }
  fprintf(out,
          "# Observation points of the vulmar example, made by scripts/make_example_points.cpp\n"
          "# from the forward model with eruption_mass %g kg, alpha %g, median %g phi,\n"
          "# plume height %.0f m, and multiplicative noise of up to %.0f%% either way.\n"
          "# Columns: easting (m), northing (m), elevation (m above sea level),\n"
          "# observed deposit (kg/m2).\n",
          KNOWN_ERUPTION_MASS, KNOWN_ALPHA, KNOWN_MEDIAN_GRAINSIZE, KNOWN_PLUME_HEIGHT,
          NOISE * 100.0);

  double azimuth = downwind_azimuth(wind, er.col_steps);
  for (int n = 0; n < NUM_POINTS; n++) {
    double a = uniform() < DOWNWIND_SHARE ? azimuth + (2.0 * uniform() - 1.0) * DOWNWIND_HALF_ANGLE
                                          : uniform() * 2.0 * 3.141592654;
    // Log-uniform in distance: as many points from 2 to 8 km as from 8 to 30 km.
    double distance = MIN_DISTANCE * pow(MAX_DISTANCE / MIN_DISTANCE, uniform());
    Point p = {};
    p.easting = as_printed("%.1f", er.vent_easting + distance * sin(a));
    p.northing = as_printed("%.1f", er.vent_northing + distance * cos(a));
    p.elevation = as_printed("%.0f", ground_elevation(er, distance));
    if (build_setup(setup, er, wind, reports) != STATUS_OK) return 1;
    deposit_at_point(setup, er, p, wind);
    double observed = p.calculated_mass * (1.0 + (2.0 * uniform() - 1.0) * NOISE);
    fprintf(out, "%.1f %.1f %.0f %.5g\n", p.easting, p.northing, p.elevation, observed);
  }
  if (fclose(out) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
