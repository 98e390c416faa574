// Shared scenario helpers for the tests of the model and the search: a typical eruption that a
// test changes only where it matters, a configuration that passes every check, wind levels,
// points, and sinks that keep what is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/keywords.hpp"
#include "core/records.hpp"
#include "core/text_sink.hpp"

// A beta-model eruption from a vent at 1000 m with a 5000 m column, 6 classes and 10 steps.
inline Eruption typical_eruption() {
  Eruption er;
  er.plume_model = 2;
  er.vent_northing = 0.0;
  er.vent_easting = 0.0;
  er.eruption_mass = 1e10;
  er.max_grainsize = -3.0;
  er.min_grainsize = 4.0;
  er.median_grainsize = 0.5;
  er.std_grainsize = 1.5;
  er.vent_elevation = 1000.0;
  er.plume_height = 6000.0;
  er.plume_ratio = 0.5;
  er.pumice_density = 1000.0;
  er.lithic_density = 2500.0;
  er.column_beta = 0.8;
  er.alpha = 3.0;
  er.beta = 2.0;
  er.diffusion_coefficient = 250.0;
  er.fall_time_threshold = 300.0;
  er.eddy_const = 0.04;
  er.part_steps = 6;
  er.col_steps = 10;
  return er;
}

// A configuration that passes every check: the beta model, a vent below every searched plume
// height, grains that fall.
inline Configuration sound_configuration() {
  Configuration c;
  c.plume_model_read = 2;
  c.eruption.plume_model = 2;
  c.eruption.alpha = 3.0;
  c.eruption.beta = 2.0;
  c.eruption.max_grainsize = -3.0;
  c.eruption.min_grainsize = 4.0;
  c.eruption.pumice_density = 1000.0;
  c.eruption.lithic_density = 2500.0;
  c.eruption.std_grainsize = 1.6;
  c.eruption.vent_elevation = 750.0;
  c.eruption.plume_height = 7500.0;
  c.eruption.part_steps = 9;
  c.eruption.col_steps = 16;
  return c;
}

// `value` as the configuration file would give it for the whole-number keyword `key`: a switch
// other than 0 or 1, or a number beyond its field, is kept as read for the checks.
inline void give_whole(Configuration& c, const char* key, int64_t value) {
  set_whole_as_read(c, *find_keyword(key), value);
  c.given.set(keyword_index(*find_keyword(key)));
}

// `value` as a line of the configuration file gives it for the real keyword `key`.
inline void give_real(Configuration& c, const char* key, double value) {
  keyword_field<double>(c, *find_keyword(key)) = value;
  c.given.set(keyword_index(*find_keyword(key)));
}

// col_steps + 1 levels from the vent to the plume height, speed and direction (radians)
// growing with height.
inline std::vector<WindLevel> rising_wind(const Eruption& er) {
  std::vector<WindLevel> levels;
  double step = (er.plume_height - er.vent_elevation) / er.col_steps;
  for (int32_t k = 0; k <= er.col_steps; k++)
    levels.push_back({er.vent_elevation + k * step, 3.0 + 0.7 * k, 0.3 + 0.05 * k});
  return levels;
}

// A point with the given place and observed load, nothing computed yet.
inline Point point_at(double easting, double northing, double elevation, double observed = 0.0) {
  Point p = {};
  p.easting = easting;
  p.northing = northing;
  p.elevation = elevation;
  p.observed_mass = observed;
  return p;
}

// A sink that keeps everything written to it; `flushes` counts the calls to flush.
struct KeptText final : TextSink {
  void write(const char* text) override { text_ += text; }
  void flush() override { flushes++; }
  std::string text_;
  int flushes = 0;
};
