/*
 * Ties each run to its wind and month, for runs drawn from the plan or read from samples.
 * settle_run_winds must succeed before run_of, run_month or the counts built on them are used,
 * because it fills the winds, times and months that they index. Those three vectors grow together,
 * one entry per wind. Drawn runs index them by drawn step, read runs through read_wind.
 */
#include "hazard/run_list.hpp"

#include <cmath>
#include <cstdio>
#include <map>

#include "core/refusals.hpp"

namespace {

int8_t month_of(bool given, WindSeconds t) { return given ? (int8_t)wind_month(t) : 0; }

// Bit m - 1 stands for month m, so a set of 5 (binary 101) holds months 1 and 3.
bool in_months(MonthSet months, int32_t month) { return ((months >> (month - 1)) & 1u) != 0; }

// The drawn runs' winds: the steps from `first` to `last` that fall in `months` (0: every one).
Status settle_drawn_steps(RunWinds& source, int32_t first, int32_t last, MonthSet months,
                          RunList& list) {
  MonthSet seen = 0;
  for (int32_t i = first; i <= last; i++) {
    const RunWindTime t{true, source.step_time(i)};
    const int32_t month = wind_month(t.seconds);
    // Filtering comes before lines_at, so the source is asked only for the steps that are kept.
    if (months != 0 && !in_months(months, month)) continue;
    seen |= (MonthSet)(1u << (month - 1));
    const WindLines* lines = nullptr;
    if (source.lines_at(t, &lines) != STATUS_OK) return STATUS_FAILED;
    list.winds.push_back(lines);
    list.wind_times.push_back(t.seconds);
    list.wind_months.push_back((int8_t)month);
  }
  // Each month asked for must have contributed a step. An empty set asks for none, so this loop
  // then refuses nothing.
  for (int32_t m = 1; m <= MONTHS; m++) {
    if (!in_months(months, m) || in_months(seen, m)) continue;
    return refuse_configuration(
        "WIND_MONTHS = %s: no step of the wind from WIND_START to WIND_END lies in month %d",
        month_list_text(months).c_str(), m);
  }
  // The draw is among the kept steps, not the source's: if 4 of 10 steps are kept, runs draw 0 to
  // 3, which index `winds` directly.
  list.plan.wind_steps = (int32_t)list.winds.size();
  return STATUS_OK;
}

// The read runs' winds: one per distinct time (and one for the runs without), asked for once
// each.
Status settle_read_winds(RunWinds& source, RunList& list) {
  std::map<std::pair<bool, WindSeconds>, int32_t> known;
  list.read_wind.resize((size_t)list.runs);
  for (int64_t k = 0; k < list.runs; k++) {
    const RunWindTime& t = list.read[k].wind_time;
    // Runs without a time share one key whatever their seconds hold, and the flag keeps them apart
    // from a run given time 0.
    auto key = std::make_pair(t.given, t.given ? t.seconds : 0);
    auto found = known.find(key);
    if (found == known.end()) {
      const WindLines* lines = nullptr;
      if (source.lines_at(t, &lines) != STATUS_OK) return STATUS_FAILED;
      // The size before the push is the index the new wind is about to take.
      found = known.emplace(key, (int32_t)list.winds.size()).first;
      list.winds.push_back(lines);
      list.wind_times.push_back(key.second);
      list.wind_months.push_back(month_of(key.first, key.second));
    }
    list.read_wind[(size_t)k] = found->second;
  }
  return STATUS_OK;
}

}  // namespace

RunSample run_of(const RunList& list, int64_t k, const WindLines** lines) {
  if (list.read != nullptr) {
    *lines = list.winds[(size_t)list.read_wind[(size_t)k]];
    return list.read[k];
  }
  int32_t step;
  RunSample s = draw_run(list.plan, k, &step, &list.lists);
  if (step < 0) {
    *lines = list.winds[0];
    return s;
  }
  *lines = list.winds[(size_t)step];
  s.wind_time = {true, list.wind_times[(size_t)step]};
  return s;
}

int32_t run_month(const RunList& list, int64_t k) {
  if (list.read != nullptr) return list.wind_months[(size_t)list.read_wind[(size_t)k]];
  // Draws the step alone, without the parameters; it has its own draw id, so it agrees with the
  // step run_of takes.
  const int32_t step = drawn_wind_step(list.plan, k);
  return step < 0 ? 0 : list.wind_months[(size_t)step];
}

int64_t runs_outside_mass_box(const RunList& list) {
  const SearchBox& box = list.plan.box;
  int64_t outside = 0;
  for (int64_t k = 0; k < list.runs; k++) {
    const WindLines* lines;
    const double mass = run_of(list, k, &lines).eruption_mass;
    // The negated test also counts a NaN mass as outside.
    if (!(mass >= box.min_eruption_mass && mass <= box.max_eruption_mass)) outside++;
  }
  return outside;
}

void month_run_counts(const RunList& list, int64_t runs[MONTHS]) {
  for (int m = 0; m < MONTHS; m++) runs[m] = 0;
  for (int64_t k = 0; k < list.runs; k++) {
    const int32_t month = run_month(list, k);
    if (month > 0) runs[month - 1]++;
  }
}

void month_point_loads(const RunList& list, int32_t month, const double* point_loads,
                       int32_t points, std::vector<double>& out) {
  std::vector<int64_t> runs;
  for (int64_t k = 0; k < list.runs; k++)
    if (run_month(list, k) == month) runs.push_back(k);
  // Each site's row shrinks to the month's runs. With 5 runs of which 1 and 4 match, site 1 fills
  // out[2] and out[3] from point_loads[6] and point_loads[9].
  out.resize((size_t)points * runs.size());
  for (size_t i = 0; i < (size_t)points; i++)
    for (size_t j = 0; j < runs.size(); j++)
      out[i * runs.size() + j] = point_loads[i * (size_t)list.runs + (size_t)runs[j]];
}

bool fractions_vary(const RunList& list) {
  if (list.read == nullptr) return aggregate_fraction_searched(list.plan.box);
  // A NaN fraction means that the run keeps the configured one.
  for (int64_t k = 0; k < list.runs; k++)
    if (!std::isnan(list.read[k].aggregate_fraction)) return true;
  return false;
}

Status settle_run_winds(RunWinds& source, const RunWindTime& start, const RunWindTime& end,
                        RunList& list, MonthSet months) {
  // Emptied first, so that settling the same list again does not append to its earlier winds.
  list.winds.clear();
  list.wind_times.clear();
  list.wind_months.clear();
  list.read_wind.clear();
  if (list.read != nullptr) return settle_read_winds(source, list);
  const int32_t steps = source.step_count();
  if (steps == 0) {
    // A count of 0 makes drawn_wind_step return -1, which sends each drawn run to winds[0].
    list.plan.wind_steps = 0;
    const WindLines* lines = nullptr;
    if (source.lines_at(RunWindTime{}, &lines) != STATUS_OK) return STATUS_FAILED;
    list.winds.push_back(lines);
    list.wind_times.push_back(0);
    list.wind_months.push_back(0);
    return STATUS_OK;
  }
  // Both ends close in by scanning, which relies on step times in ascending order. If no step
  // qualifies, the two cross.
  int32_t first = 0, last = steps - 1;
  while (first < steps && start.given && source.step_time(first) < start.seconds) first++;
  while (last >= 0 && end.given && source.step_time(last) > end.seconds) last--;
  if (first > last)
    return refuse_configuration("no step of the wind lies from WIND_START to WIND_END");
  return settle_drawn_steps(source, first, last, months, list);
}
