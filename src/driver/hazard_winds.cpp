/*
 * Settles which wind time each run takes and reports the span those times cover. sample_wind_times
 * gives the reader of a samples file the limits its times are held to, before the run list exists;
 * settle_hazard_winds then works on the finished list, and its span feeds the log and the summary.
 * With a text wind there are no times, and both leave their time fields at their defaults.
 */
#include "driver/hazard_winds.hpp"

#include <cmath>
#include <set>

#include "core/wind_time.hpp"

namespace {

// A configured wind time (already checked), or none.
RunWindTime configured_time(const ConfigTime& time) {
  RunWindTime t;
  t.given = time.is_time;
  if (t.given) t.seconds = time.at;
  return t;
}

}  // namespace

SampleWindTimes sample_wind_times(const RunState& run, const char* wind_path) {
  SampleWindTimes times;
  times.wind_path = wind_path;
  times.in_time = run.wind_choice.source.reanalysis;
  if (times.in_time) {
    const std::vector<double>& t = run.wind_choice.reanalysis.step_seconds;
    // Rounded inwards, so the whole seconds kept lie within the steps: steps from 10.4 to 99.7
    // give 11 to 99. There must be at least one step.
    times.first = (WindSeconds)ceil(t.front());
    times.last = (WindSeconds)floor(t.back());
    times.otherwise = configured_time(run.config.wind_time);
  }
  return times;
}

Status settle_hazard_winds(const RunState& run, HazardWinds& winds, RunList& list,
                           HazardWindSpan& span) {
  const Configuration& config = run.config;
  // This has to come first: the times read from `list` below are there once it has succeeded.
  if (settle_run_winds(winds.source(), configured_time(config.wind_start),
                       configured_time(config.wind_end), list, config.wind_months.months) !=
      STATUS_OK)
    return STATUS_FAILED;
  span = HazardWindSpan();
  span.in_time = winds.in_time;
  if (!span.in_time) return STATUS_OK;
  span.drawn = list.read == nullptr;
  WindSeconds first, last;
  if (span.drawn) {
    // Taking the ends as first and last relies on drawn times being in ascending order.
    first = list.wind_times.front();
    last = list.wind_times.back();
    span.steps = list.plan.wind_steps;
  } else {
    // Samples may come in any order and repeat a time, so the set sorts and merges them: 30, 10,
    // 30 gives 10 to 30 with 2 steps.
    std::set<WindSeconds> times(list.wind_times.begin(), list.wind_times.end());
    first = *times.begin();
    last = *times.rbegin();
    span.steps = (int32_t)times.size();
  }
  wind_time_text(first, span.from, sizeof span.from);
  wind_time_text(last, span.to, sizeof span.to);
  fprintf(run.log, "HAZARD_WIND: the runs' winds from the reanalysis %s [%s] at the vent\n",
          run.wind_choice.source.files.empty() ? "file" : "files of the directory",
          run.wind_choice.source.file.c_str());
  if (span.drawn)
    fprintf(run.log, "HAZARD_WIND: each run at a step drawn uniformly among the %d from %s to %s%s%s\n",
            span.steps, span.from, span.to, config.wind_months.months != 0 ? " in months " : "",
            month_list_text(config.wind_months.months).c_str());
  else
    fprintf(run.log, "HAZARD_WIND: each run at its samples' wind_time: %d times from %s to %s\n",
            span.steps, span.from, span.to);
  fprintf(run.log, "HAZARD_WIND: every run lays its wind out from its own plume height\n");
  return STATUS_OK;
}
