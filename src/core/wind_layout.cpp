#include "core/wind_layout.hpp"

// Interpolates one value at `height` between the previous line and the line above it.
static double interpolate(double value, double prev_value, double height, double prev_height,
                          double line_height) {
  return (value - prev_value) * (height - prev_height) / (line_height - prev_height) + prev_value;
}

// Directions are angles: when two lines lie more than half a turn apart, the interpolation
// takes the short way round through north. Below the first line there is no direction to turn
// from, so the first line's direction holds.
static double interpolate_direction(double dir, double prev_dir, bool prev_is_sea_level,
                                    double height, double prev_height, double line_height) {
  if (prev_is_sea_level) return dir;
  bool shifted = false;
  if (dir - prev_dir > 180.0) {
    dir = dir - 360.0;
    shifted = true;
  } else if (dir - prev_dir < -180.0) {
    dir = dir + 360.0;
    shifted = true;
  }
  double result = interpolate(dir, prev_dir, height, prev_height, line_height);
  if (shifted) {
    if (result < 0.0) result = result + 360.0;
    else if (result >= 360.0) result = result - 360.0;
  }
  return result;
}

// Fills one level from a scan of the lines, from the first up to the first at or above the
// level. A level that no line reaches and whose stored height still reads 0 takes the last
// line's wind; level 0 is handed in with the vent's height already stored, so at a vent above
// sea level it keeps no wind. Returns STATUS_FAILED when the source fails.
static Status fill_level(WindLineSource& source, WindLevel& level, double level_height) {
  double prev_h = 0.0, prev_s = 0.0, prev_d = 0.0;  // the virtual line at sea level
  bool prev_is_sea_level = true;
  WindLine line;
  bool got = false;
  Status read;
  while ((read = source.next(&line, &got)) == STATUS_OK && got) {
    if (line.height >= level_height) {
      level.wind_height = level_height;
      if (line.height == level_height) {
        level.wind_speed = line.speed;
        level.wind_direction = line.direction;
      } else {
        level.wind_speed = interpolate(line.speed, prev_s, level_height, prev_h, line.height);
        level.wind_direction = interpolate_direction(line.direction, prev_d, prev_is_sea_level,
                                                     level_height, prev_h, line.height);
      }
      break;
    }
    prev_h = line.height;
    prev_s = line.speed;
    prev_d = line.direction;
    prev_is_sea_level = false;
  }
  if (read != STATUS_OK) return STATUS_FAILED;
  if (level.wind_height == 0.0) {
    level.wind_height = level_height;
    level.wind_speed = prev_s;
    level.wind_direction = prev_d;
  }
  return STATUS_OK;
}

Status lay_out_wind(WindLineSource& source, double vent_elevation, double plume_height,
                    int32_t col_steps, WindLevel* levels) {
  if (col_steps < 0) return STATUS_OK;
  // Every level starts as a zero-filled block would hold it, level 0 at the vent.
  for (int32_t k = 0; k <= col_steps; k++) levels[k] = {0.0, 0.0, 0.0};
  levels[0].wind_height = vent_elevation;
  double column_step = (plume_height - vent_elevation) / col_steps;
  double level_height = vent_elevation;
  for (int32_t k = 0; k <= col_steps; k++) {
    if (fill_level(source, levels[k], level_height) != STATUS_OK) return STATUS_FAILED;
    source.level_done(k, levels[k]);
    levels[k].wind_direction = levels[k].wind_direction * RADIANS_PER_DEGREE;
    source.restart();
    level_height = level_height + column_step;
  }
  return STATUS_OK;
}

Status LinesInMemory::next(WindLine* line, bool* got) {
  *got = next_line < lines.count;
  if (*got) *line = lines.lines[next_line++];
  return STATUS_OK;
}

void lay_out_wind_lines(const WindLines& lines, double vent_elevation, double plume_height,
                        int32_t col_steps, WindLevel* levels) {
  LinesInMemory source(lines);
  (void)lay_out_wind(source, vent_elevation, plume_height, col_steps, levels);
}
