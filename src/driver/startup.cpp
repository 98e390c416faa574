#include <cerrno>

#include "core/refusals.hpp"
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

// The sieve data at the sites, read after the points, and the model's classes in its bins.
static Status read_grain_size_file(RunState& run, const char* path) {
  FILE* in = open_input(path);
  if (in == nullptr) return refuse_file("open", "grain-size", path, errno);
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
  if (run.log == nullptr) return refuse_file("open", "LOG", LOG_NAME, errno);

  if (read_config(config_path, PLUME_MODELS, run.log, run.config) != STATUS_OK) return STATUS_FAILED;
  const ConfigScope scope{rules.search_checks, rules.hazard_checks, rules.hazard_runs_drawn, true,
                          rules.posterior_checks};
  if (check_configuration(run.config, scope, config_rules()) != STATUS_OK) return STATUS_FAILED;
  settle_aggregate_fraction(run.config);
  if (settle_coordinate_system(run.config, run.log, run.coordinates) != STATUS_OK)
    return STATUS_FAILED;
  const Eruption& er = run.config.eruption;

  run.in_points = open_input(points_path);
  // "points  file", with two blanks, as this refusal has always read.
  if (run.in_points == nullptr) return refuse_file("open", "points ", points_path, errno);
  if (read_points(run.in_points, points_path, er.part_steps, run.log, run.points) != STATUS_OK)
    return STATUS_FAILED;
  if (run.points.count == 0 && rules.points_required)
    return refuse_points(points_path, "holds no observation points");
  if (project_points(run.coordinates, points_path, run.log, run.points) != STATUS_OK)
    return STATUS_FAILED;
  // The weighted, relative and log misfits take the observed load as a weight or a logarithm.
  const int32_t misfit = run.config.search.misfit;
  if (find_misfit_kind(misfit)->needs_non_negative_loads) {
    for (int32_t i = 0; i < run.points.count; i++) {
      double observed = run.points.points[i].observed_mass;
      char text[32];
      if (observed < 0.0)
        return refuse_points(points_path,
                             "data line %d: observed load %s is below 0, which MISFIT = %d "
                             "cannot take",
                             i + 1, as_read(observed, text), misfit);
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
