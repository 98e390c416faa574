#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/refusals.hpp"
#include "driver/stages.hpp"
#include "input/config.hpp"
#include "inversion/evaluate.hpp"
#include "model/aggregation.hpp"
#include "model/fall_check.hpp"
#include "model/fast_deposit.hpp"
#include "model/grid_deposit.hpp"
#include "inversion/grain_size_misfit.hpp"
#include "output/grain_size_table.hpp"
#include "output/grid_file.hpp"
#include "output/point_table.hpp"
#include "output/prj_file.hpp"
#include "output/stderr_sink.hpp"

namespace {
// The grid's file and its loads, from before the first computation to the end of the run.
struct GridOutput {
  FILE* file = nullptr;
  double* loads = nullptr;  // plain doubles: no block for the collector to scan
  ~GridOutput() {
    if (file != nullptr) fclose(file);
    free(loads);
  }
};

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

Status run_forward(RunState& run, const Options& options) {
  const Eruption& er = run.config.eruption;
  if (check_grid_ground(er, options) != STATUS_OK) return STATUS_FAILED;
  MapGrid grid = options.map;
  if (!options.has_elevation) grid.elevation = er.vent_elevation;

  // The file and the memory first, so that neither fails after the work.
  GridOutput out;
  if (options.grid) {
    if (open_grid_file(options.grid_file, &out.file) != STATUS_OK) return STATUS_FAILED;
    // The grid's coordinate system beside it, when one is known, for a GIS to place the map.
    if (run.coordinates.wkt_esri != nullptr &&
        write_prj_beside(options.grid_file, run.coordinates.wkt_esri) != STATUS_OK)
      return STATUS_FAILED;
    size_t nodes = (size_t)grid.ncols * (size_t)grid.nrows;
    out.loads = (double*)malloc(nodes * sizeof(double));
    if (out.loads == nullptr) {
      fprintf(stderr, "Cannot malloc memory for the grid of %d x %d nodes:[%s]. Exiting.\n",
              grid.ncols, grid.nrows, strerror(errno));
      return STATUS_FAILED;
    }
  }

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
    if (build_setup(setup, er, run.wind.levels, to_stderr) != STATUS_OK) return STATUS_FAILED;
    deposit_on_grid(setup, er, grid, run.wind.levels, out.loads, scratch);
    FILE* file = out.file;
    out.file = nullptr;  // closed by the writer
    if (write_ascii_grid(file, options.grid_file, grid, out.loads) != STATUS_OK)
      return STATUS_FAILED;
  }
  fprintf(run.log, "Finished.\n");
  return STATUS_OK;
}
