// Fuzzes the wind reader over a column of 17 levels from a vent above sea level, so that every
// level's scan reads the file and the levels interpolate between its lines; then the reader of
// every line, and the layout from the lines it read.
#include <cstring>

#include "core/alloc.hpp"
#include "core/records.hpp"
#include "fuzz_file.hpp"
#include "input/wind.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  Eruption er;
  er.vent_elevation = 750;
  er.plume_height = 7500;
  er.col_steps = 16;
  WindProfile wind;
  FILE* in = fopen(fuzz_path, "r");
  if (in == nullptr) fuzz_fail("cannot open the input file");
  Status status = read_wind(in, er, fuzz_log, wind);
  if (status != STATUS_OK && status != STATUS_FAILED)
    fuzz_fail("status neither STATUS_OK nor STATUS_FAILED");
  if (status == STATUS_OK) {
    if (wind.levels == nullptr || wind.count != er.col_steps + 1)
      fuzz_fail("success without col_steps + 1 levels");
    // Every level lies where the column puts it, whatever the file holds.
    double height = er.vent_elevation;
    double step = (er.plume_height - er.vent_elevation) / er.col_steps;
    for (int k = 0; k <= er.col_steps; k++, height = height + step)
      if (wind.levels[k].wind_height != height) fuzz_fail("a level is not at its height");
  }
  // Every data line read into memory, as under WIND_FOLLOWS_PLUME 1: when they all read, the
  // levels read the file gave must come out of them bit for bit, and a layout to any other
  // height stays inside its levels.
  WindLines lines;
  Status lines_status = read_wind_lines(in, lines);
  if (lines_status == STATUS_OK) {
    if (status != STATUS_OK) fuzz_fail("every line reads, yet the levels failed");
    WindLevel levels[17];
    lay_out_wind_lines(lines, er.vent_elevation, er.plume_height, er.col_steps, levels);
    if (memcmp(levels, wind.levels, sizeof levels) != 0)
      fuzz_fail("the levels from memory differ from the levels read");
    lay_out_wind_lines(lines, er.vent_elevation, 31000.0, er.col_steps, levels);
  }
  fclose(in);
  // A failed read may leave its block in the profile; the caller releases it either way.
  vulmar_release(wind.levels);
  vulmar_release(lines.lines);
  fuzz_end();
  return 0;
}
