// The winds of hazard runs from a reanalysis file read once at the vent: at each of its steps,
// or at any time between its first and last, the profile at the vent as the lines that a text
// wind file holding it reads back. They are made by the functions the one-time path of WIND_TIME
// uses (the profile, then profile_wind_lines), so a run's lines have the bytes that a run of its
// own at that WIND_TIME lays its levels out from.
//
// lines_at() makes the lines of a time the first time it is asked for it and keeps them for
// the life of the source; it is not safe from several threads at once. The hazard asks for
// every run's lines on one thread before any run (settle_run_winds), and the runs read only
// the lines they were given.
#pragma once

#include <cstdint>
#include <map>

#include "core/run_winds.hpp"
#include "input/reanalysis.hpp"

struct ReanalysisRunWinds final : RunWinds {
  explicit ReanalysisRunWinds(const ReanalysisWind& read) : wind(read) {}
  int32_t step_count() const override { return reanalysis_step_count(wind); }
  // The step's time in whole seconds (rounded down): the time samples.csv writes for it.
  WindSeconds step_time(int32_t i) const override;
  // A time given: at the step whose step_time() it is, that step's profile; else the profile
  // interpolated in time as WIND_TIME's is. A time not given is refused (a reanalysis has no
  // one wind). Returns STATUS_FAILED, with one line written, for a time outside the file's
  // steps or a missing value that the profile needs.
  Status lines_at(const RunWindTime& time, const WindLines** out) override;

  const ReanalysisWind& wind;
  std::map<WindSeconds, WindLines> made;  // by time; the nodes of a map stay where they are
};
