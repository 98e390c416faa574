/*
 * Tells a wind file's format from its first bytes, and turns reanalysis values at four nodes into
 * one wind profile at the vent. A requested time becomes one or two weighted steps in a
 * ReanalysisProfile; profile_between blends the nodes, then the steps, into lines sorted by
 * height. The text and the source description are drawn from that finished profile, so one of the
 * two profile functions has to succeed first. The step times must be ascending and not empty.
 */
#include "input/reanalysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "input/reanalysis_time.hpp"

WindFileKind wind_file_kind(FILE* in) {
  unsigned char b[8] = {};
  size_t n = fread(b, 1, sizeof b, in);
  rewind(in);
  if (n >= 4 && b[0] == 'C' && b[1] == 'D' && b[2] == 'F' && (b[3] == 1 || b[3] == 2 || b[3] == 5))
    return WIND_FILE_NETCDF;
  // NetCDF-4 files are stored as HDF5, so this signature counts as netCDF too.
  static const unsigned char HDF5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  if (n == 8 && memcmp(b, HDF5, 8) == 0) return WIND_FILE_NETCDF;
  if (n >= 4 && memcmp(b, "GRIB", 4) == 0) return WIND_FILE_GRIB;
  if (n >= 4 && memcmp(b, "PK\3\4", 4) == 0) return WIND_FILE_ZIP;
  return WIND_FILE_TEXT;
}

namespace {

// The four nodes' values at step s, level l, weighted.
double at_vent(const ReanalysisWind& w, const std::vector<double>& values, int32_t s, int32_t l) {
  // Values run by step, then level, then node: with 3 levels, step 1 level 2 starts at (1 * 3 + 2)
  // * 4 = 20.
  const double* v = &values[((size_t)s * (size_t)w.levels + (size_t)l) * 4];
  double sum = w.nodes[0].weight * v[0];
  for (int n = 1; n < 4; n++) sum = sum + w.nodes[n].weight * v[n];
  return sum;
}

Status profile_between(const ReanalysisWind& w, ReanalysisProfile& p) {
  // A gap in a step outside the profile does not matter; one in a step it uses stops it before
  // p.lines is touched.
  for (int32_t k = 0; k < p.step_count; k++)
    if (!w.missing[p.steps[k]].empty()) {
      char when[40];
      format_utc_time(w.step_seconds[p.steps[k]], when);
      return refuse_wind_file(w.path.c_str(), "at %s %s, which the profile needs", when,
                    w.missing[p.steps[k]].c_str());
    }
  p.lines.clear();
  for (int32_t l = 0; l < w.levels; l++) {
    double u = at_vent(w, w.u, p.steps[0], l);
    double v = at_vent(w, w.v, p.steps[0], l);
    double h = at_vent(w, w.height, p.steps[0], l);
    // Components are blended, not angles: equal winds towards 350 and 10 degrees, equally
    // weighted, give 0, where averaging the angles would give 180.
    if (p.step_count == 2) {
      u = p.step_weights[0] * u + p.step_weights[1] * at_vent(w, w.u, p.steps[1], l);
      v = p.step_weights[0] * v + p.step_weights[1] * at_vent(w, w.v, p.steps[1], l);
      h = p.step_weights[0] * h + p.step_weights[1] * at_vent(w, w.height, p.steps[1], l);
    }
    // With u first the angle runs clockwise from north: u = 1, v = 0 gives 90, and u = -1, v = 0
    // gives -90, which becomes 270.
    double direction = atan2(u, v) / RADIANS_PER_DEGREE;
    if (direction < 0.0) direction += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which is folded to 0.
    if (direction >= 360.0) direction -= 360.0;
    p.lines.push_back({h, hypot(u, v), direction});
  }
  // describe_wind_source relies on this rising order; lines of equal height stay in level order.
  std::stable_sort(p.lines.begin(), p.lines.end(),
                   [](const WindLine& a, const WindLine& b) { return a.height < b.height; });
  return STATUS_OK;
}

}  // namespace

Status reanalysis_profile_at_step(const ReanalysisWind& w, int32_t step, ReanalysisProfile& out) {
  out.seconds = w.step_seconds[step];
  out.steps[0] = out.steps[1] = step;
  out.step_weights[0] = 1.0;
  out.step_weights[1] = 0.0;
  out.step_count = 1;
  return profile_between(w, out);
}

Status reanalysis_profile_at_time(const ReanalysisWind& w, double seconds, ReanalysisProfile& out) {
  const std::vector<double>& t = w.step_seconds;
  // Written as a negation so that a NaN time is refused too.
  if (!(seconds >= t.front() && seconds <= t.back())) {
    char when[40], first[40], last[40];
    format_utc_time(seconds, when);
    format_utc_time(t.front(), first);
    format_utc_time(t.back(), last);
    return refuse_wind_file(w.path.c_str(), "WIND_TIME %s is outside the %s times, %s to %s", when,
                            w.files.empty() ? "file's" : "files'", first, last);
  }
  // The range check ensures such a step exists. Without an exact match, seconds is later than the
  // first step, so hi is at least 1 and hi - 1 is valid.
  size_t hi = (size_t)(std::lower_bound(t.begin(), t.end(), seconds) - t.begin());
  if (t[hi] == seconds) return reanalysis_profile_at_step(w, (int32_t)hi, out);
  out.seconds = seconds;
  out.steps[0] = (int32_t)hi - 1;
  out.steps[1] = (int32_t)hi;
  // The nearer step weighs more: with steps at 0 and 21600 s, 5400 s gives the later 0.25 and the
  // earlier 0.75.
  out.step_weights[1] = (seconds - t[hi - 1]) / (t[hi] - t[hi - 1]);
  out.step_weights[0] = (t[hi] - seconds) / (t[hi] - t[hi - 1]);
  out.step_count = 2;
  return profile_between(w, out);
}

std::string format_profile_text(const ReanalysisWind& w, const ReanalysisProfile& p) {
  std::string text;
  char line[256], when[40];
  // A long path is cut so that the line stays under 199 bytes and reads back as one.
  const size_t most = 140;
  std::string shown = w.path.size() <= most ? w.path : "..." + w.path.substr(w.path.size() - (most - 3));
  if (w.files.empty())
    snprintf(line, sizeof line, "# wind at the vent from the reanalysis file [%.140s]\n", shown.c_str());
  else
    snprintf(line, sizeof line, "# wind at the vent from the reanalysis files of the directory [%.140s]\n",
             shown.c_str());
  text += line;
  snprintf(line, sizeof line, "# read as %.150s\n", w.layout.c_str());
  text += line;
  for (const std::string& note : w.notes) {
    snprintf(line, sizeof line, "# %.190s\n", note.c_str());
    text += line;
  }
  format_utc_time(p.seconds, when);
  snprintf(line, sizeof line, "# time %s, vent longitude %.17g latitude %.17g\n", when, w.vent.longitude,
           w.vent.latitude);
  text += line;
  for (const ReanalysisNode& n : w.nodes) {
    snprintf(line, sizeof line, "# node longitude %.17g latitude %.17g weight %.17g\n", n.longitude,
             n.latitude, n.weight);
    text += line;
  }
  for (int32_t k = 0; k < p.step_count; k++) {
    format_utc_time(w.step_seconds[p.steps[k]], when);
    snprintf(line, sizeof line, "# step %s weight %.17g\n", when, p.step_weights[k]);
    text += line;
  }
  text += "# height (m above sea level), speed (m/s), direction the wind blows towards (degrees)\n";
  for (const WindLine& l : p.lines) {
    snprintf(line, sizeof line, "%.17g %.17g %.17g\n", l.height, l.speed, l.direction);
    text += line;
  }
  return text;
}

void describe_wind_source(const ReanalysisWind& w, const ReanalysisProfile& p, double vent_elevation,
                          double plume_height, WindSource& out) {
  out.reanalysis = true;
  out.kind = w.kind;
  out.file = w.path;
  out.files = w.files;
  out.layout = w.layout;
  format_utc_time(p.seconds, out.time);
  out.vent = w.vent;
  for (int n = 0; n < 4; n++)
    out.nodes[n] = {w.nodes[n].longitude, w.nodes[n].latitude, w.nodes[n].weight};
  out.step_count = p.step_count;
  for (int32_t k = 0; k < p.step_count; k++) {
    format_utc_time(w.step_seconds[p.steps[k]], out.steps[k].time);
    out.steps[k].weight = p.step_weights[k];
  }
  out.levels = (int32_t)p.lines.size();
  out.levels_below_vent = 0;
  out.levels_above_plume = 0;
  bool reached = false;  // a line at or above the plume height has been passed
  for (const WindLine& l : p.lines) {
    if (l.height < vent_elevation) out.levels_below_vent++;
    // Tested before reached is set, so the first level at or above the plume is not counted:
    // heights 5000, 9000 and 12000 with a plume at 6000 give 1.
    if (reached) out.levels_above_plume++;
    if (l.height >= plume_height) reached = true;
  }
}
