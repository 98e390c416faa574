// Fuzzes the grain-size reader for a run of 50 points, and on a file it takes, the binning of
// the classes of an eruption of 12 classes from -4 to 8 phi, whose suggestions try every
// PART_STEPS against the bins.
#include "core/alloc.hpp"
#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "fuzz_file.hpp"
#include "input/grain_sizes.hpp"
#include "model/grain_bins.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  GrainSizeData g;
  FILE* in = fopen(fuzz_path, "r");
  if (in == nullptr) fuzz_fail("cannot open the input file");
  Status status = read_grain_sizes(in, fuzz_path, 50, g);
  fclose(in);
  if (status != STATUS_OK && status != STATUS_FAILED)
    fuzz_fail("status neither STATUS_OK nor STATUS_FAILED");
  if (status == STATUS_OK) {
    if (g.bins < 1 || g.sites < 1 || g.edges == nullptr || g.percent == nullptr)
      fuzz_fail("success without bins or sites");
    for (int32_t k = 0; k < g.bins; k++)
      if (!(g.edges[k] < g.edges[k + 1])) fuzz_fail("edges that do not increase");
    for (int32_t s = 0; s < g.sites; s++)
      if (g.point[s] < 0 || g.point[s] >= 50) fuzz_fail("a site beyond the points");
    Eruption er;
    er.max_grainsize = -4.0;
    er.min_grainsize = 8.0;
    er.part_steps = 12;
    if (bin_classes(er, fuzz_path, fuzz_log, g) == STATUS_OK)
      for (int32_t k = 0; k < g.bins; k++)
        if (!(g.first_class[k] < g.first_class[k + 1]) || g.first_class[k + 1] > 12)
          fuzz_fail("a bin without classes, or beyond them");
  }
  // A failed read may leave blocks in the record; the caller releases them either way.
  vulmar_release(g.edges);
  vulmar_release(g.point);
  vulmar_release(g.line);
  vulmar_release(g.percent);
  vulmar_release(g.first_class);
  fuzz_end();
  return 0;
}
