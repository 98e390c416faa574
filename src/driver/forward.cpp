#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "driver/stages.hpp"
#include "input/config.hpp"
#include "inversion/evaluate.hpp"
#include "model/aggregation.hpp"
#include "model/class_grid.hpp"
#include "model/fall_check.hpp"
#include "model/fast_deposit.hpp"
#include "model/grain_bins.hpp"
#include "model/grid_deposit.hpp"
#include "inversion/grain_size_misfit.hpp"
#include "output/file_names.hpp"
#include "output/grain_size_table.hpp"
#include "output/grid_file.hpp"
#include "output/grid_products.hpp"
#include "output/point_table.hpp"
#include "output/prj_file.hpp"
#include "output/report_files.hpp"
#include "output/stderr_sink.hpp"
#include "output/summary_keywords.hpp"

namespace {
// The grid's file and its loads, from before the first computation to the end of the run: the
// ESRI ASCII grid's file when asc is asked for, and with --classes and nc the loads per class
// (and of the aggregates when they form).
struct GridOutput {
  FILE* file = nullptr;
  double* loads = nullptr;  // plain doubles: no block for the collector to scan
  double* class_loads = nullptr;
  double* aggregates = nullptr;
  nlohmann::ordered_json settings;  // the netCDF file's global attributes
  ~GridOutput() {
    if (file != nullptr) fclose(file);
    free(loads);
    free(class_loads);
    free(aggregates);
  }
};

// Whether the ESRI ASCII grid would take the name of another format's file (--grid-file
// deposit.tif with asc and tif); if so, writes one line.
Status check_grid_file_name(const Options& options) {
  const std::string file = options.grid_file;
  for (GridFormat f : {GRID_TIF, GRID_NC, GRID_KMZ}) {
    if (!options.grid_formats.has(GRID_ASC) || !options.grid_formats.has(f) ||
        path_with_extension(file, grid_format_extension(f)) != file)
      continue;
    return refuse_command_line(
        "option '--grid-file' %s is also the name of the %s map: give the ESRI ASCII grid "
        "another extension (.asc), or leave %s out of --grid-format.",
        options.grid_file, grid_format_name(f), grid_format_name(f));
  }
  return STATUS_OK;
}

// What the netCDF map says of the run: the program, the mode, the inputs (with their SHA-256,
// taken before the work), the configuration as the report's summary gives it (the aggregates'
// keywords when they form) and the coordinate system.
Status map_settings(const RunState& run, char* const files[3], nlohmann::ordered_json& out) {
  const char* paths[3] = {files[0], files[1], files[2]};
  std::string hashes[3];
  if (hash_inputs(paths, hashes) != STATUS_OK) return STATUS_FAILED;
  const char* const roles[3] = {"config", "points", "wind"};
  out = {{"program", "vulmar"}, {"version", VULMAR_VERSION}, {"mode", "forward"}};
  for (int k = 0; k < 3; k++) out["inputs"][roles[k]] = {{"path", paths[k]}, {"sha256", hashes[k]}};
  put_keywords(out["configuration"], run.config, SummaryOf::INVERSION,
               SummarySection::CONFIGURATION);
  if (forms_aggregates(run.config.eruption))
    put_keywords(out["aggregation"], run.config, SummaryOf::INVERSION, SummarySection::AGGREGATION);
  if (run.coordinates.name[0] != '\0') out["coordinate_system"] = {{"name", run.coordinates.name}};
  return STATUS_OK;
}

// Before the work: the formats' refusals, the ESRI ASCII grid's file (and its .prj when the
// coordinate system is known) and the memory, so that none fails after the work.
Status prepare_grid(const RunState& run, const Options& options, char* const files[3],
                    const MapGrid& grid, GridOutput& out) {
  const GridFormats formats = options.grid_formats;
  const Eruption& er = run.config.eruption;
  const bool class_maps = options.classes && formats.has(GRID_NC);
  if (check_grid_file_name(options) != STATUS_OK ||
      check_map_formats(formats, run.coordinates, class_maps ? er.part_steps : 0, grid) !=
          STATUS_OK ||
      (formats.has(GRID_NC) && map_settings(run, files, out.settings) != STATUS_OK))
    return STATUS_FAILED;
  if (formats.has(GRID_ASC)) {
    if (open_grid_file(options.grid_file, &out.file) != STATUS_OK) return STATUS_FAILED;
    // The grid's coordinate system beside it, when one is known, for a GIS to place the map.
    if (run.coordinates.wkt_esri != nullptr &&
        write_prj_beside(options.grid_file, run.coordinates.wkt_esri) != STATUS_OK)
      return STATUS_FAILED;
  }
  size_t nodes = (size_t)grid.ncols * (size_t)grid.nrows;
  out.loads = (double*)malloc(nodes * sizeof(double));
  bool allocated = out.loads != nullptr;
  if (class_maps) {
    out.class_loads = (double*)malloc(block_bytes((long long)er.part_steps * (long long)nodes,
                                                  sizeof(double)));
    if (forms_aggregates(er)) out.aggregates = (double*)malloc(nodes * sizeof(double));
    allocated = allocated && out.class_loads != nullptr &&
                (!forms_aggregates(er) || out.aggregates != nullptr);
  }
  if (!allocated) {
    fprintf(stderr, "Cannot malloc memory for the grid of %d x %d nodes:[%s]. Exiting.\n",
            grid.ncols, grid.nrows, strerror(errno));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

// The map once the set-up is built: the ESRI ASCII grid, then the other formats asked for.
Status write_grid(const RunState& run, const Options& options, const MapGrid& grid,
                  const ModelSetup& setup, DepositScratch& scratch, GridOutput& out) {
  const Eruption& er = run.config.eruption;
  deposit_on_grid(setup, er, grid, run.wind.levels, out.loads, scratch);
  if (out.file != nullptr) {
    FILE* file = out.file;
    out.file = nullptr;  // closed by the writer
    if (write_ascii_grid(file, options.grid_file, grid, out.loads) != STATUS_OK)
      return STATUS_FAILED;
  }
  ForwardGridProducts p;
  p.grid_file = options.grid_file;
  p.grid = grid;
  p.maps.deposit = out.loads;
  double phis[MAX_PART_STEPS];
  if (out.class_loads != nullptr) {
    sieved_class_grid(setup, er, grid, run.wind.levels, scratch, out.class_loads, out.aggregates);
    class_phis(er, phis);
    p.maps = {out.loads, er.part_steps, phis, out.class_loads, out.aggregates};
  }
  p.cs = &run.coordinates;
  p.vent_easting = er.vent_easting;
  p.vent_northing = er.vent_northing;
  p.settings = out.settings;
  return write_forward_grid_products(options.grid_formats, p);
}

// The point table, its class columns as a sieve would give them: each class with its share of
// the aggregates, which follow in a column of their own.
// The set-up is the one the points were evaluated with (none is built without points).
Status write_forward_points(const PointSet& points, const Eruption& er, const ModelSetup& setup,
                            bool classes, bool misfit_line, double misfit) {
  PointTableColumns columns{classes ? er.part_steps : 0, classes && forms_aggregates(er),
                            misfit_line};
  if (!columns.aggregates || points.count == 0)
    return write_point_table_with(points, columns, misfit);
  std::vector<Point> sieved(points.points, points.points + points.count);
  for (Point& p : sieved) {
    double by_class[MAX_PART_STEPS];
    sieved_class_loads(setup, p, by_class);
    for (int32_t k = 0; k < setup.classes; k++) p.class_mass[k] = by_class[k];
  }
  PointSet shown{sieved.data(), points.count, points.as_read};
  return write_point_table_with(shown, columns, misfit);
}
}  // namespace

Status check_grid_ground(const Eruption& er, const Options& options) {
  if (!options.grid || !options.has_elevation) return STATUS_OK;
  const FallFault f = first_fall_fault(er, options.map.elevation);
  if (f.cause != FallCause::GROUND) return STATUS_OK;
  char ground[32], row[64];
  return refuse_command_line(
      "option '--grid': ELEVATION %s lies too far below the vent: %s would take %.3g s to fall "
      "the %.3g m to it, longer than the eddy diffusion law can spread.",
      as_read(options.map.elevation, ground), table_row_text(er, f.row, f.phi, row), f.seconds,
      f.metres);
}

Status run_forward(RunState& run, const Options& options, char* const files[3]) {
  const Eruption& er = run.config.eruption;
  if (check_grid_ground(er, options) != STATUS_OK) return STATUS_FAILED;
  MapGrid grid = options.map;
  if (!options.has_elevation) grid.elevation = er.vent_elevation;

  // The files and the memory first, so that none fails after the work.
  GridOutput out;
  if (options.grid && prepare_grid(run, options, files, grid, out) != STATUS_OK)
    return STATUS_FAILED;

  StderrSink to_stderr;
  ModelSetup setup(run.log);
  DepositScratch scratch;
  Evaluator ev{setup, scratch, to_stderr, run.wind.levels};
  ev.misfit_kind = run.config.search.misfit;
  ev.load_floor = run.config.search.load_floor;
  const GrainSizeData* grain_sizes = fitted_grain_sizes(run);
  ev.grain_sizes = grain_sizes;
  // One evaluation as the search makes it: the same deposit, reports and misfit (the wind laid
  // out from the configured plume height is what a wind that follows the plume gives there).
  double misfit = 0.0;
  if (evaluate(ev, er, run.points.points, run.points.count, &misfit) != STATUS_OK)
    return STATUS_FAILED;
  // With grain sizes the misfit comes after their table, in its two parts and combined.
  if (write_forward_points(run.points, er, setup, options.classes, grain_sizes == nullptr,
                           misfit) != STATUS_OK)
    return STATUS_FAILED;
  if (grain_sizes != nullptr) {
    size_t pairs = (size_t)grain_sizes->sites * (size_t)grain_sizes->bins;
    std::vector<double> observed(pairs), computed(pairs);
    grain_size_pairs(setup, run.points.points, *grain_sizes, observed.data(), computed.data());
    if (write_grain_size_table({grain_sizes, observed.data(), computed.data()},
                               {ev.load_misfit, ev.class_misfit, misfit}) != STATUS_OK)
      return STATUS_FAILED;
  }

  if (options.grid) {
    if (build_setup(setup, er, run.wind.levels, to_stderr) != STATUS_OK ||
        write_grid(run, options, grid, setup, scratch, out) != STATUS_OK)
      return STATUS_FAILED;
  }
  fprintf(run.log, "Finished.\n");
  return STATUS_OK;
}
