#include "hazard/run_list.hpp"

#include <cmath>
#include <cstdio>
#include <map>

RunSample run_of(const RunList& list, int64_t k, const WindLines** lines) {
  if (list.read != nullptr) {
    *lines = list.winds[(size_t)list.read_wind[(size_t)k]];
    return list.read[k];
  }
  int32_t step;
  RunSample s = draw_run(list.plan, k, &step);
  if (step < 0) {
    *lines = list.winds[0];
    return s;
  }
  const size_t i = (size_t)(step - list.plan.first_step);
  *lines = list.winds[i];
  s.wind_time = {true, list.wind_times[i]};
  return s;
}

bool fractions_vary(const RunList& list) {
  if (list.read == nullptr) return aggregate_fraction_searched(list.plan.box);
  for (int64_t k = 0; k < list.runs; k++)
    if (!std::isnan(list.read[k].aggregate_fraction)) return true;
  return false;
}

Status settle_run_winds(RunWinds& source, const RunWindTime& start, const RunWindTime& end,
                        RunList& list) {
  list.winds.clear();
  list.wind_times.clear();
  list.read_wind.clear();
  const WindLines* lines = nullptr;
  if (list.read != nullptr) {
    // One wind per distinct time (and one for the runs without), asked for once each.
    std::map<std::pair<bool, WindSeconds>, int32_t> known;
    list.read_wind.resize((size_t)list.runs);
    for (int64_t k = 0; k < list.runs; k++) {
      const RunWindTime& t = list.read[k].wind_time;
      auto key = std::make_pair(t.given, t.given ? t.seconds : 0);
      auto found = known.find(key);
      if (found == known.end()) {
        if (source.lines_at(t, &lines) != STATUS_OK) return STATUS_FAILED;
        found = known.emplace(key, (int32_t)list.winds.size()).first;
        list.winds.push_back(lines);
        list.wind_times.push_back(key.second);
      }
      list.read_wind[(size_t)k] = found->second;
    }
    return STATUS_OK;
  }
  const int32_t steps = source.step_count();
  if (steps == 0) {
    list.plan.first_step = 0;
    list.plan.last_step = -1;
    if (source.lines_at(RunWindTime{}, &lines) != STATUS_OK) return STATUS_FAILED;
    list.winds.push_back(lines);
    list.wind_times.push_back(0);
    return STATUS_OK;
  }
  int32_t first = 0, last = steps - 1;
  while (first < steps && start.given && source.step_time(first) < start.seconds) first++;
  while (last >= 0 && end.given && source.step_time(last) > end.seconds) last--;
  if (first > last) {
    fprintf(stderr, "Configuration refused: no step of the wind lies from WIND_START to WIND_END.\n");
    return STATUS_FAILED;
  }
  list.plan.first_step = first;
  list.plan.last_step = last;
  for (int32_t i = first; i <= last; i++) {
    RunWindTime t{true, source.step_time(i)};
    if (source.lines_at(t, &lines) != STATUS_OK) return STATUS_FAILED;
    list.winds.push_back(lines);
    list.wind_times.push_back(t.seconds);
  }
  return STATUS_OK;
}
