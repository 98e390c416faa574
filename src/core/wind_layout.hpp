// The rules that lay the wind levels of a column out from the lines of a wind file: every level
// scans the lines from the first, takes the first line at or above it and interpolates from the
// line before (a virtual line at sea level with no wind before the first). The file reader at
// start-up and the evaluation of a candidate's own plume height both use them, so that a level
// comes out the same whichever of the two lays it out.
#pragma once

#include <cstdint>

#include "core/records.hpp"
#include "core/status.hpp"

// One data line of a wind file: height (m above sea level), speed (m/s), direction (degrees).
struct WindLine {
  double height;
  double speed;
  double direction;
};

// The data lines of a wind file, in file order.
struct WindLines {
  WindLine* lines = nullptr;
  int32_t count = 0;
};

// Where a layout takes its lines from and what it tells about each level.
struct WindLineSource {
  // Goes back to the first line; called after every level, the last one included, so a source
  // is handed over at its first line and left there.
  virtual void restart() = 0;
  // The next data line into *line, *got true; at the end of the lines *got false. Returns
  // STATUS_FAILED, after the source has said so, on a line that cannot be read.
  virtual Status next(WindLine* line, bool* got) = 0;
  // Level k is complete, its direction still in degrees.
  virtual void level_done(int32_t k, const WindLevel& level) {
    (void)k;
    (void)level;
  }

 protected:
  ~WindLineSource() = default;
};

// Lines held in memory as a layout's source, handed out in order.
struct LinesInMemory : WindLineSource {
  explicit LinesInMemory(const WindLines& l) : lines(l) {}
  void restart() override { next_line = 0; }
  Status next(WindLine* line, bool* got) override;
  const WindLines& lines;
  int32_t next_line = 0;
};

// Lays the col_steps + 1 levels from `vent_elevation` (level 0) up to `plume_height` out into
// `levels`, which are overwritten whatever they held; directions end in radians. Returns
// STATUS_FAILED as soon as the source fails, the levels before that one complete.
Status lay_out_wind(WindLineSource& source, double vent_elevation, double plume_height,
                    int32_t col_steps, WindLevel* levels);

// The same from lines held in memory, which cannot fail.
void lay_out_wind_lines(const WindLines& lines, double vent_elevation, double plume_height,
                        int32_t col_steps, WindLevel* levels);
