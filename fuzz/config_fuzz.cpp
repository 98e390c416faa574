// Fuzzes the configuration reader and the checks that follow it, in the order each mode makes
// them: the inversion, forward mode, the hazard with its runs drawn or read, --wind-profile.
#include <cstring>
#include <initializer_list>

#include "core/keywords.hpp"
#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "driver/config_rules.hpp"
#include "fuzz_file.hpp"
#include "input/config.hpp"

namespace {


// Whether `config` passes the checks of `scope`; a refusal must be one line.
bool accepted(const Configuration& config, const ConfigScope& scope) {
  ConfigRefusal refusal;
  if (validate_configuration(config, scope, config_rules(), refusal) == STATUS_OK) return true;
  const char* line = refusal.line;
  const size_t n = strlen(line);
  if (strncmp(line, "Configuration refused: ", 23) != 0 || n == 0 || line[n - 1] != '\n' ||
      strchr(line, '\n') != line + n - 1)
    fuzz_fail("a refusal that is not one line");
  return false;
}

// What every run counts on once its configuration is accepted.
void expect_runnable(const Configuration& config, bool deposit) {
  const Eruption& er = config.eruption;
  const PlumeModel* model = find_plume_model(PLUME_MODELS, er.plume_model);
  if (er.part_steps < 1 || er.part_steps > MAX_PART_STEPS || er.col_steps < 1 ||
      model == nullptr || model->density == nullptr || !(er.plume_height > er.vent_elevation) ||
      find_misfit_kind(config.search.misfit) == nullptr)
    fuzz_fail("a configuration that cannot run was accepted");
  for (const char* key : {"PART_STEPS", "COL_STEPS", "MISFIT", "LONLAT", "WIND_FROM", "LOG_MASS"})
    if (read_unfit(config, *find_keyword(key)))
      fuzz_fail("a whole number its field cannot hold was accepted");
  if (deposit && first_fall_fault(er, er.vent_elevation).cause != FallCause::NONE)
    fuzz_fail("grains that cannot fall were accepted");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  Configuration config;
  if (read_config(fuzz_path, PLUME_MODELS, fuzz_log, config) != STATUS_OK)
    fuzz_fail("an existing file was not read");
  const bool inversion = accepted(config, INVERSION_CHECKS);
  const bool forward = accepted(config, FORWARD_CHECKS);
  const bool hazard = accepted(config, HAZARD_CHECKS);
  const bool samples = accepted(config, HAZARD_SAMPLES_CHECKS);
  const bool profile = accepted(config, WIND_PROFILE_CHECKS);
  // Each mode's checks hold those of the modes that read less.
  if ((inversion && !forward) || (hazard && !samples) || (samples && !forward) ||
      (forward && !profile))
    fuzz_fail("a mode that reads less refused what one that reads more accepted");
  if (profile) expect_runnable(config, false);
  if (forward) expect_runnable(config, true);
  if (inversion && (config.search.searches < 1 || config.search.max_iterations < 1))
    fuzz_fail("an inversion without searches was accepted");
  if (hazard && (config.hazard_runs < 1 || config.hazard_runs > MAX_HAZARD_RUNS))
    fuzz_fail("a hazard without its runs was accepted");
  fuzz_end();
  return 0;
}
