// Fuzzes the samples reader of the hazard mode: whatever the file holds, it returns one of the
// two statuses, and every run it accepts is one the model takes, its duration (read as under
// HAZARD_MASS_FROM_HEIGHT) none or a finite number above 0.
#include <cmath>
#include <vector>

#include "fuzz_file.hpp"
#include "input/samples.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  Eruption er;
  er.vent_elevation = 750;
  std::vector<RunSample> runs;
  Status status = read_samples(fuzz_path, er, runs, {}, true);
  if (status != STATUS_OK && status != STATUS_FAILED)
    fuzz_fail("status neither STATUS_OK nor STATUS_FAILED");
  if (status == STATUS_OK) {
    if (runs.empty()) fuzz_fail("success without a run");
    for (const RunSample& s : runs)
      if (!(std::isfinite(s.eruption_mass) && s.eruption_mass > 0 && std::isfinite(s.alpha) &&
            s.alpha > 0 && std::isfinite(s.median_grainsize) && std::isfinite(s.plume_height) &&
            s.plume_height > er.vent_elevation))
        fuzz_fail("a run accepted outside what the model takes");
    for (const RunSample& s : runs)
      if (!std::isnan(s.duration) && !(std::isfinite(s.duration) && s.duration > 0))
        fuzz_fail("a duration accepted that is not a finite number above 0");
  }
  fuzz_end();
  return 0;
}
