// Where the wind of each hazard run comes from. A text wind file gives every run the same lines;
// a wind that varies in time (a reanalysis) gives the profile at the vent at a run's time, as
// the data lines a text wind file would hold. Every run lays its levels out from these lines to
// its own plume height.
#pragma once

#include <cstdint>

#include "core/status.hpp"
#include "core/wind_layout.hpp"

// A run's wind time: none for a wind without time.
struct RunWindTime {
  bool given = false;
  WindSeconds seconds = 0;
};

struct RunWinds {
  // The steps in time that a drawn run may take: 0 for a wind without time.
  virtual int32_t step_count() const = 0;
  // The time of step i, from 0 to step_count() - 1, in increasing order.
  virtual WindSeconds step_time(int32_t i) const = 0;
  // The wind lines at `time` (a time not given: the one wind) into *out, which stay valid as
  // long as the source lives. A time between two steps is interpolated as the source's
  // WIND_TIME is. Returns STATUS_FAILED, with the message written, when it cannot give them.
  // A source may make lines on first asking: ask from one thread at a time, before the runs.
  virtual Status lines_at(const RunWindTime& time, const WindLines** out) = 0;

 protected:
  ~RunWinds() = default;
};

// A text wind file: the same lines for every run, whatever its time.
struct TextFileWinds final : RunWinds {
  explicit TextFileWinds(const WindLines& file_lines) : lines(file_lines) {}
  int32_t step_count() const override { return 0; }
  WindSeconds step_time(int32_t) const override { return 0; }
  Status lines_at(const RunWindTime&, const WindLines** out) override {
    *out = &lines;
    return STATUS_OK;
  }
  const WindLines& lines;
};
