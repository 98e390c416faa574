/*
 * Supplies the set-up with each class's diameter, density and share of the mass, and with the time
 * its grains take to fall through one layer. No function here keeps state between calls.
 */
#include "model/grain.hpp"

#include <cmath>

GrainSizeConstants grain_size_constants(double std_grainsize) {
  return {(2.0 * std_grainsize) * std_grainsize, 1.0 / (2.506628 * std_grainsize)};
}

double phi2m(double phi) { return pow(2.0, -phi) * 0.001; }

double particle_density(double phi, double lithic_density, double pumice_density) {
  if (phi >= 7.0) return lithic_density;
  if (phi <= -1.0) return pumice_density;
  // At phi 3 the quotient is half of lithic minus pumice, so the density lies midway between the
  // two.
  if (phi < 7.0)
    return lithic_density -
           (((phi - 7.0) * (lithic_density - pumice_density)) / PUMICE_PHI_MINUS_LITHIC_PHI);
  return 0.0;  // phi is not a number
}

double pdf_grainsize(const GrainSizeConstants& g, double median, double phi, double width) {
  double d = phi - median;
  double q = (-d) * d;
  q = q / g.two_x_sigma_sqrd;
  return (exp(q) * g.normalising_factor) * width;
}

// Starts from the laminar speed and moves on to the next law only when the Reynolds number of the
// speed just found reaches 6, then 500.
double part_fall_time(double z, double h, double diameter, double density) {
  double air_density = 1.293 * exp((-z) / 8200.0);
  double v = (((9.81 * density) * diameter) * diameter) / AIR_VISCOSITY_x_18;
  double re = ((air_density * diameter) * v) / 1.8325e-5;
  if (!(re >= 6.0)) return h / v;  // laminar, also for a NaN Reynolds number

  v = pow(((GRAV_SQRD_x_4 * density) * density) / (air_density * AIR_VISCOSITY_x_225), ONE_THIRD) *
      diameter;
  re = ((air_density * diameter) * v) / 1.8325e-5;
  if (re >= 500.0) {
    v = sqrt((((density * 3.1) * 9.81) * diameter) / air_density);
    return h / v;  // turbulent
  }
  return h / v;  // intermediate
}
