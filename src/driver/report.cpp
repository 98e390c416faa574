#include "driver/report.hpp"

#include <omp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "driver/option_set.hpp"
#include "driver/run_state.hpp"
#include "driver/seeds.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/misfit.hpp"
#include "model/aggregation.hpp"
#include "model/fast_deposit.hpp"
#include "model/grid_deposit.hpp"
#include "inversion/grain_size_misfit.hpp"
#include "output/grain_size_table.hpp"
#include "output/grid_file.hpp"
#include "output/grid_products.hpp"
#include "output/output_dir.hpp"
#include "output/prj_file.hpp"
#include "output/progress.hpp"
#include "output/report_files.hpp"

namespace {
constexpr int REPORT_GRID_NODES = 200;  // along the longer side

// The report's map of the best eruption `er` under `wind` on `grid`, into `loads`: deposit.asc
// at `map`, whatever formats are asked for (the report's pictures and page read it), and
// deposit.prj beside it when the coordinate system is known.
Status write_report_map(const RunState& run, const std::string& map, const Eruption& er,
                        const WindLevel* wind, const MapGrid& grid, ModelSetup& setup,
                        DepositScratch& scratch, TextSink& quiet, double* loads) {
  FILE* out;
  if (open_grid_file(map.c_str(), &out) != STATUS_OK) return STATUS_FAILED;
  if (build_setup(setup, er, wind, quiet) != STATUS_OK) {
    fclose(out);
    return STATUS_FAILED;
  }
  deposit_on_grid(setup, er, grid, wind, loads, scratch);
  if (write_ascii_grid(out, map.c_str(), grid, loads) != STATUS_OK) return STATUS_FAILED;
  if (run.coordinates.wkt_esri != nullptr &&
      write_prj_beside(map.c_str(), run.coordinates.wkt_esri) != STATUS_OK)
    return STATUS_FAILED;
  return STATUS_OK;
}

// The report's map in the other formats asked for, beside deposit.asc (deposit.tif, .nc, .kmz);
// the netCDF file says what summary.json says of the run: the program, the inputs, the
// configuration as read, the coordinate system and the best result.
Status write_map_formats(const RunState& run, const ReportRequest& request,
                         const std::string& map, const MapGrid& grid, const double* loads,
                         const Eruption& er, const ReportSummary& summary) {
  ForwardGridProducts p;
  p.grid_file = map.c_str();
  p.grid = grid;
  p.maps.deposit = loads;
  p.cs = &run.coordinates;
  p.vent_easting = er.vent_easting;
  p.vent_northing = er.vent_northing;
  if (request.formats.has(GRID_NC)) {
    const nlohmann::ordered_json all = nlohmann::ordered_json::parse(summary_json_text(summary));
    p.settings = {{"program", all["program"]}, {"version", all["version"]}, {"mode", "report"}};
    for (const char* key : {"inputs", "configuration", "coordinate_system", "best"})
      if (all.contains(key)) p.settings[key] = all[key];
  }
  return write_forward_grid_products(request.formats, p);
}
}  // namespace

Status make_report_dir(const char* dir) { return make_output_dir(dir, "report"); }

Status prepare_report(ReportRequest& report, RunState& run, const Options& options,
                      char* const files[3], const SeedSource& seeds, double started) {
  // The map's formats refused before anything is made (the report's map has no classes).
  if (check_map_formats(options.grid_formats, run.coordinates, 0, MapGrid{}) != STATUS_OK ||
      make_report_dir(options.report_dir) != STATUS_OK)
    return STATUS_FAILED;
  report.dir = options.report_dir;
  report.formats = options.grid_formats;
  for (int k = 0; k < 3; k++) report.input_paths[k] = files[k];
  if (hash_inputs(report.input_paths, report.input_sha256) != STATUS_OK ||
      hash_wind_files(run.wind_choice.source, report.wind_file_sha256) != STATUS_OK)
    return STATUS_FAILED;
  report.as_read = run.config;
  if (run.grain_sizes_path != nullptr) {
    if (hash_input(run.grain_sizes_path, &report.grain_sizes_sha256) != STATUS_OK)
      return STATUS_FAILED;
  }
  report.started = started;
  report.seed_fixed = seeds.fixed;
  report.seed_base = seeds.base;
  run.report = &report;
  return STATUS_OK;
}

// The box starts at the vent and grows over the points, so the vent is inside it even when no
// point is near.
MapGrid report_grid(const Eruption& er, const PointSet& pts) {
  double west = er.vent_easting, east = er.vent_easting;
  double south = er.vent_northing, north = er.vent_northing;
  for (int32_t i = 0; i < pts.count; i++) {
    west = std::min(west, pts.points[i].easting);
    east = std::max(east, pts.points[i].easting);
    south = std::min(south, pts.points[i].northing);
    north = std::max(north, pts.points[i].northing);
  }
  double longer = std::max(east - west, north - south);
  if (!(longer > 0.0)) longer = 1000.0;  // every point at the vent: a box a kilometre across
  // A quarter of the longer side is added all round. With sides of 3000 and 1000, the margin is
  // 750 and the spacing 4500 / 199, about 22.6; the longer side has 200 nodes and the shorter
  // floor(2500 / 22.6) + 1 = 111.
  const double margin = longer / 4.0;
  const double spacing = (longer + 2.0 * margin) / (double)(REPORT_GRID_NODES - 1);
  MapGrid g;
  g.west = west - margin;
  g.south = south - margin;
  g.spacing = spacing;
  g.elevation = er.vent_elevation;
  // The node rule, floor(span / spacing) + 1, on a shorter side; a longer side has its 200
  // nodes whatever the last bit of the division.
  auto nodes_along = [&](double span) {
    return span == longer ? REPORT_GRID_NODES
                          : (int32_t)floor((span + 2.0 * margin) / spacing) + 1;
  };
  g.ncols = nodes_along(east - west);
  g.nrows = nodes_along(north - south);
  return g;
}

// The configured eruption with the searched parameters at `best`.
static Eruption best_eruption(const Configuration& as_read, const SearchResult& best) {
  Eruption er = as_read.eruption;
  er.eruption_mass = best.eruption_mass;
  er.alpha = best.alpha;
  er.median_grainsize = best.median_grainsize;
  er.plume_height = best.plume_height;
  if (aggregate_fraction_searched(as_read.search.box))
    er.aggregation.fraction = best.aggregate_fraction;
  return er;
}

Status write_report(const RunState& run, const ReportRequest& request, const SearchResult& best) {
  const std::string dir = request.dir;
  const std::string results = dir + "/results.csv", fit = dir + "/fit.csv",
                    fit_classes = dir + "/fit_classes.csv",
                    map = dir + "/deposit.asc", summary = dir + "/summary.json";
  const bool fraction = aggregate_fraction_searched(request.as_read.search.box);
  if (write_results_csv(results.c_str(), request.seeds, request.results, fraction) != STATUS_OK)
    return STATUS_FAILED;

  // The best parameters in the configured eruption, evaluated as the search evaluated them.
  const Eruption er = best_eruption(request.as_read, best);
  DiscardedText quiet;
  ModelSetup setup(run.log);
  DepositScratch scratch;
  const SearchSettings& settings = request.as_read.search;
  Evaluator ev{setup, scratch, quiet, run.wind.levels};
  evaluate_as_searched(ev, settings, run.wind_lines);
  const GrainSizeData* grain_sizes = fitted_grain_sizes(run);
  ev.grain_sizes = grain_sizes;
  std::vector<Point> copy(run.points.points, run.points.points + run.points.count);
  PointSet pts{copy.data(), run.points.count, run.points.as_read};
  double misfit;
  if (evaluate(ev, er, pts.points, pts.count, &misfit) != STATUS_OK) return STATUS_FAILED;
  const double aggregated = aggregated_mass_fraction(setup);
  if (write_fit_csv(fit.c_str(), pts) != STATUS_OK) return STATUS_FAILED;
  if (grain_sizes != nullptr) {
    size_t pairs = (size_t)grain_sizes->sites * (size_t)grain_sizes->bins;
    std::vector<double> observed(pairs), computed(pairs);
    grain_size_pairs(setup, pts.points, *grain_sizes, observed.data(), computed.data());
    if (write_fit_classes_csv(fit_classes.c_str(), {grain_sizes, observed.data(), computed.data()},
                              pts) != STATUS_OK)
      return STATUS_FAILED;
  }
  const double load_misfit = ev.load_misfit, class_misfit = ev.class_misfit;
  // The map under the wind that evaluation took: laid out to the best plume height when the
  // wind follows the plume.
  const WindLevel* wind = evaluation_wind(ev, er);

  const MapGrid grid = report_grid(er, pts);
  std::vector<double> loads((size_t)grid.ncols * (size_t)grid.nrows);
  if (write_report_map(run, map, er, wind, grid, setup, scratch, quiet, loads.data()) != STATUS_OK)
    return STATUS_FAILED;

  ReportSummary s;
  s.version = VULMAR_VERSION;
  for (int k = 0; k < 3; k++) s.input_paths[k] = request.input_paths[k];
  s.input_sha256 = request.input_sha256;
  s.config = &request.as_read;
  s.coordinates = &run.coordinates;
  s.misfit_name = find_misfit_kind(settings.misfit)->header_word;
  s.wind = &run.wind;
  s.wind_source = &run.wind_choice.source;
  s.wind_file_sha256 = &request.wind_file_sha256;
  s.seeds = &request.seeds;
  s.results = &request.results;
  s.seed_fixed = request.seed_fixed;
  s.seed_base = request.seed_base;
  s.threads = omp_get_max_threads();
  s.ranks = 1;
  s.wall_time_s = monotonic_seconds() - request.started;
  s.aggregated_mass_fraction = aggregated;
  s.grain_sizes = grain_sizes;
  s.grain_sizes_path = run.grain_sizes_path;
  s.grain_sizes_sha256 = request.grain_sizes_sha256;
  s.load_misfit = load_misfit;
  s.class_misfit = class_misfit;
  if (write_summary_json(summary.c_str(), s) != STATUS_OK) return STATUS_FAILED;
  return write_map_formats(run, request, map, grid, loads.data(), er, s);
}
