// Fuzzes the configuration reader and the check that follows it, as start-up runs them.
#include "core/plume_model.hpp"
#include "core/records.hpp"
#include "fuzz_file.hpp"
#include "input/config.hpp"
#include "model/plume.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  Configuration config;
  if (read_config(fuzz_path, PLUME_MODELS, fuzz_log, config) != STATUS_OK)
    fuzz_fail("an existing file was not read");
  // What the rest of the run counts on once the configuration is accepted.
  const Eruption& er = config.eruption;
  if (check_configuration(config) == STATUS_OK) {
    const PlumeModel* model = find_plume_model(PLUME_MODELS, er.plume_model);
    if (er.part_steps < 1 || er.part_steps > MAX_PART_STEPS || er.col_steps < 1 ||
        model == nullptr || model->density == nullptr || !(er.plume_height > er.vent_elevation))
      fuzz_fail("a configuration that cannot run was accepted");
  }
  fuzz_end();
  return 0;
}
