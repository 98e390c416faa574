#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "driver/hazard_winds.hpp"
#include "driver/stages.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/products.hpp"
#include "input/samples.hpp"
#include "output/hazard_files.hpp"
#include "output/hazard_summary.hpp"
#include "output/progress.hpp"
#include "output/report_files.hpp"

namespace {

constexpr double MAX_ACCUMULATOR_BYTES = 4.0 * 1024 * 1024 * 1024;  // 4 GiB
constexpr double MAX_POINT_LOADS = 100000000.0;                       // points x runs

// The grid products and the point curves, then samples.csv and summary.json, under temporary
// names; renamed together at the end.
Status write_products(const RunState& run, const Options& options, const HazardPlan& plan,
                      const std::vector<double>& point_loads, HazardSummary& summary,
                      ProductFiles& files) {
  const int64_t runs = plan.list.runs;
  const char* wkt = run.coordinates.wkt_esri;
  if (plan.model.grid != nullptr) {
    const GridAccumulators& acc = *plan.targets.grid;
    std::vector<double> values((size_t)acc.nodes);
    for (size_t t = 0; t < options.thresholds.size(); t++) {
      exceedance_grid(acc, t, runs, values.data());
      const std::string name = "exceedance_" + product_number(options.thresholds[t]) + ".asc";
      if (write_product_grid(files, name, *plan.model.grid, values.data(), wkt) != STATUS_OK)
        return STATUS_FAILED;
      summary.products.push_back(name);
    }
    for (double p : options.probabilities) {
      quantile_grid(acc, p, runs, values.data());
      const std::string name = "quantile_" + product_number(p) + ".asc";
      if (write_product_grid(files, name, *plan.model.grid, values.data(), wkt) != STATUS_OK)
        return STATUS_FAILED;
      summary.products.push_back(name);
    }
    mean_grid(acc, runs, values.data());
    if (write_product_grid(files, "mean.asc", *plan.model.grid, values.data(), wkt) != STATUS_OK)
      return STATUS_FAILED;
    summary.products.push_back("mean.asc");
    summary.nan_node_loads = acc.nan_loads;
  }
  if (run.points.count > 0) {
    std::vector<PointHazard> curves((size_t)run.points.count);
    for (int32_t i = 0; i < run.points.count; i++) {
      const double* first = point_loads.data() + (size_t)i * (size_t)runs;
      PointCurve c = point_curve(std::vector<double>(first, first + runs), options.thresholds,
                                 options.probabilities);
      PointHazard& h = curves[(size_t)i];
      for (int64_t hits : c.hits) {
        Proportion p = wilson_interval(hits, runs);
        h.p.push_back(p.p);
        h.low.push_back(p.low);
        h.high.push_back(p.high);
      }
      h.loads = c.loads;
      summary.nan_point_loads += c.nan_loads;
    }
    if (write_hazard_curves_csv(files, run.points, options.thresholds, options.probabilities,
                                curves) != STATUS_OK)
      return STATUS_FAILED;
    summary.products.push_back("hazard_curves.csv");
  }
  const RunList& list = plan.list;
  if (write_samples_csv(files, runs, [&list](int64_t k) {
        const WindLines* lines;
        return run_of(list, k, &lines);
      }) != STATUS_OK)
    return STATUS_FAILED;
  summary.products.push_back("samples.csv");
  summary.products.push_back("summary.json");
  summary.runs_with_nan_reports = plan.runs_reporting;
  summary.threads = plan.threads_everywhere;
  summary.ranks = plan.ranks;
  return STATUS_OK;
}

// Whether everything written to the log so far reached node_. Returns STATUS_FAILED after one
// line when it did not (a full disk).
Status log_written(FILE* log) {
  errno = 0;
  if (fflush(log) == 0 && !ferror(log)) return STATUS_OK;
  fprintf(stderr, "Cannot write LOG file=[node_]:[%s]. Exiting.\n", strerror(errno != 0 ? errno : EIO));
  return STATUS_FAILED;
}

}  // namespace

Status run_hazard(RunState& run, const Options& options, char* const files[3],
                  const SeedSource& seeds, double started, HazardRunner runner) {
  const Configuration& config = run.config;
  const Eruption& er = config.eruption;

  // The map: its nodes on the vent's plane unless --grid names the ground.
  MapGrid grid = options.map;
  if (!options.has_elevation) grid.elevation = er.vent_elevation;
  const int64_t nodes = options.grid ? (int64_t)grid.ncols * grid.nrows : 0;
  const double bytes = accumulator_bytes(nodes, options.thresholds.size());
  if (bytes > MAX_ACCUMULATOR_BYTES) {
    fprintf(stderr,
            "vulmar: the hazard grid of %d x %d nodes and its histograms would take %.2f GiB, more "
            "than 4 GiB: give a coarser --grid. Exiting.\n",
            grid.ncols, grid.nrows, bytes / MAX_ACCUMULATOR_BYTES * 4.0);
    return STATUS_FAILED;
  }

  // The runs: read, or drawn from the seed.
  std::vector<RunSample> read;
  HazardPlan plan;
  if (options.samples != nullptr) {
    if (read_samples(options.samples, er, read, sample_wind_times(run, files[2])) != STATUS_OK)
      return STATUS_FAILED;
    plan.list.read = read.data();
    plan.list.runs = (int64_t)read.size();
  } else {
    plan.list.runs = config.hazard_runs;
    plan.list.plan.box = config.search.box;
    plan.list.plan.log_mass = config.search.log_mass;
    plan.list.plan.seed = seeds.fixed ? seeds.base : (unsigned int)time(nullptr);
    fprintf(stderr, "Hazard runs seed = %u\n", plan.list.plan.seed);
    fprintf(run.log, "Hazard runs seed = %u\n", plan.list.plan.seed);
  }
  const int64_t runs = plan.list.runs;
  if ((double)run.points.count * (double)runs > MAX_POINT_LOADS) {
    fprintf(stderr,
            "vulmar: %d points x %lld runs is more than 100000000 loads to keep for the hazard "
            "curves: give fewer points or runs. Exiting.\n",
            run.points.count, (long long)runs);
    return STATUS_FAILED;
  }

  // The winds: the seam where a wind in time gives each run its own.
  HazardWinds winds(run);
  HazardWindSpan span;
  if (settle_hazard_winds(run, winds, plan.list, span) != STATUS_OK) return STATUS_FAILED;

  if (make_output_dir(options.hazard_dir, "hazard") != STATUS_OK) return STATUS_FAILED;
  HazardSummary summary;
  std::string hashes[3];
  const char* paths[3] = {files[0], files[1], files[2]};
  if (hash_inputs(paths, hashes) != STATUS_OK) return STATUS_FAILED;
  if (options.samples != nullptr) {
    summary.samples_path = options.samples;
    summary.samples_sha256 = file_sha256(options.samples);
  }

  GridAccumulators acc;
  std::vector<double> point_loads;
  bool allocated = !options.grid || make_accumulators(acc, nodes, options.thresholds);
  try {
    point_loads.resize((size_t)run.points.count * (size_t)runs);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    fprintf(stderr, "Cannot allocate the hazard's accumulators (%lld nodes, %d points x %lld runs). "
                    "Exiting.\n",
            (long long)nodes, run.points.count, (long long)runs);
    return STATUS_FAILED;
  }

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

  ProductFiles products;
  products.dir = options.hazard_dir;
  summary.version = VULMAR_VERSION;
  for (int k = 0; k < 3; k++) summary.input_paths[k] = files[k];
  summary.input_sha256 = hashes;
  summary.config = &config;
  summary.coordinates = &run.coordinates;
  summary.grid = plan.model.grid;
  summary.points = run.points.count;
  summary.seed_fixed = seeds.fixed;
  summary.seed = plan.list.plan.seed;
  summary.runs = runs;
  summary.thresholds = options.thresholds;
  summary.probabilities = options.probabilities;
  summary.wind_kind = span.in_time ? "reanalysis netCDF file" : "text file";
  if (span.in_time) {
    summary.wind_source = &run.wind_source;
    summary.wind_span = {span.drawn, span.from, span.to, span.steps};
  }
  Status status = write_products(run, options, plan, point_loads, summary, products);
  if (status == STATUS_OK) {
    summary.wall_time_s = monotonic_seconds() - started;
    status = write_product_text(products, "summary.json", hazard_summary_json(summary));
  }
  // A log that did not reach the disk fails the run before its products are published.
  if (status == STATUS_OK) status = log_written(run.log);
  if (status == STATUS_OK) status = publish_products(products);
  if (status != STATUS_OK) {
    discard_products(products);
    return STATUS_FAILED;
  }
  fprintf(run.log, "Finished.\n");
  return log_written(run.log);
}
