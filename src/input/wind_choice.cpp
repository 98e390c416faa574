#include "input/wind_choice.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "core/wind_time.hpp"
#include "input/line.hpp"
#include "input/projection.hpp"
#include "input/reanalysis_directory.hpp"
#include "input/reanalysis_in_child.hpp"

namespace {

// The vent in degrees: as configured under LONLAT 1, else turned back from the metres of the
// PROJECTION named. Returns STATUS_FAILED, with the line written, when neither is given.
Status vent_in_degrees(const Configuration& config, const CoordinateSystem& coordinates,
                       const char* path, LonLat* vent) {
  if (coordinates.projects_inputs == 1) {
    *vent = coordinates.vent_as_read;
    return STATUS_OK;
  }
  if (config.projection.text[0] != '\0') {
    const Eruption& er = config.eruption;
    return lonlat_of(config.projection.text, er.vent_easting, er.vent_northing, vent);
  }
  return refuse_wind(path,
                     "is a reanalysis in longitude and latitude: the vent must be known in "
                     "degrees, with LONLAT 1 or a PROJECTION naming the grid of VENT_EASTING and "
                     "VENT_NORTHING");
}

// Writes the comment lines of the profile's text form and one line per level on the log.
void log_wind_source(FILE* log, const WindChoice& w, double vent_elevation, double plume_height) {
  const std::string text = format_profile_text(w.reanalysis, w.profile);
  for (size_t at = 0; at < text.size() && text[at] == '#';) {
    size_t end = text.find('\n', at);
    fprintf(log, "WIND_SOURCE:%.*s\n", (int)(end - at - 1), text.c_str() + at + 1);
    at = end + 1;
  }
  const WindSource& s = w.source;
  fprintf(log, "WIND_SOURCE: %d levels, all kept as the profile's lines: %d below the vent, %d above "
          "the first at or above PLUME_HEIGHT, none dropped\n",
          s.levels, s.levels_below_vent, s.levels_above_plume);
  bool reached = false;
  for (const WindLine& l : w.profile.lines) {
    const char* where = l.height < vent_elevation ? " (below the vent)"
                        : reached                 ? " (above PLUME_HEIGHT)"
                                                  : "";
    fprintf(log, "WIND_SOURCE: level %.17g %.17g %.17g%s\n", l.height, l.speed, l.direction, where);
    if (l.height >= plume_height) reached = true;
  }
}

// What a wind in time is called in the lines that refuse its configuration.
struct WindWords {
  const char* wind;  // "a netCDF wind"
  const char* file;  // "the netCDF file"
};

WindWords words_of(bool directory, WindFileKind kind) {
  if (directory) return {"a reanalysis wind", "the reanalysis files of the directory"};
  if (kind == WIND_FILE_GRIB) return {"a GRIB wind", "the GRIB file"};
  return {"a netCDF wind", "the netCDF file"};
}

// WIND_TIME into *when (*timed: whether it is given). Returns STATUS_FAILED after one line when
// it is not a time, or not given while `required`.
Status wind_time_of(const Configuration& config, const char* path, const WindWords& words, bool required,
                    bool* timed, WindSeconds* when) {
  const ConfigTime& wind_time = config.wind_time;
  *when = wind_time.at;
  *timed = wind_time.text.length > 0;
  if (*timed && !wind_time.is_time)
    return refuse_configuration("WIND_TIME = %s, must be " WIND_TIME_FORM, wind_time.text.text);
  if (!*timed && required)
    return refuse_configuration("WIND_TIME is not given, must be the UTC time "
                                "(YYYY-MM-DDTHH:MM) at which to take the wind of %s [%s]",
                                words.file, path);
  return STATUS_OK;
}

// The profile at WIND_TIME or, without one (a mode that draws its own times), at the first step
// at or after WIND_START (the last step when none is), so that a step left out of the span is
// never read. Returns STATUS_FAILED, with the line written, when a value it needs is missing.
Status profile_at_run_time(const Configuration& config, bool timed, WindSeconds when,
                           WindChoice& out) {
  if (timed) return reanalysis_profile_at_time(out.reanalysis, (double)when, out.profile);
  int32_t first = 0;
  if (config.wind_start.is_time) {
    const std::vector<double>& t = out.reanalysis.step_seconds;
    while ((size_t)first + 1 < t.size() && t[(size_t)first] < (double)config.wind_start.at)
      first++;
  }
  return reanalysis_profile_at_step(out.reanalysis, first, out.profile);
}

}  // namespace

Status profile_wind_lines(const ReanalysisProfile& profile, WindLines& out) {
  out.lines = (WindLine*)vulmar_alloc(profile.lines.size() * sizeof(WindLine));
  if (out.lines == nullptr) return refuse_allocation(stderr, "wind lines");
  // "%.17g" gives every number back; a NaN prints as "nan" or "-nan", read back without its
  // payload.
  auto as_read_back = [](double v) {
    return std::isnan(v) ? std::copysign(std::numeric_limits<double>::quiet_NaN(), v) : v;
  };
  for (size_t k = 0; k < profile.lines.size(); k++) {
    const WindLine& l = profile.lines[k];
    out.lines[k] = {as_read_back(l.height), as_read_back(l.speed), as_read_back(l.direction)};
  }
  out.count = (int32_t)profile.lines.size();
  return STATUS_OK;
}

Status open_wind(const char* path, FILE** in) {
  *in = nullptr;
  if (is_wind_directory(path)) return STATUS_OK;
  *in = open_input(path);
  if (*in != nullptr) return STATUS_OK;
  return refuse_file("open", "wind", path, errno);
}

Status choose_wind(FILE* in, const char* path, const Configuration& config,
                   const CoordinateSystem& coordinates, FILE* log, bool time_required,
                   ReaderHost* readers, WindChoice& out) {
  const bool directory = in == nullptr;
  const WindFileKind kind = directory ? WIND_FILE_NETCDF : wind_file_kind(in);
  if (kind == WIND_FILE_TEXT) return STATUS_OK;
  if (kind == WIND_FILE_ZIP)
    return refuse_wind(path,
                       "is a zip archive: unpack it (`unzip FILE -d DIR`) and give the netCDF or "
                       "GRIB file inside, or the directory DIR itself when it holds several");
  const WindWords words = words_of(directory, kind);
  if (config.wind_from)
    return refuse_configuration(
        "WIND_FROM = 1, must be 0 with %s: the direction comes from u and v", words.wind);
  bool timed;
  WindSeconds when;
  if (wind_time_of(config, path, words, time_required, &timed, &when) != STATUS_OK) return STATUS_FAILED;
  LonLat vent;
  if (vent_in_degrees(config, coordinates, path, &vent) != STATUS_OK) return STATUS_FAILED;
  // In a child process: a library that crashes or hangs on a corrupt file ends only that.
  ChildReading reading;
  reading.host = readers;
  if (read_reanalysis_in_child(path, vent, out.reanalysis, reading) != STATUS_OK) return STATUS_FAILED;
  if (profile_at_run_time(config, timed, when, out) != STATUS_OK) return STATUS_FAILED;
  if (profile_wind_lines(out.profile, out.lines) != STATUS_OK) return STATUS_FAILED;

  const Eruption& er = config.eruption;
  describe_wind_source(out.reanalysis, out.profile, er.vent_elevation, er.plume_height, out.source);
  log_wind_source(log, out, er.vent_elevation, er.plume_height);
  return STATUS_OK;
}

Status read_chosen_wind(FILE* in, const WindChoice& wind, const Eruption& er, FILE* log,
                        WindDirections given, WindProfile& out) {
  if (wind.source.reanalysis) return read_wind_from_lines(wind.lines, er, log, out);
  return read_wind(in, er, log, out, given);
}

Status chosen_wind_lines(FILE* in, const WindChoice& wind, WindDirections given, WindLines& out) {
  if (!wind.source.reanalysis) return read_wind_lines(in, out, given);
  out = wind.lines;
  return STATUS_OK;
}
