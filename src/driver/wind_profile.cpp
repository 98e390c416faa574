/*
 * Takes a run from its configuration to its chosen wind and prints that wind's profile as text.
 * Each stage fills fields of the run state that later ones read, so their order matters, and the
 * first failure returns at once. The profile is written only after the last stage has passed.
 */
#include <cerrno>
#include <cstring>

#include "core/refusals.hpp"
#include "driver/config_rules.hpp"
#include "driver/stages.hpp"
#include "input/config.hpp"
#include "input/line.hpp"
#include "input/projection.hpp"
#include "input/wind_choice.hpp"
#include "model/plume.hpp"

Status print_wind_profile(RunState& run, const char* config_path, const char* wind_path) {
  // The profile needs no log of its own: node_ of an earlier run stays as it is.
  run.log = tmpfile();
  if (run.log == nullptr) {
    fprintf(stderr, "Cannot open a temporary file for the log:[%s]. Exiting.\n", strerror(errno));
    return STATUS_FAILED;
  }
  if (read_config(config_path, PLUME_MODELS, run.log, run.config) != STATUS_OK) return STATUS_FAILED;
  if (check_configuration(run.config, WIND_PROFILE_CHECKS, config_rules()) != STATUS_OK)
    return STATUS_FAILED;
  if (settle_coordinate_system(run.config, run.log, run.coordinates) != STATUS_OK)
    return STATUS_FAILED;
  if (open_wind(wind_path, &run.in_wind) != STATUS_OK) return STATUS_FAILED;
  // The literal true stands where start_up passes wind_time_required: a single profile needs its
  // time.
  if (choose_wind(run.in_wind, wind_path, run.config, run.coordinates, run.log, true,
                  run.readers, run.wind_choice) != STATUS_OK)
    return STATUS_FAILED;
  const WindChoice& wind = run.wind_choice;
  if (!wind.source.reanalysis)
    return refuse_command_line("option '--wind-profile' takes the profile out of a netCDF or GRIB "
                               "wind file, or a directory of them; [%s] is a text profile "
                               "already.",
                               wind_path);
  fputs(format_profile_text(wind.reanalysis, wind.profile).c_str(), stdout);
  // fputs may only fill the buffer, so a full disk can first show at the flush; ferror also
  // catches a write that failed before it.
  if (fflush(stdout) != 0 || ferror(stdout))
    return refuse_command_line("cannot write to standard output:[%s].", strerror(errno));
  return STATUS_OK;
}
