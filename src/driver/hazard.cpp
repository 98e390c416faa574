#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/refusals.hpp"
#include "driver/config_rules.hpp"
#include "driver/hazard_products.hpp"
#include "driver/hazard_winds.hpp"
#include "driver/report.hpp"
#include "driver/stages.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/products.hpp"
#include "hazard/sizes.hpp"
#include "input/draw_list.hpp"
#include "input/samples.hpp"
#include "output/grid_products.hpp"
#include "output/hazard_files.hpp"
#include "output/hazard_summary.hpp"
#include "output/output_dir.hpp"
#include "output/progress.hpp"
#include "output/report_files.hpp"

namespace {

// What the hazard's netCDF file says of the run: what summary.json says, but what comes of the
// runs (the products, the loads that were not a number, the threads and the time).
nlohmann::ordered_json map_settings(const HazardSummary& summary) {
  nlohmann::ordered_json settings = nlohmann::ordered_json::parse(hazard_summary_json(summary));
  for (const char* outcome :
       {"nan_loads", "products", "threads", "ranks", "wall_time_s", "runs_per_second"})
    settings.erase(outcome);
  return settings;
}

// The year's maps and curves, then samples.csv, then each month's maps and curves, under
// temporary names; renamed together with summary.json at the end.
Status write_products(const RunState& run, const Options& options, const HazardPlan& plan,
                      const HazardMonths& months, const std::vector<double>& point_loads,
                      HazardSummary& summary, ProductFiles& files) {
  const RunList& list = plan.list;
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  if (plan.model.grid != nullptr && options.grid_formats.has(GRID_NC))
    settings = map_settings(summary);
  const ProductSet year{"", plan.targets.grid, list.runs, point_loads.data(), &settings};
  if (write_maps_and_curves(run, options, plan.model.grid, year, files, summary.products,
                            &summary.nan_point_loads) != STATUS_OK)
    return STATUS_FAILED;
  if (plan.model.grid != nullptr) summary.nan_node_loads = plan.targets.grid->nan_loads;
  if (write_samples_csv(
          files, list.runs,
          [&list](int64_t k) {
            const WindLines* lines;
            return run_of(list, k, &lines);
          },
          fractions_vary(list), plan.model.configured.aggregation.fraction,
          run.config.draws.mass_from_height) != STATUS_OK)
    return STATUS_FAILED;
  summary.products.push_back("samples.csv");
  if (months.on && write_month_products(run, options, plan.model.grid, list, months, point_loads,
                                        settings, files, summary.products) != STATUS_OK)
    return STATUS_FAILED;
  summary.products.push_back("summary.json");
  return STATUS_OK;
}

// WIND_MONTHS and --by-month take the months of the runs' winds: refused with a text wind file
// (`wind_path`), which has no times, after one line.
Status refuse_months_of_a_text_wind(const RunState& run, const Options& options,
                                    const char* wind_path) {
  if (run.wind_choice.source.reanalysis) return STATUS_OK;
  const ConfigMonths& months = run.config.wind_months;
  if (months.text.length > 0)
    return refuse_configuration(
        "WIND_MONTHS = %s draws the runs' winds among the steps of a reanalysis in those months, "
        "and the wind file=[%s] is a text profile, with no times",
        months.text.text, wind_path);
  if (!options.by_month) return STATUS_OK;
  return refuse_command_line(
      "--by-month groups the runs by the month of their wind, and the wind file=[%s] is a text "
      "profile, with no times: give a reanalysis wind (a netCDF or GRIB file, or a directory of "
      "them).",
      wind_path);
}

// Runs read with their own aggregated fractions form the aggregates when any fraction is above
// 0, whatever the configured one: the aggregates' fall is checked at the greatest, refused as
// the configuration's check refuses it.
Status refuse_falls_of_samples(const Configuration& config, const std::vector<RunSample>& read) {
  double greatest = 0.0;
  for (const RunSample& s : read)
    if (s.aggregate_fraction > greatest) greatest = s.aggregate_fraction;
  if (!(greatest > 0.0)) return STATUS_OK;
  return write_refusal(validate_falls_at_fraction(config, greatest, config_rules()));
}

// The runs into plan.list: read from --samples, or drawn from the seed (which is told).
Status list_runs(const RunState& run, const Options& options, const char* wind_path,
                 const SeedSource& seeds, std::vector<RunSample>& read, HazardPlan& plan) {
  const Configuration& config = run.config;
  if (options.samples != nullptr) {
    if (read_samples(options.samples, config.eruption, read, sample_wind_times(run, wind_path),
                     config.draws.mass_from_height) != STATUS_OK ||
        refuse_falls_of_samples(config, read) != STATUS_OK)
      return STATUS_FAILED;
    plan.list.read = read.data();
    plan.list.runs = (int64_t)read.size();
    return STATUS_OK;
  }
  if (read_hazard_draws(config, run.log, plan.list.lists) != STATUS_OK) return STATUS_FAILED;
  plan.list.runs = config.hazard_runs;
  plan.list.plan.box = config.search.box;
  plan.list.plan.log_mass = config.search.log_mass;
  plan.list.plan.draws = config.draws;
  plan.list.plan.vent_elevation = config.eruption.vent_elevation;
  plan.list.plan.seed = seeds.fixed ? seeds.base : (unsigned int)time(nullptr);
  fprintf(stderr, "Hazard runs seed = %u\n", plan.list.plan.seed);
  fprintf(run.log, "Hazard runs seed = %u\n", plan.list.plan.seed);
  return STATUS_OK;
}

// What summary.json says of the run besides its products.
void describe_run(const RunState& run, const Options& options, char* const files[3],
                  const SeedSource& seeds, const HazardPlan& plan, const HazardWindSpan& span,
                  HazardSummary& summary) {
  summary.version = VULMAR_VERSION;
  for (int k = 0; k < 3; k++) summary.input_paths[k] = files[k];
  summary.config = &run.config;
  summary.coordinates = &run.coordinates;
  summary.grid = plan.model.grid;
  summary.points = run.points.count;
  summary.seed_fixed = seeds.fixed;
  summary.seed = plan.list.plan.seed;
  summary.runs = plan.list.runs;
  summary.thresholds = options.thresholds;
  summary.probabilities = options.probabilities;
  const std::string& kind = run.wind_choice.source.kind;
  summary.wind_kind = !span.in_time          ? "text file"
                      : kind == "grib"       ? "reanalysis GRIB file"
                      : kind == "directory" ? "directory of reanalysis files"
                                             : "reanalysis netCDF file";
  if (span.in_time) {
    summary.wind_source = &run.wind_choice.source;
    summary.wind_span = {span.drawn, span.from, span.to, span.steps};
  }
  if (plan.list.read == nullptr && run.config.draws.mass_from_height)
    summary.runs_with_mass_outside_box = runs_outside_mass_box(plan.list);
  for (int p = 0; p < DRAWN_PARAMETERS; p++) {
    const ConfigText& path = run.config.draws.parameter[p].list;
    if (plan.list.lists.values[p].empty()) continue;
    summary.lists.push_back({std::string("LIST_") + DRAWN_PARAMETER_ROWS[p].name, path.text,
                             file_sha256(path.text)});
  }
  summary.runs_with_nan_reports = plan.runs_reporting;
  summary.fractions_vary = fractions_vary(plan.list);
  summary.threads = plan.threads_everywhere;
  summary.ranks = plan.ranks;
}

// Whether everything written to the log so far reached node_. Returns STATUS_FAILED after one
// line when it did not (a full disk).
Status log_written(FILE* log) {
  errno = 0;
  if (fflush(log) == 0 && !ferror(log)) return STATUS_OK;
  return refuse_file("write", "LOG", "node_", errno != 0 ? errno : EIO);
}

// What summary.json and the log say of the months (with --by-month).
void describe_months(const RunState& run, const HazardMonths& months, HazardSummary& summary) {
  if (!months.on) return;
  summary.by_month = true;
  summary.months_asked = months.asked;
  MonthSet with = 0;
  for (int m = 1; m <= MONTHS; m++) {
    summary.month_runs[m - 1] = months.runs[m - 1];
    if (months.runs[m - 1] > 0) with |= (MonthSet)(1u << (m - 1));
  }
  const MonthSet without = months.asked & (MonthSet)~with;
  fprintf(run.log, "HAZARD_MONTHS: the products of month%s %s in month_MM/%s%s\n",
          with == 0 || (with & (with - 1)) == 0 ? "" : "s", month_list_text(with).c_str(),
          without == 0 ? "" : "; no run's wind in ", month_list_text(without).c_str());
}

// The products and summary.json under temporary names, then every one under its own (an earlier
// run's products of the months this one leaves out taken away with them); none left under a
// temporary name on a failure.
Status publish(const RunState& run, const Options& options, const HazardPlan& plan,
               const HazardMonths& months, const std::vector<double>& point_loads,
               double started, HazardSummary& summary) {
  ProductFiles products;
  products.dir = options.hazard_dir;
  Status status = write_products(run, options, plan, months, point_loads, summary, products);
  if (status == STATUS_OK) {
    summary.wall_time_s = monotonic_seconds() - started;
    status = write_product_text(products, "summary.json", hazard_summary_json(summary));
  }
  // A log that did not reach the disk fails the run before its products are published.
  if (status == STATUS_OK) status = log_written(run.log);
  if (status == STATUS_OK) {
    withdraw_other_months(options.hazard_dir, months, products);
    status = publish_products(products);
  }
  if (status != STATUS_OK) discard_products(products);
  return status;
}

}  // namespace

Status run_hazard(RunState& run, const Options& options, char* const files[3],
                  const SeedSource& seeds, double started, HazardRunner runner) {
  const Eruption& er = run.config.eruption;
  if (refuse_months_of_a_text_wind(run, options, files[2]) != STATUS_OK) return STATUS_FAILED;
  if (check_grid_ground(er, options) != STATUS_OK) return STATUS_FAILED;
  // The map: its nodes on the vent's plane unless --grid names the ground.
  MapGrid grid = options.map;
  if (!options.has_elevation) grid.elevation = er.vent_elevation;
  const int64_t nodes = options.grid ? (int64_t)grid.ncols * grid.nrows : 0;
  if (check_accumulator_size(grid, nodes, options.thresholds.size()) != STATUS_OK ||
      check_map_formats(options.grid_formats, run.coordinates, 0, grid) != STATUS_OK)
    return STATUS_FAILED;
  std::vector<RunSample> read;
  HazardPlan plan;
  if (list_runs(run, options, files[2], seeds, read, plan) != STATUS_OK) return STATUS_FAILED;
  const int64_t runs = plan.list.runs;
  if (check_point_load_count(run.points.count, runs) != STATUS_OK) return STATUS_FAILED;
  // The winds: the seam where a wind in time gives each run its own.
  HazardWinds winds(run);
  HazardWindSpan span;
  if (settle_hazard_winds(run, winds, plan.list, span) != STATUS_OK) return STATUS_FAILED;
  HazardMonths months;
  if (options.by_month && count_month_runs(options, plan.list, grid, nodes,
                                            run.config.wind_months.months, months) != STATUS_OK)
    return STATUS_FAILED;

  if (make_output_dir(options.hazard_dir, "hazard") != STATUS_OK) return STATUS_FAILED;
  HazardSummary summary;
  std::string hashes[3];
  const char* paths[3] = {files[0], files[1], files[2]};
  std::vector<std::string> file_hashes;
  if (hash_inputs(paths, hashes) != STATUS_OK ||
      hash_wind_files(run.wind_choice.source, file_hashes) != STATUS_OK)
    return STATUS_FAILED;
  summary.input_sha256 = hashes;
  summary.wind_file_sha256 = &file_hashes;
  if (options.samples != nullptr) {
    summary.samples_path = options.samples;
    summary.samples_sha256 = file_sha256(options.samples);
  }
  GridAccumulators acc;
  std::vector<double> point_loads;
  if (make_hazard_memory(acc, nodes, options.thresholds, point_loads, run.points.count, runs) !=
      STATUS_OK)
    return STATUS_FAILED;
  if (months.on && make_month_memory(options, nodes, months) != STATUS_OK) return STATUS_FAILED;

  plan.model.configured = er;
  plan.model.grid = options.grid ? &grid : nullptr;
  plan.model.points = run.points.points;
  plan.model.point_count = run.points.count;
  plan.targets.grid = options.grid ? &acc : nullptr;
  plan.targets.point_loads = run.points.count > 0 ? point_loads.data() : nullptr;
  plan.targets.point_stride = runs;
  plan.targets.months = months.on && options.grid ? &months.acc : nullptr;
  plan.log = run.log;
  plan.progress = [runs](int64_t done) { progress_show_runs(done, runs); };
  progress_start();
  if (runner(plan) != STATUS_OK) return STATUS_FAILED;
  progress_erase();

  describe_run(run, options, files, seeds, plan, span, summary);
  describe_months(run, months, summary);
  if (publish(run, options, plan, months, point_loads, started, summary) != STATUS_OK)
    return STATUS_FAILED;
  keep_month_dirs(months);
  fprintf(run.log, "Finished.\n");
  return log_written(run.log);
}
