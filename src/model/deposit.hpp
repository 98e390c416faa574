// Deposit at a point: the sum of every table cell's Gaussian there. The rules shared by the
// straightforward computation here and by the fast one are written once, inline.
#pragma once

#include <cmath>

#include "core/records.hpp"
#include "model/setup.hpp"

// Pi as the model computes with it, to nine decimals; a closer value would change its numbers.
constexpr double MODEL_PI = 3.141592654;

// Speed of the wind below the vent at a point's elevation, scaled with the elevation. A vent
// at sea level has no stretch of column below it to scale over, so the wind there is calm.
inline double wind_below_vent(double point_elevation, double level0_speed, double vent_elevation) {
  if (vent_elevation == 0.0) return 0.0;
  return (point_elevation * level0_speed) / vent_elevation;
}

// The wind below the vent at `elevation`, split into its north and east components.
inline void vent_wind_components(const Eruption& er, double elevation, const WindLevel& level0,
                                 double* v_north, double* v_east) {
  double k = wind_below_vent(elevation, level0.wind_speed, er.vent_elevation);
  double sin_dir, cos_dir;
  sincos(level0.wind_direction, &sin_dir, &cos_dir);
  *v_north = cos_dir * k;
  *v_east = k * sin_dir;
}

// The power of the fall time that the eddy law's spread grows with.
constexpr double EDDY_LAW_EXPONENT = 2.5;

// The spread w of a cell's Gaussian after tt seconds of fall (w is twice the variance along each
// horizontal axis), from the cell's own time offsets: from FALL_TIME_THRESHOLD on, the eddy
// diffusion law w = (8/5) C (tt + t_eddy)^(5/2) with C = EDDY_CONST, for the spread that the
// atmosphere's eddies give a long-travelled cloud; below it the linear (Fickian) law
// w = 4 K (t_lin + tt) with K = DIFFUSION_COEFFICIENT.
inline double diffusion_spread(const Eruption& er, const ModelSetup& s, const TableCell& cell,
                               double tt) {
  if (tt >= er.fall_time_threshold)
    return pow(tt + cell.eddy_time_offset, EDDY_LAW_EXPONENT) * s.scaled_eddy_const;
  return (4.0 * er.diffusion_coefficient) * (cell.linear_time_offset + tt);
}

// Direction (radians from north towards east) and speed of a mean drift; a zero component is
// taken as 0.001.
void drift_direction(double a_north, double a_east, double* theta, double* speed);

// What one cell lays down, less a point's own offset from the vent: the direction of the
// Gaussian's drift, the distance of its centre from the vent and its spread.
struct CellGaussian {
  double cos_dir, sin_dir, centre, spread;
};

// The Gaussian of `cell` for particles that reach the vent's elevation with the drift
// (h_north, h_east) after t0 seconds below it: after tt = t0 + the cell's fall time its centre
// lies tt v from the vent in the direction of the mean drift velocity (total drift / tt).
inline CellGaussian cell_gaussian(const Eruption& er, const ModelSetup& s, const TableCell& cell,
                                  double t0, double h_north, double h_east) {
  double tt = t0 + cell.total_fall_time;
  double a_north = (h_north + cell.drift_north) / tt;
  double a_east = (h_east + cell.drift_east) / tt;
  double theta, v;
  drift_direction(a_north, a_east, &theta, &v);
  CellGaussian g;
  g.spread = diffusion_spread(er, s, cell, tt);
  sincos(theta, &g.sin_dir, &g.cos_dir);
  g.centre = tt * v;
  return g;
}

// The load at the centre of a cell's Gaussian: the cell's mass over pi times the spread. The
// cell's load at a distance r from its centre is M / (pi w) exp(-r^2 / w), which integrates to
// M over the plane.
inline double gaussian_peak(double mass, double spread) { return mass / (MODEL_PI * spread); }

// exp of anything below this is +0: the result lies far under the smallest subnormal, so the
// call can be left out without changing a bit.
constexpr double EXP_UNDERFLOW = -750.0;

// The exponent of a cell's Gaussian at the offset (d_north, d_east) from the vent: the squared
// distance from the centre, along the drift (cos_dir, sin_dir) and across it, over the spread,
// negated.
inline double gaussian_exponent(double cos_dir, double sin_dir, double centre, double spread,
                                double d_north, double d_east) {
  double along = (d_north * cos_dir + d_east * sin_dir) - centre;
  double cross = cos_dir * d_east - sin_dir * d_north;
  return -(along * along + cross * cross) / spread;
}

// Computes the deposit of the set-up `s` of `er` at `p`, overwriting its total and per-class
// values; `wind` level 0 gives the wind below the vent.
void deposit_at_point(const ModelSetup& s, const Eruption& er, Point& p, const WindLevel* wind);
