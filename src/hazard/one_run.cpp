/*
 * Computes a run's deposit in buffers that are reused from run to run. prepare_workspace must come
 * first, as it sizes the levels, points and loads; compute_run then overwrites them, laying out
 * the wind before the set-up and the set-up before the deposits.
 */
#include "hazard/one_run.hpp"

#include <cstdint>

#include "hazard/sampling.hpp"
#include "model/grid_deposit.hpp"

Status prepare_workspace(RunWorkspace& w, const HazardModel& m, const WindLines& lines,
                         bool rows_on_a_team, bool fractions_vary) {
  w.points.assign(m.points, m.points + m.point_count);
  w.point_loads.resize((size_t)m.point_count);
  const Eruption& er = m.configured;
  w.levels.resize((size_t)er.col_steps + 1);
  // No OpenMP team inside a run while the runs fill the cores.
  if (!rows_on_a_team) w.scratch.parallel_min_work = INT64_MAX;
  lay_out_wind_lines(lines, er.vent_elevation, er.plume_height, er.col_steps, w.levels.data());
  DiscardedText quiet;
  // The reservation precedes build_setup so that the set-up is built in a block that already has
  // room for the aggregates' row.
  if (fractions_vary && reserve_aggregates_row(w.setup, er) != STATUS_OK) return STATUS_FAILED;
  return build_setup(w.setup, er, w.levels.data(), quiet);
}

Status compute_run(const HazardModel& m, const RunSample& s, const WindLines& lines,
                   RunWorkspace& w, double* grid_loads, double* point_loads) {
  const Eruption er = eruption_of_run(m.configured, s);
  lay_out_wind_lines(lines, er.vent_elevation, er.plume_height, er.col_steps, w.levels.data());
  // Comparing the line count around the set-up counts a run once, however many lines it reports.
  const int64_t before = w.reports.lines;
  if (build_setup(w.setup, er, w.levels.data(), w.reports) != STATUS_OK) return STATUS_FAILED;
  if (w.reports.lines != before) w.runs_reporting++;
  if (m.grid != nullptr) deposit_on_grid(w.setup, er, *m.grid, w.levels.data(), grid_loads, w.scratch);
  if (m.point_count > 0) {
    deposit_at_points(w.setup, er, w.points.data(), m.point_count, w.levels.data(), w.scratch);
    for (int32_t i = 0; i < m.point_count; i++) point_loads[i] = w.points[(size_t)i].calculated_mass;
  }
  return STATUS_OK;
}
