#include <cmath>

#include "model/deposit.hpp"
#include "model/grain.hpp"
#include "model/table.hpp"

// Wind speed below the vent, scaled with the point's elevation. A vent at sea level has no
// stretch of column below it to scale over, so the wind there is taken as calm.
double wind_below_vent(double point_elevation, double level0_speed, double vent_elevation) {
  if (vent_elevation == 0.0) return 0.0;
  return (point_elevation * level0_speed) / vent_elevation;
}

void drift_direction(double a_north, double a_east, double* theta, double* speed) {
  if (a_north != 0.0) {  // a NaN component counts as non-zero
    if (a_east != 0.0) {
      *theta = atan(a_east / a_north);
      *speed = sqrt(a_north * a_north + a_east * a_east);
    } else {
      *theta = atan(0.001 / a_north);
      *speed = sqrt(a_north * a_north + 1e-6);
    }
    if (a_north < 0.0) *theta = *theta + 3.141592654;
  } else if (a_east != 0.0) {
    *theta = atan(a_east / 0.001);
    *speed = sqrt(a_east * a_east + 1e-6);
  } else {
    *theta = 0.7853981633974483;
    *speed = 0.001414213562373095;
  }
}

void tephra_calc(Eruption& er, Point& p, WindLevel* wind) {
  double d_north = p.northing - er.vent_northing;
  double d_east = p.easting - er.vent_easting;
  p.calculated_mass = 0.0;
  double drop = er.vent_elevation - p.elevation;

  double k = wind_below_vent(p.elevation, wind[0].wind_speed, er.vent_elevation);
  double sin_dir, cos_dir;
  sincos(wind[0].wind_direction, &sin_dir, &cos_dir);
  double v_north = cos_dir * k;
  double v_east = k * sin_dir;

  for (int32_t i = 0; i < PART_STEPS; i++) {
    p.class_mass[i] = 0.0;
    if (COL_STEPS <= 0) continue;  // no cells, and no first cell to read the class from
    const TableCell* row = T[i];
    double t0 = 0.0;
    if (drop > 0.0) t0 = part_fall_time(er.vent_elevation, drop, row[0].diameter, row[0].density);
    double h_north = v_north * t0;
    double h_east = v_east * t0;

    for (int32_t j = 0; j < COL_STEPS; j++) {
      const TableCell& cell = row[j];
      double tt = t0 + cell.total_fall_time;
      double a_north = (h_north + cell.drift_north) / tt;
      double a_east = (h_east + cell.drift_east) / tt;
      double theta, v;
      drift_direction(a_north, a_east, &theta, &v);

      double w;
      if (tt >= er.fall_time_threshold)
        w = pow(tt + cell.eddy_time_offset, 2.5) * SCALED_EDDY_CONST;
      else
        w = (4.0 * er.diffusion_coefficient) * (cell.linear_time_offset + tt);

      double s, c;
      sincos(theta, &s, &c);
      double along = (d_north * c + d_east * s) - tt * v;
      double cross = c * d_east - s * d_north;
      double m = (cell.mass / (3.141592654 * w)) * exp(-(along * along + cross * cross) / w);
      p.calculated_mass = p.calculated_mass + m;
      p.class_mass[i] = p.class_mass[i] + m;
    }
  }
}
