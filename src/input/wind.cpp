#include <cerrno>
#include <cstring>

#include "input/wind.hpp"

#include "core/alloc.hpp"
#include "input/line.hpp"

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

// Parses one wind line; an interrupted scan is tried once more.
static int parse_wind_line(const char* line, double* h, double* s, double* d) {
  errno = 0;
  int ret = sscanf(line, "%lf %lf %lf", h, s, d);
  if (ret == -1 && errno == EINTR) {
    errno = 0;
    ret = sscanf(line, "%lf %lf %lf", h, s, d);
  }
  return ret;
}

// The direction the wind blows towards, from the direction it blows from.
static double blowing_towards(double from) { return from < 180.0 ? from + 180.0 : from - 180.0; }

// Fills one level from a scan of the whole file, each line's direction turned first when the
// file gives where the wind blows from. Returns 0, or -1 on a bad line.
static int fill_level(FILE* in, WindLevel& level, double level_height, WindDirections given) {
  char line[LINE_BUFFER];
  double prev_h = 0.0, prev_s = 0.0, prev_d = 0.0;  // the virtual line at sea level
  bool prev_is_sea_level = true;
  while (fgets(line, LINE_BUFFER, in) != nullptr) {
    if (line[0] == '#') continue;
    double h, s, d;
    int ret = parse_wind_line(line, &h, &s, &d);
    if (ret != 3) {
      fprintf(stderr, "[line=%d,ret=%d] Did not read in 3 parameters:[%s]\n", 1, ret,
              strerror(errno));
      return -1;
    }
    if (given == WIND_BLOWS_FROM) d = blowing_towards(d);
    if (h >= level_height) {
      level.wind_height = level_height;
      if (h == level_height) {
        level.wind_speed = s;
        level.wind_direction = d;
      } else {
        level.wind_speed = interpolate(s, prev_s, level_height, prev_h, h);
        level.wind_direction =
            interpolate_direction(d, prev_d, prev_is_sea_level, level_height, prev_h, h);
      }
      break;
    }
    prev_h = h;
    prev_s = s;
    prev_d = d;
    prev_is_sea_level = false;
  }
  if (level.wind_height == 0.0) {
    level.wind_height = level_height;
    level.wind_speed = prev_s;
    level.wind_direction = prev_d;
  }
  return 0;
}

Status read_wind(FILE* in, const Eruption& er, FILE* log, WindProfile& out,
                 WindDirections given) {
  fprintf(log, "ENTER[get_wind].\n");
  const int32_t steps = er.col_steps;
  out.levels = (WindLevel*)vulmar_alloc(block_bytes((long long)steps + 1, sizeof(WindLevel)));
  if (out.levels == nullptr) {
    fprintf(stderr, "Cannot malloc memory for wind rows %d:[%s]\n", 0, strerror(errno));
    return STATUS_FAILED;
  }

  int levels = 0;
  if (steps >= 0) {
    WindLevel* day = out.levels;
    day[0].wind_height = er.vent_elevation;
    double column_step = (er.plume_height - er.vent_elevation) / steps;
    double level_height = er.vent_elevation;
    for (int32_t k = 0; k <= steps; k++) {
      if (fill_level(in, day[k], level_height, given) != 0) return STATUS_FAILED;
      fprintf(log, "[%d] %f %f %f\n", k, day[k].wind_height, day[k].wind_speed,
              day[k].wind_direction);
      day[k].wind_direction = day[k].wind_direction * 0.017453292519943295;
      rewind(in);
      level_height = level_height + column_step;
    }
    levels = steps + 1;
  }
  out.count = levels;
  fprintf(log, "\tRead %d wind days with %d wind levels per day.\n", 1, levels);
  fprintf(log, "EXIT[get_wind].\n");
  return STATUS_OK;
}
