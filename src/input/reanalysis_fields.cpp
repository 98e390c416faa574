/*
 * Turns a loose list of fields, each one quantity at one level and time, into the dense step,
 * level and node arrays of ReanalysisWind. The nodes and weights that place_vent computes travel
 * with the fields, and assemble_wind uses them to tell which gaps matter. Assembly runs in a fixed
 * order: duplicates are refused, the shared times are found, then the levels complete at those
 * times, and only then is the output sized and filled. The level test counts fields, so it depends
 * on the duplicate check before it. Times and levels are matched by exact equality of doubles.
 */
#include "input/reanalysis_fields.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "input/reanalysis_grid.hpp"
#include "input/reanalysis_time.hpp"

namespace {

// The longest note line: with "# " and its line end, a comment line under 199 bytes.
constexpr size_t NOTE_WIDTH = 180;

// The quantities named in `present` (a bit per quantity), as "gh, u and v" or "u and v".
std::string named_quantities(const VentFields& f, unsigned present) {
  std::vector<std::string> names;
  // Bit q stands for quantity q, so a mask of 5 (bits 0 and 2) names the height and v.
  for (int q = 0; q < WIND_QUANTITIES; q++)
    if (present & (1u << q)) names.push_back(f.names[q]);
  std::string text;
  for (size_t k = 0; k < names.size(); k++)
    text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
  return text;
}

// Notes listing `items` after `head`, as many lines as they need.
void add_listed(std::vector<std::string>& notes, const std::string& head, const std::vector<std::string>& items,
                const std::string& tail) {
  std::string line = head;
  for (size_t k = 0; k < items.size(); k++) {
    // The comma or the tail is joined to the item first, so that it counts towards the width.
    std::string item = items[k] + (k + 1 < items.size() ? "," : tail);
    // The 1 is the joining space: a line of 170 characters and an item of 10 make 181, over 180,
    // so the item starts a new line. The test against head keeps the first item beside the heading
    // even when the two are too long together.
    if (line.size() + 1 + item.size() > NOTE_WIDTH && line != head) {
      notes.push_back(line);
      line = "  ...";
    }
    line += " " + item;
  }
  notes.push_back(line);
}

// Refuses a quantity given twice at one level and time.
Status check_once(const VentFields& f) {
  // Sorting indices instead of the fields brings equal keys next to each other and leaves the
  // caller's list untouched. The sort is stable, so the refusal names the two sources in the order
  // their fields were added.
  std::vector<size_t> order(f.fields.size());
  for (size_t k = 0; k < order.size(); k++) order[k] = k;
  auto key = [&](size_t k) {
    const VentField& x = f.fields[k];
    return std::make_tuple(x.quantity, x.seconds, x.pressure);
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  for (size_t k = 1; k < order.size(); k++) {
    if (key(order[k]) != key(order[k - 1])) continue;
    const VentField& a = f.fields[order[k - 1]];
    const VentField& b = f.fields[order[k]];
    char when[40];
    format_utc_time(a.seconds, when);
    return refuse_wind_file(f.path.c_str(), "%s at %s at %s is given twice, by %s and by %s",
                            f.names[a.quantity].c_str(), level_words(f, a.pressure).c_str(), when,
                            f.sources[a.source].c_str(), f.sources[b.source].c_str());
  }
  return STATUS_OK;
}

// The times at which every quantity is given, ascending; the others noted, by the quantities
// that give them.
std::vector<double> common_times(const VentFields& f, std::vector<std::string>& notes) {
  std::map<double, unsigned> present;
  for (const VentField& x : f.fields) present[x.seconds] |= 1u << x.quantity;
  // With three quantities this is binary 111, or 7. A time with only the height and u has 3 and is
  // left out.
  const unsigned all = (1u << WIND_QUANTITIES) - 1;
  std::vector<double> kept;
  std::map<unsigned, std::vector<double>> left;
  for (const auto& [seconds, which] : present) {
    if (which == all) kept.push_back(seconds);
    else left[which].push_back(seconds);
  }
  // Times are grouped by their mask, so each combination gets one note. They were added in the
  // map's ascending order, which makes front and back the earliest and the latest.
  for (const auto& [which, times] : left) {
    char first[40], last[40], line[320];
    format_utc_time(times.front(), first);
    format_utc_time(times.back(), last);
    if (times.size() == 1)
      snprintf(line, sizeof line, "left out: the time %s, given for %s alone", first,
               named_quantities(f, which).c_str());
    else
      snprintf(line, sizeof line, "left out: %zu times given for %s alone, %s to %s", times.size(),
               named_quantities(f, which).c_str(), first, last);
    notes.push_back(line);
  }
  return kept;
}

// The pressures given for every quantity at every time of `times`, from the highest pressure
// down; the others noted.
std::vector<double> common_levels(const VentFields& f, const std::vector<double>& times,
                                  std::vector<std::string>& notes) {
  std::map<double, size_t, std::greater<double>> count;
  for (const VentField& x : f.fields)
    if (std::binary_search(times.begin(), times.end(), x.seconds)) count[x.pressure]++;
  std::vector<double> kept;
  std::vector<std::string> left;
  for (const auto& [pressure, n] : count) {
    // A level is complete when its count is times x 3: with 4 times kept, 12 fields. This holds
    // only because check_once has refused duplicates; otherwise a second u could stand in for an
    // absent v.
    if (n == times.size() * WIND_QUANTITIES) kept.push_back(pressure);
    else left.push_back(level_words(f, pressure));
  }
  if (!left.empty())
    add_listed(notes, "left out: the levels", left,
               ", not given for each of " + named_quantities(f, (1u << WIND_QUANTITIES) - 1) +
                   " at every time kept");
  return kept;
}

}  // namespace

std::string pressure_words(double pascals) {
  char text[64];
  snprintf(text, sizeof text, "%g hPa", pascals / 100.0);
  return text;
}

std::string level_words(const VentFields& fields, double level) {
  if (fields.level_name.empty()) return pressure_words(level);
  char text[64];
  snprintf(text, sizeof text, " %g", level);
  return fields.level_name + text;
}

Status place_vent(const char* path, const std::vector<double>& lats, const std::vector<double>& lons,
                  const LonLat& vent, ReanalysisNode (&nodes)[4]) {
  size_t j0, j1, i0, i1;
  double fy, fx, south, north, west, east;
  if (!bracket_latitude(lats, vent.latitude, &j0, &j1, &fy, &south, &north))
    return refuse_wind_file(path, "the vent's latitude %.6f is outside the grid's, %.6f to %.6f",
                            vent.latitude, south, north);
  if (!bracket_longitude(lons, vent.longitude, &i0, &i1, &fx, &west, &east))
    return refuse_wind_file(path, "the vent's longitude %.6f is outside the grid's, %.6f to %.6f",
                            vent.longitude, west, east);
  const size_t node_lon[4] = {i0, i1, i0, i1}, node_lat[4] = {j0, j0, j1, j1};
  // The weights sum to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375, 0.125. With fx = 0 the
  // two eastern nodes weigh 0, and a value missing there does not count as a gap.
  const double node_weight[4] = {(1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy};
  for (int n = 0; n < 4; n++)
    nodes[n] = {(int32_t)node_lon[n], (int32_t)node_lat[n], lons[node_lon[n]], lats[node_lat[n]],
                node_weight[n]};
  return STATUS_OK;
}

Status assemble_wind(const VentFields& f, double most_values, ReanalysisWind& out) {
  const char* path = f.path.c_str();
  if (check_once(f) != STATUS_OK) return STATUS_FAILED;
  std::vector<std::string> notes;
  const std::vector<double> times = common_times(f, notes);
  const std::string all = named_quantities(f, (1u << WIND_QUANTITIES) - 1);
  if (times.empty()) return refuse_wind_file(path, "no time at which %s are all given", all.c_str());
  const std::vector<double> levels = common_levels(f, times, notes);
  if (levels.size() < 2)
    return refuse_wind_file(path, "%zu pressure level given for each of %s at every time they share, a "
                            "profile needs at least 2", levels.size(), all.c_str());
  // Multiplied as doubles, so the product cannot wrap around before it is compared.
  if ((double)times.size() * (double)levels.size() > most_values)
    return refuse_wind_file(path, "%zu times x %zu levels, more than %.0f values a node", times.size(),
                            levels.size(), most_values);

  // Every refusal comes before this point, so a failed call leaves out as it was.
  out = ReanalysisWind();
  out.path = f.path;
  out.vent = f.vent;
  for (int n = 0; n < 4; n++) out.nodes[n] = f.nodes[n];
  out.levels = (int32_t)levels.size();
  out.step_seconds = times;
  out.notes = notes;
  const size_t nl = levels.size(), size = times.size() * nl * 4;
  out.u.assign(size, 0.0);
  out.v.assign(size, 0.0);
  out.height.assign(size, 0.0);
  // Indexed by quantity, so the order must follow WindQuantity: height, eastward, northward.
  std::vector<double>* const kept[WIND_QUANTITIES] = {&out.height, &out.u, &out.v};
  // Where each quantity is missing at a node that counts: the first such field by level.
  std::vector<const VentField*> gap[WIND_QUANTITIES];
  for (auto& g : gap) g.assign(times.size() * nl, nullptr);
  for (const VentField& x : f.fields) {
    auto t = std::lower_bound(times.begin(), times.end(), x.seconds);
    // The levels run downwards, so the search needs the same greater-than order they were sorted
    // by.
    auto l = std::lower_bound(levels.begin(), levels.end(), x.pressure, std::greater<double>());
    // lower_bound gives the nearest position even without a match; the equality tests drop fields
    // of times or levels left out.
    if (t == times.end() || *t != x.seconds || l == levels.end() || *l != x.pressure) continue;
    // With 3 levels, time 2 and level 1 give slot 7, whose four nodes fill indices 28 to 31.
    const size_t at = (size_t)(t - times.begin()) * nl + (size_t)(l - levels.begin());
    // A missing value is stored as 0.0, which cannot be told from a real zero; out.missing is what
    // marks the step. A gap at a node of zero weight is not recorded, as it adds nothing to the
    // interpolation.
    for (int n = 0; n < 4; n++) {
      (*kept[x.quantity])[at * 4 + n] = x.missing[n] ? 0.0 : x.value[n];
      if (x.missing[n] && f.nodes[n].weight != 0.0 && gap[x.quantity][at] == nullptr)
        gap[x.quantity][at] = &x;
    }
  }
  out.missing.assign(times.size(), "");
  // Each step keeps one message, for its first gap: height before u before v, and within a
  // quantity from the highest level value down.
  for (size_t k = 0; k < times.size(); k++)
    for (int q = 0; q < WIND_QUANTITIES && out.missing[k].empty(); q++)
      for (size_t l = 0; l < nl && out.missing[k].empty(); l++) {
        const VentField* x = gap[q][k * nl + l];
        if (x == nullptr) continue;
        // This ends without a bound on n because a field enters gap only when it has such a node.
        int n = 0;
        while (!(x->missing[n] && f.nodes[n].weight != 0.0)) n++;
        char what[320];
        snprintf(what, sizeof what, "%s is missing at %s, longitude %g, latitude %g", f.names[q].c_str(),
                 level_words(f, levels[l]).c_str(), f.nodes[n].longitude, f.nodes[n].latitude);
        out.missing[k] = what;
      }
  return STATUS_OK;
}
