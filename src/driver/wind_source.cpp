#include <cerrno>
#include <cstring>

#include "driver/stages.hpp"
#include "input/projection.hpp"
#include "input/reanalysis.hpp"
#include "input/reanalysis_in_child.hpp"
#include "core/wind_time.hpp"

namespace {

// The vent in degrees: as configured under LONLAT 1, else turned back from the metres of the
// PROJECTION named. Returns STATUS_FAILED, with the line written, when neither is given.
Status vent_in_degrees(const RunState& run, const char* path, LonLat* vent) {
  if (run.coordinates.projects_inputs == 1) {
    *vent = run.coordinates.vent_as_read;
    return STATUS_OK;
  }
  if (run.config.projection.text[0] != '\0') {
    const Eruption& er = run.config.eruption;
    return lonlat_of(run.config.projection.text, er.vent_easting, er.vent_northing, vent);
  }
  fprintf(stderr,
          "Wind file=[%s] is a reanalysis in longitude and latitude: the vent must be known in "
          "degrees, with LONLAT 1 or a PROJECTION naming the grid of VENT_EASTING and "
          "VENT_NORTHING. Exiting.\n",
          path);
  return STATUS_FAILED;
}

// Writes the profile's comment lines and one line per level on the log.
void log_wind_source(FILE* log, const std::string& text, const WindSource& s,
                     const ReanalysisProfile& p, double vent_elevation, double plume_height) {
  for (size_t at = 0; at < text.size() && text[at] == '#';) {
    size_t end = text.find('\n', at);
    fprintf(log, "WIND_SOURCE:%.*s\n", (int)(end - at - 1), text.c_str() + at + 1);
    at = end + 1;
  }
  fprintf(log, "WIND_SOURCE: %d levels, all kept as the profile's lines: %d below the vent, %d above "
          "the first at or above PLUME_HEIGHT, none dropped\n",
          s.levels, s.levels_below_vent, s.levels_above_plume);
  bool reached = false;
  for (const WindLine& l : p.lines) {
    const char* where = l.height < vent_elevation ? " (below the vent)"
                        : reached                 ? " (above PLUME_HEIGHT)"
                                                  : "";
    fprintf(log, "WIND_SOURCE: level %.17g %.17g %.17g%s\n", l.height, l.speed, l.direction, where);
    if (l.height >= plume_height) reached = true;
  }
}

}  // namespace

Status settle_wind_source(RunState& run, const char* path, const StartUpRules& rules) {
  switch (wind_file_kind(run.in_wind)) {
    case WIND_FILE_TEXT: return STATUS_OK;
    case WIND_FILE_GRIB:
      fprintf(stderr,
              "Wind file=[%s] is GRIB, not netCDF: download netCDF, or convert it with "
              "`grib_to_netcdf -o wind.nc FILE` (Debian's libeccodes-tools) or `cdo -f nc copy "
              "FILE wind.nc`. Exiting.\n",
              path);
      return STATUS_FAILED;
    case WIND_FILE_ZIP:
      fprintf(stderr,
              "Wind file=[%s] is a zip archive: unpack it (`unzip FILE`) and give the netCDF "
              "file inside; several files inside are merged into one with `cdo merge`. Exiting.\n",
              path);
      return STATUS_FAILED;
    case WIND_FILE_NETCDF: break;
  }
  const Configuration& config = run.config;
  if (config.wind_from == 1) {
    fprintf(stderr,
            "Configuration refused: WIND_FROM = 1, must be 0 with a netCDF wind: the direction "
            "comes from u and v.\n");
    return STATUS_FAILED;
  }
  WindSeconds when = 0;
  const bool timed = config.wind_time.text[0] != '\0';
  if (timed && (config.wind_time.length >= CONFIG_TEXT_CAPACITY ||
                !parse_wind_time(config.wind_time.text, &when))) {
    fprintf(stderr, "Configuration refused: WIND_TIME = %s, must be " WIND_TIME_FORM ".\n",
            config.wind_time.text);
    return STATUS_FAILED;
  }
  if (!timed && rules.wind_time_required) {
    fprintf(stderr,
            "Configuration refused: WIND_TIME is not given, must be the UTC time "
            "(YYYY-MM-DDTHH:MM) at which to take the wind of the netCDF file [%s].\n",
            path);
    return STATUS_FAILED;
  }
  LonLat vent;
  if (vent_in_degrees(run, path, &vent) != STATUS_OK) return STATUS_FAILED;
  // In a child process: a library that crashes or hangs on a corrupt file ends only that.
  ChildReading reading;
  reading.host = run.readers;
  if (read_reanalysis_in_child(path, vent, run.reanalysis, reading) != STATUS_OK) return STATUS_FAILED;

  // Without a time (a mode that draws its own) start-up lays out the profile of the first step
  // at or after WIND_START (the last step when none is), so that a step left out of the span
  // is never read.
  ReanalysisProfile profile;
  int32_t first = 0;
  WindSeconds start = 0;
  if (!timed && config.wind_start.length > 0 && parse_wind_time(config.wind_start.text, &start)) {
    const std::vector<double>& t = run.reanalysis.step_seconds;
    while ((size_t)first + 1 < t.size() && t[(size_t)first] < (double)start) first++;
  }
  Status got = timed ? reanalysis_profile_at_time(run.reanalysis, (double)when, profile)
                     : reanalysis_profile_at_step(run.reanalysis, first, profile);
  if (got != STATUS_OK) return STATUS_FAILED;

  const Eruption& er = config.eruption;
  run.wind_text = format_profile_text(run.reanalysis, profile);
  describe_wind_source(run.reanalysis, profile, er.vent_elevation, er.plume_height, run.wind_source);
  log_wind_source(run.log, run.wind_text, run.wind_source, profile, er.vent_elevation,
                  er.plume_height);
  // From here on the run reads the profile as it reads a text file that holds it.
  FILE* text = fmemopen(run.wind_text.data(), run.wind_text.size(), "r");
  if (text == nullptr) {
    fprintf(stderr, "Cannot hold the wind profile of [%s] in memory:[%s]. Exiting.\n", path,
            strerror(errno));
    return STATUS_FAILED;
  }
  fclose(run.in_wind);
  run.in_wind = text;
  return STATUS_OK;
}
