#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "driver/hazard_winds.hpp"
#include "driver/report.hpp"
#include "driver/stages.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/products.hpp"
#include "hazard/sizes.hpp"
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

// The maps in the formats asked for, each computed once from the accumulators.
Status write_maps(const RunState& run, const Options& options, const HazardPlan& plan,
                  HazardSummary& summary, ProductFiles& files) {
  const GridAccumulators& acc = *plan.targets.grid;
  const int64_t runs = plan.list.runs;
  HazardGridProducts maps;
  maps.grid = *plan.model.grid;
  maps.thresholds = options.thresholds;
  maps.probabilities = options.probabilities;
  maps.runs = runs;
  maps.exceedance = [&](size_t t, double* out) { exceedance_grid(acc, t, runs, out); };
  maps.quantile = [&](size_t k, double* out) {
    quantile_grid(acc, options.probabilities[k], runs, out);
  };
  maps.mean = [&](double* out) { mean_grid(acc, runs, out); };
  maps.cs = &run.coordinates;
  maps.vent_easting = run.config.eruption.vent_easting;
  maps.vent_northing = run.config.eruption.vent_northing;
  if (options.grid_formats.has(GRID_NC)) maps.settings = map_settings(summary);
  summary.nan_node_loads = acc.nan_loads;
  return write_hazard_grid_products(options.grid_formats, maps, product_place(files),
                                    summary.products);
}

// The grid products and the point curves, then samples.csv, under temporary names; renamed
// together with summary.json at the end.
Status write_products(const RunState& run, const Options& options, const HazardPlan& plan,
                      const std::vector<double>& point_loads, HazardSummary& summary,
                      ProductFiles& files) {
  const int64_t runs = plan.list.runs;
  if (plan.model.grid != nullptr && write_maps(run, options, plan, summary, files) != STATUS_OK)
    return STATUS_FAILED;
  if (run.points.count > 0) {
    const std::vector<PointHazard> curves =
        point_hazards(point_loads.data(), run.points.count, runs, options.thresholds,
                      options.probabilities, &summary.nan_point_loads);
    if (write_hazard_curves_csv(files, run.points, options.thresholds, options.probabilities,
                                curves) != STATUS_OK)
      return STATUS_FAILED;
    summary.products.push_back("hazard_curves.csv");
  }
  const RunList& list = plan.list;
  if (write_samples_csv(
          files, runs,
          [&list](int64_t k) {
            const WindLines* lines;
            return run_of(list, k, &lines);
          },
          fractions_vary(list), plan.model.configured.aggregation.fraction) != STATUS_OK)
    return STATUS_FAILED;
  summary.products.push_back("samples.csv");
  summary.products.push_back("summary.json");
  return STATUS_OK;
}

// The runs into plan.list: read from --samples, or drawn from the seed (which is told).
Status list_runs(const RunState& run, const Options& options, const char* wind_path,
                 const SeedSource& seeds, std::vector<RunSample>& read, HazardPlan& plan) {
  const Configuration& config = run.config;
  if (options.samples != nullptr) {
    if (read_samples(options.samples, config.eruption, read, sample_wind_times(run, wind_path)) !=
        STATUS_OK)
      return STATUS_FAILED;
    plan.list.read = read.data();
    plan.list.runs = (int64_t)read.size();
    return STATUS_OK;
  }
  plan.list.runs = config.hazard_runs;
  plan.list.plan.box = config.search.box;
  plan.list.plan.log_mass = config.search.log_mass;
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
  fprintf(stderr, "Cannot write LOG file=[node_]:[%s]. Exiting.\n", strerror(errno != 0 ? errno : EIO));
  return STATUS_FAILED;
}

// The products and summary.json under temporary names, then every one under its own; none
// left under a temporary name on a failure.
Status publish(const RunState& run, const Options& options, const HazardPlan& plan,
               const std::vector<double>& point_loads, double started, HazardSummary& summary) {
  ProductFiles products;
  products.dir = options.hazard_dir;
  Status status = write_products(run, options, plan, point_loads, summary, products);
  if (status == STATUS_OK) {
    summary.wall_time_s = monotonic_seconds() - started;
    status = write_product_text(products, "summary.json", hazard_summary_json(summary));
  }
  // A log that did not reach the disk fails the run before its products are published.
  if (status == STATUS_OK) status = log_written(run.log);
  if (status == STATUS_OK) status = publish_products(products);
  if (status != STATUS_OK) discard_products(products);
  return status;
}

}  // namespace

Status run_hazard(RunState& run, const Options& options, char* const files[3],
                  const SeedSource& seeds, double started, HazardRunner runner) {
  const Eruption& er = run.config.eruption;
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

  plan.model.configured = er;
  plan.model.grid = options.grid ? &grid : nullptr;
  plan.model.points = run.points.points;
  plan.model.point_count = run.points.count;
  plan.targets.grid = options.grid ? &acc : nullptr;
  plan.targets.point_loads = run.points.count > 0 ? point_loads.data() : nullptr;
  plan.targets.point_stride = runs;
  plan.log = run.log;
  plan.progress = [runs](int64_t done) { progress_show_runs(done, runs); };
  progress_start();
  if (runner(plan) != STATUS_OK) return STATUS_FAILED;
  progress_erase();

  describe_run(run, options, files, seeds, plan, span, summary);
  if (publish(run, options, plan, point_loads, started, summary) != STATUS_OK)
    return STATUS_FAILED;
  fprintf(run.log, "Finished.\n");
  return log_written(run.log);
}
