// Fuzzes the configuration reader and the check that follows it, as start-up runs them.
#include "driver/state.hpp"
#include "fuzz_file.hpp"
#include "input/readers.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  e = Eruption{};
  PART_STEPS = 0;
  COL_STEPS = 0;
  if (init_globals(fuzz_path) != 0) fuzz_fail("an existing file was not read");
  // What the rest of the run counts on once the configuration is accepted.
  if (check_configuration() == 0 &&
      (PART_STEPS < 1 || PART_STEPS > MAX_PART_STEPS || COL_STEPS < 1 || e.pdf == nullptr ||
       !(e.plume_height > e.vent_elevation)))
    fuzz_fail("a configuration that cannot run was accepted");
  fuzz_end();
  return 0;
}
