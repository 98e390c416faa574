// Fuzzes the points reader with as many grain-size classes as a point holds, so that clearing
// the per-class masses of the last point reaches the end of the array.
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
  PART_STEPS = MAX_PART_STEPS;
  num_pts = 0;
  pt = nullptr;
  FILE* in = fopen(fuzz_path, "r");
  if (in == nullptr) fuzz_fail("cannot open the input file");
  int status = get_points(in, fuzz_path);
  if (status != 0 && status != -1) fuzz_fail("status neither 0 nor -1");
  if (status == 0 && (num_pts < 0 || pt == nullptr)) fuzz_fail("success without points");
  fclose(in);
  vulmar_release(pt);
  pt = nullptr;
  fuzz_end();
  return 0;
}
