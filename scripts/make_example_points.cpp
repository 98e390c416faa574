// Makes the observation points of the example: a deposit laid down by the forward model itself
// from known eruption parameters, sampled at scattered places around the vent, with noise.
//
// Usage: make_example_points [OPTIONS] CONFIG WIND OUTPUT
//   --mass KG --alpha A --median PHI --height M   the known eruption (default: the first
//                                                 example's, below)
//   --points N --noise FRACTION --seed N           how many points, their noise, the generator's
//                                                 seed
//   --min-distance M --max-distance M              the ring the points are scattered over
//   --name TEXT                                    the example's name in the file's first line
//
// The configuration and the wind file are read by the program's own readers, so the wind
// levels are laid out exactly as a run lays them out: from the configured plume height, or,
// when the configuration sets WIND_FOLLOWS_PLUME 1, from the known plume height, as every
// evaluation of such a run lays them out. The four searched parameters are then set to the
// known values, and every point's deposit is computed as one evaluation of the search computes
// it: a set-up, then the deposit at the point. Everything is deterministic: positions and
// noise come from a fixed-seed generator of this file, so the same inputs always give the same
// points file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <vector>

#include "core/alloc.hpp"
#include "core/records.hpp"
#include "core/wind_layout.hpp"
#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "input/wind.hpp"
#include "model/deposit.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"
#include "output/stderr_sink.hpp"

// What the points are made from, and how; the defaults make the first example, and the README
// quotes its values.
struct Recipe {
  double eruption_mass = 4.5e10;  // kg
  double alpha = 3.5;
  double median_grainsize = 0.3;  // phi
  double plume_height = 8200.0;   // m above sea level
  int num_points = 40;
  double noise = 0.10;            // each observation off by up to this fraction either way
  uint64_t seed = 20240917u;
  double min_distance = 2000.0;   // m from the vent
  double max_distance = 30000.0;
  const char* name = "example";
};

static const double DOWNWIND_SHARE = 0.75;   // share of the points in the downwind sector
static const double DOWNWIND_HALF_ANGLE = 35.0 * 3.141592654 / 180.0;

// A small generator of its own (64-bit linear congruential, top 53 bits), so the points do
// not depend on the C library's rand.
static uint64_t state = 0;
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

// Reads the options into `r`. Returns the index of the first file, or -1 after a message.
static int read_options(int argc, char** argv, Recipe& r) {
  static const option OPTIONS[] = {
      {"mass", required_argument, nullptr, 'm'},     {"alpha", required_argument, nullptr, 'a'},
      {"median", required_argument, nullptr, 'p'},   {"height", required_argument, nullptr, 'h'},
      {"points", required_argument, nullptr, 'n'},   {"noise", required_argument, nullptr, 'e'},
      {"seed", required_argument, nullptr, 's'},     {"min-distance", required_argument, nullptr, 'd'},
      {"max-distance", required_argument, nullptr, 'D'}, {"name", required_argument, nullptr, 'N'},
      {nullptr, 0, nullptr, 0}};
  int c;
  while ((c = getopt_long(argc, argv, "", OPTIONS, nullptr)) != -1) {
    char* end = nullptr;
    switch (c) {
      case 'm': r.eruption_mass = strtod(optarg, &end); break;
      case 'a': r.alpha = strtod(optarg, &end); break;
      case 'p': r.median_grainsize = strtod(optarg, &end); break;
      case 'h': r.plume_height = strtod(optarg, &end); break;
      case 'n': r.num_points = (int)strtol(optarg, &end, 10); break;
      case 'e': r.noise = strtod(optarg, &end); break;
      case 's': r.seed = strtoull(optarg, &end, 10); break;
      case 'd': r.min_distance = strtod(optarg, &end); break;
      case 'D': r.max_distance = strtod(optarg, &end); break;
      case 'N': r.name = optarg; end = optarg + strlen(optarg); break;
      default: return -1;
    }
    if (end == optarg || *end != '\0') {
      fprintf(stderr, "%s: not a value: %s\n", argv[0], optarg);
      return -1;
    }
  }
  if (argc - optind != 3) return -1;
  return optind;
}

int main(int argc, char** argv) {
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
  Recipe recipe;
  int first = read_options(argc, argv, recipe);
  if (first < 0) {
    fprintf(stderr, "usage: %s [OPTIONS] CONFIG WIND OUTPUT\n", argv[0]);
    return 1;
  }
  const char* config_path = argv[first];
  const char* wind_path = argv[first + 1];
  const char* out_path = argv[first + 2];
  state = recipe.seed;
  // The readers write their progress to the log; here it goes to a scratch stream.
  FILE* log = tmpfile();
  if (log == nullptr) {
    perror("tmpfile");
    return 1;
  }
  Configuration config;
  if (read_config(config_path, PLUME_MODELS, log, config) != STATUS_OK ||
      check_configuration(config, ConfigScope{}, config_rules()) != STATUS_OK)
    return 1;
  Eruption& er = config.eruption;
  FILE* wind_in = fopen(wind_path, "r");
  if (wind_in == nullptr) {
    perror(wind_path);
    return 1;
  }
  WindProfile profile;
  if (read_wind(wind_in, er, log, profile) != STATUS_OK) return 1;
  const WindLevel* wind = profile.levels;
  // A run whose wind follows the plume lays the levels out to each candidate's own height.
  std::vector<WindLevel> own_levels(er.col_steps + 1);
  if (config.search.wind_follows_plume) {
    WindLines lines;
    if (read_wind_lines(wind_in, lines) != STATUS_OK) return 1;
    lay_out_wind_lines(lines, er.vent_elevation, recipe.plume_height, er.col_steps,
                       own_levels.data());
    wind = own_levels.data();
  }
  fclose(wind_in);
  ModelSetup setup(log);
  StderrSink reports;  // the beta model's reports, as a run writes them

  er.eruption_mass = recipe.eruption_mass;
  er.alpha = recipe.alpha;
  er.median_grainsize = recipe.median_grainsize;
  er.plume_height = recipe.plume_height;

  FILE* out = fopen(out_path, "w");
  if (out == nullptr) {
    perror(out_path);
    return 1;
  }
  fprintf(out,
          "# Observation points of the vulmar %s, made by scripts/make_example_points.cpp\n"
          "# from the forward model with eruption_mass %g kg, alpha %g, median %g phi,\n"
          "# plume height %.0f m, and multiplicative noise of up to %.0f%% either way.\n"
          "# Columns: easting (m), northing (m), elevation (m above sea level),\n"
          "# observed deposit (kg/m2).\n",
          recipe.name, recipe.eruption_mass, recipe.alpha, recipe.median_grainsize,
          recipe.plume_height, recipe.noise * 100.0);

  double azimuth = downwind_azimuth(wind, er.col_steps);
  for (int n = 0; n < recipe.num_points; n++) {
    double a = uniform() < DOWNWIND_SHARE ? azimuth + (2.0 * uniform() - 1.0) * DOWNWIND_HALF_ANGLE
                                          : uniform() * 2.0 * 3.141592654;
    // Log-uniform in distance: as many points in the first quarter of the decades as in the
    // last three (from 2 to 8 km as from 8 to 30 km in the first example).
    double distance =
        recipe.min_distance * pow(recipe.max_distance / recipe.min_distance, uniform());
    Point p = {};
    p.easting = as_printed("%.1f", er.vent_easting + distance * sin(a));
    p.northing = as_printed("%.1f", er.vent_northing + distance * cos(a));
    p.elevation = as_printed("%.0f", ground_elevation(er, distance));
    if (build_setup(setup, er, wind, reports) != STATUS_OK) return 1;
    deposit_at_point(setup, er, p, wind);
    double observed = p.calculated_mass * (1.0 + (2.0 * uniform() - 1.0) * recipe.noise);
    fprintf(out, "%.1f %.1f %.0f %.5g\n", p.easting, p.northing, p.elevation, observed);
  }
  if (fclose(out) != 0) {
    perror(out_path);
    return 1;
  }
  return 0;
}
