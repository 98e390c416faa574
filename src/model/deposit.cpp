/*
 * Sums the table cells' Gaussians at one point. A row's fall below the vent gives one time and one
 * wind drift, which its cells add to their own before their loads are taken.
 */
#include "model/deposit.hpp"

#include "model/grain.hpp"

void drift_direction(double a_north, double a_east, double* theta, double* speed) {
  if (a_north != 0.0) {  // a NaN component counts as non-zero
    if (a_east != 0.0) {
      *theta = atan(a_east / a_north);
      *speed = sqrt(a_north * a_north + a_east * a_east);
    } else {
      *theta = atan(0.001 / a_north);
      *speed = sqrt(a_north * a_north + 1e-6);
    }
    // atan covers only the northward half circle, so a southward drift is turned by pi: (-1, 1)
    // gives -0.785 + 3.142 = 2.356, south-east.
    if (a_north < 0.0) *theta = *theta + MODEL_PI;
  } else if (a_east != 0.0) {
    *theta = atan(a_east / 0.001);
    *speed = sqrt(a_east * a_east + 1e-6);
  } else {
    *theta = 0.7853981633974483;
    *speed = 0.001414213562373095;
  }
}

void deposit_at_point(const ModelSetup& s, const Eruption& er, Point& p, const WindLevel* wind) {
  double d_north = p.northing - er.vent_northing;
  double d_east = p.easting - er.vent_easting;
  p.calculated_mass = 0.0;
  double drop = er.vent_elevation - p.elevation;

  double v_north, v_east;
  vent_wind_components(er, p.elevation, wind[0], &v_north, &v_east);

  for (int32_t i = 0; i < s.rows; i++) {
    // Cleared before the skips, so that a row left out keeps no load from an earlier computation.
    p.class_mass[i] = 0.0;
    if (s.col_steps <= 0) continue;  // no cells, and no first cell to read the class from
    if (row_adds_nothing(s, i)) continue;
    const TableCell* row = s.row(i);
    double t0 = 0.0;
    if (drop > 0.0) t0 = part_fall_time(er.vent_elevation, drop, row[0].diameter, row[0].density);
    double h_north = v_north * t0;
    double h_east = v_east * t0;

    for (int32_t j = 0; j < s.col_steps; j++) {
      const TableCell& cell = row[j];
      CellGaussian g = cell_gaussian(er, s, cell, t0, h_north, h_east);
      double m = gaussian_peak(cell.mass, g.spread) *
                 exp(gaussian_exponent(g.cos_dir, g.sin_dir, g.centre, g.spread, d_north, d_east));
      // Added cell by cell, not as class sums: deposit_from_shapes adds in the same order, and
      // another order could round differently.
      p.calculated_mass = p.calculated_mass + m;
      p.class_mass[i] = p.class_mass[i] + m;
    }
  }
}
