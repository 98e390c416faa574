/*
 * Supplies a run's wind lines by time from one reanalysis held in memory. A request is answered
 * from `made` when its time was asked for before; otherwise a profile is built, turned into lines
 * and stored there.
 */
#include "input/reanalysis_winds.hpp"

#include <algorithm>
#include <cmath>

#include "core/expects.hpp"
#include "input/wind_choice.hpp"

WindSeconds ReanalysisRunWinds::step_time(int32_t i) const {
  VULMAR_EXPECTS(i >= 0 && i < step_count(), "a step of the wind");
  return (WindSeconds)floor(wind.step_seconds[(size_t)i]);
}

Status ReanalysisRunWinds::lines_at(const RunWindTime& time, const WindLines** out) {
  if (!time.given)
    return refuse_wind(wind.path.c_str(), "is a reanalysis: a run needs a wind time");
  auto found = made.find(time.seconds);
  if (found != made.end()) {
    *out = &found->second;
    return STATUS_OK;
  }
  // At a step, that step's own profile (its time may hold a fraction of a second).
  const std::vector<double>& t = wind.step_seconds;
  const double seconds = (double)time.seconds;
  // The first step not before the time: a step at 10.5 s has step_time 10, so a request for 10
  // finds it and takes its profile unblended.
  size_t at = (size_t)(std::lower_bound(t.begin(), t.end(), seconds) - t.begin());
  ReanalysisProfile profile;
  Status got = at < t.size() && step_time((int32_t)at) == time.seconds
                   ? reanalysis_profile_at_step(wind, (int32_t)at, profile)
                   : reanalysis_profile_at_time(wind, seconds, profile);
  if (got != STATUS_OK) return STATUS_FAILED;
  // The profile's lines as the one-time path takes them.
  WindLines lines;
  // Reached only on success, so a failed time leaves no entry behind.
  if (profile_wind_lines(profile, lines) != STATUS_OK) return STATUS_FAILED;
  *out = &made.emplace(time.seconds, lines).first->second;
  return STATUS_OK;
}
