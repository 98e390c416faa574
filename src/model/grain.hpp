// Particle physics: grain size to diameter, density, class weight, settling time.
#pragma once

// Constants of the settling laws: 18 and 225 times the viscosity of air, 4 g^2, 1/3, and the
// width in phi of the pumice-to-lithic density ramp (phi -1 minus phi 7).
constexpr double AIR_VISCOSITY_x_18 = 0.00032985;
constexpr double AIR_VISCOSITY_x_225 = 0.004123125;
constexpr double GRAV_SQRD_x_4 = 384.94440000000003;
constexpr double ONE_THIRD = 0.3333333333333333;
constexpr double PUMICE_PHI_MINUS_LITHIC_PHI = -8.0;

// The grain-size distribution's constants, from STD_GRAINSIZE.
struct GrainSizeConstants {
  double two_x_sigma_sqrd;    // 2 x STD_GRAINSIZE^2
  double normalising_factor;  // 1 / (sqrt(2 pi) x STD_GRAINSIZE)
};

// The constants of the grain-size distribution of spread `std_grainsize`.
GrainSizeConstants grain_size_constants(double std_grainsize);
// Diameter in metres of a grain of size phi.
double phi2m(double phi);
// Density of a grain of size phi, linear between pumice (phi -1) and lithic (phi 7); 0 for NaN.
double particle_density(double phi, double lithic_density, double pumice_density);
// Share of the erupted mass in the class of size phi and the given width.
double pdf_grainsize(const GrainSizeConstants& g, double median, double phi, double width);
// Seconds to fall through a layer of thickness h whose top is at elevation z.
double part_fall_time(double z, double h, double diameter, double density);
