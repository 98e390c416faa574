// Fuzzes the wind reader over a column of 17 levels from a vent above sea level, so that every
// level's scan reads the file and the levels interpolate between its lines.
#include "driver/state.hpp"
#include "fuzz_file.hpp"
#include "input/readers.hpp"
#include "model/alloc.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  e = Eruption{};
  e.vent_elevation = 750;
  e.plume_height = 7500;
  COL_STEPS = 16;
  W = nullptr;
  FILE* in = fopen(fuzz_path, "r");
  if (in == nullptr) fuzz_fail("cannot open the input file");
  int status = get_wind(in);
  if (status != 0 && status != -1) fuzz_fail("status neither 0 nor -1");
  if (status == 0) {
    // Every level lies where the column puts it, whatever the file holds.
    double height = e.vent_elevation;
    double step = (e.plume_height - e.vent_elevation) / COL_STEPS;
    for (int k = 0; k <= COL_STEPS; k++, height = height + step)
      if (W[0][k].wind_height != height) fuzz_fail("a level is not at its height");
  }
  fclose(in);
  if (W != nullptr) vulmar_release(W[0]);
  vulmar_release(W);
  W = nullptr;
  fuzz_end();
  return 0;
}
