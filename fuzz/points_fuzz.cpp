// Fuzzes the points reader with as many grain-size classes as a point holds, so that clearing
// the per-class masses of the last point reaches the end of the array.
#include "core/alloc.hpp"
#include "core/records.hpp"
#include "fuzz_file.hpp"
#include "input/points.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  PointSet pts;
  FILE* in = fopen(fuzz_path, "r");
  if (in == nullptr) fuzz_fail("cannot open the input file");
  Status status = read_points(in, fuzz_path, MAX_PART_STEPS, fuzz_log, pts);
  if (status != STATUS_OK && status != STATUS_FAILED)
    fuzz_fail("status neither STATUS_OK nor STATUS_FAILED");
  if (status == STATUS_OK && (pts.count < 0 || pts.points == nullptr))
    fuzz_fail("success without points");
  fclose(in);
  // A failed read may leave its block in the set; the caller releases it either way.
  vulmar_release(pts.points);
  fuzz_end();
  return 0;
}
