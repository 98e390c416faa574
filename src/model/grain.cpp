#include "model/grain.hpp"

#include <cmath>

// 2 sigma^2 and 1 / (sqrt(2 pi) sigma), sqrt(2 pi) taken to six decimals.
GrainSizeConstants grain_size_constants(double std_grainsize) {
  return {(2.0 * std_grainsize) * std_grainsize, 1.0 / (2.506628 * std_grainsize)};
}

double phi2m(double phi) { return pow(2.0, -phi) * 0.001; }

// rho(phi) = rho_lithic - (phi - 7) (rho_lithic - rho_pumice) / (-1 - 7) between the thresholds
double particle_density(double phi, double lithic_density, double pumice_density) {
  if (phi >= LITHIC_PHI) return lithic_density;
  if (phi <= PUMICE_PHI) return pumice_density;
  if (phi < LITHIC_PHI)
    return lithic_density -
           (((phi - LITHIC_PHI) * (lithic_density - pumice_density)) /
            PUMICE_PHI_MINUS_LITHIC_PHI);
  return 0.0;  // phi is not a number
}

// exp(-(phi - median)^2 / (2 sigma^2)) / (sqrt(2 pi) sigma) x width
double pdf_grainsize(const GrainSizeConstants& g, double median, double phi, double width) {
  double d = phi - median;
  double q = (-d) * d;
  q = q / g.two_x_sigma_sqrd;
  return (exp(q) * g.normalising_factor) * width;
}

double air_density(double z) {
  return SEA_LEVEL_AIR_DENSITY * exp((-z) / AIR_DENSITY_SCALE_HEIGHT);
}

double part_fall_time(double z, double h, double diameter, double density) {
  double air = air_density(z);
  // Stokes: v = g rho_p d^2 / (18 mu)
  double v = (((GRAVITY * density) * diameter) * diameter) / AIR_VISCOSITY_x_18;
  double re = ((air * diameter) * v) / AIR_VISCOSITY;
  if (!(re >= LAMINAR_REYNOLDS_LIMIT)) return h / v;  // laminar, also for a NaN Reynolds number

  // Intermediate: v = (4 g^2 rho_p^2 / (225 mu rho_a))^(1/3) d
  v = pow(((GRAV_SQRD_x_4 * density) * density) / (air * AIR_VISCOSITY_x_225), ONE_THIRD) *
      diameter;
  re = ((air * diameter) * v) / AIR_VISCOSITY;
  if (re >= TURBULENT_REYNOLDS_FROM) {
    // Newton: v = sqrt(3.1 g rho_p d / rho_a)
    v = sqrt((((density * TURBULENT_DRAG_FACTOR) * GRAVITY) * diameter) / air);
    return h / v;  // turbulent
  }
  return h / v;  // intermediate
}
