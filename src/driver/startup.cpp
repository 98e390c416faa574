#include <cerrno>
#include <cstring>

#include "driver/config_rules.hpp"
#include "driver/stages.hpp"
#include "input/config.hpp"
#include "input/grain_sizes.hpp"
#include "input/line.hpp"
#include "input/points.hpp"
#include "input/projection.hpp"
#include "input/wind_choice.hpp"
#include "model/grain_bins.hpp"
#include "model/plume.hpp"

static const char* const LOG_NAME = "node_";

Status refuse_configuration(const Configuration& config, const ConfigScope& scope) {
  ConfigRefusal refusal;
  if (validate_configuration(config, scope, config_rules(), refusal) == STATUS_OK) return STATUS_OK;
  fputs(refusal.line, stderr);
  return STATUS_FAILED;
}

// The sieve data at the sites, read after the points, and the model's classes in its bins.
static Status read_grain_size_file(RunState& run, const char* path) {
  FILE* in = open_input(path);
  if (in == nullptr) {
    fprintf(stderr, "Cannot open grain-size file=[%s]:[%s]. Exiting.\n", path, strerror(errno));
    return STATUS_FAILED;
  }
  GrainSizeData& g = run.grain_sizes;
  Status read = read_grain_sizes(in, path, run.points.count, g);
  fclose(in);
  if (read != STATUS_OK) return STATUS_FAILED;
  if (bin_classes(run.config.eruption, path, run.log, g) != STATUS_OK) return STATUS_FAILED;
  g.class_weight = run.config.search.class_weight;
  run.grain_sizes_path = path;
  return STATUS_OK;
}

Status start_up(RunState& run, const char* config_path, const char* points_path,
                const char* wind_path, const StartUpRules& rules) {
  fprintf(stderr, "%s\n", LOG_NAME);
  run.log = fopen(LOG_NAME, "w+");
  if (run.log == nullptr) {
    fprintf(stderr, "Cannot open LOG file=[%s]:[%s]. Exiting.\n", LOG_NAME, strerror(errno));
    return STATUS_FAILED;
  }

  if (read_config(config_path, PLUME_MODELS, run.log, run.config) != STATUS_OK) return STATUS_FAILED;
  const ConfigScope scope{rules.search_checks, rules.hazard_checks, rules.hazard_runs_drawn, true,
                          rules.posterior_checks};
  if (refuse_configuration(run.config, scope) != STATUS_OK) return STATUS_FAILED;
  settle_aggregate_fraction(run.config);
  if (settle_coordinate_system(run.config, run.log, run.coordinates) != STATUS_OK)
    return STATUS_FAILED;
  const Eruption& er = run.config.eruption;

  run.in_points = open_input(points_path);
  if (run.in_points == nullptr) {
    fprintf(stderr, "Cannot open points  file=[%s]:[%s]. Exiting.\n", points_path,
            strerror(errno));
    return STATUS_FAILED;
  }
  if (read_points(run.in_points, points_path, er.part_steps, run.log, run.points) != STATUS_OK)
    return STATUS_FAILED;
  if (run.points.count == 0 && rules.points_required) {
    fprintf(stderr, "Points file=[%s] holds no observation points. Exiting.\n", points_path);
    return STATUS_FAILED;
  }
  if (project_points(run.coordinates, points_path, run.log, run.points) != STATUS_OK)
    return STATUS_FAILED;
  // The weighted, relative and log misfits take the observed load as a weight or a logarithm.
  const int32_t misfit = run.config.search.misfit;
  if (find_misfit_kind(misfit)->needs_non_negative_loads) {
    for (int32_t i = 0; i < run.points.count; i++) {
      double observed = run.points.points[i].observed_mass;
      if (observed < 0.0) {
        char text[32];
        fprintf(stderr,
                "Points file=[%s] data line %d: observed load %s is below 0, which MISFIT = %d "
                "cannot take. Exiting.\n",
                points_path, i + 1, as_read(observed, text), misfit);
        return STATUS_FAILED;
      }
    }
  }

  if (rules.grain_sizes != nullptr && read_grain_size_file(run, rules.grain_sizes) != STATUS_OK)
    return STATUS_FAILED;

  if (open_wind(wind_path, &run.in_wind) != STATUS_OK) return STATUS_FAILED;
  WindChoice& wind = run.wind_choice;
  if (choose_wind(run.in_wind, wind_path, run.config, run.coordinates, run.log,
                  rules.wind_time_required, run.readers, wind) != STATUS_OK)
    return STATUS_FAILED;
  const WindDirections given = run.config.wind_from ? WIND_BLOWS_FROM : WIND_BLOWS_TOWARDS;
  if (read_chosen_wind(run.in_wind, wind, er, run.log, given, run.wind) != STATUS_OK)
    return STATUS_FAILED;
  // Every evaluation of the search lays its levels out from these lines, so every one of them
  // must read. (The configured eruption alone, as forward mode computes it, has its levels.)
  if (rules.every_wind_line || (rules.search_checks && run.config.search.wind_follows_plume))
    return chosen_wind_lines(run.in_wind, wind, given, run.wind_lines);
  return STATUS_OK;
}
