// Particle physics: grain size to diameter, density, class weight, settling time.
#pragma once

// The air the grains fall through: its density at sea level, 1.293 kg/m3 (dry air at 0 degrees C
// and 101.325 kPa), falling off with height as rho_a(z) = 1.293 exp(-z / 8200), an exponential
// atmosphere of scale height 8200 m; its dynamic viscosity mu = 1.8325e-5 Pa s (air at about
// 24 degrees C by Sutherland's law), the same at every height.
constexpr double SEA_LEVEL_AIR_DENSITY = 1.293;     // kg/m3
constexpr double AIR_DENSITY_SCALE_HEIGHT = 8200.0;  // m
constexpr double AIR_VISCOSITY = 1.8325e-5;          // Pa s
constexpr double GRAVITY = 9.81;                     // m/s2

// The settling velocity of a grain of diameter d and density rho_p, by the three drag laws of
// Kunii and Levenspiel (Fluidization Engineering, 1969), each over its range of the Reynolds
// number Re = rho_a d v / mu (the bounds this model takes):
//   laminar (Stokes), Re < 6:        v = g rho_p d^2 / (18 mu)
//   intermediate, 6 <= Re < 500:     v = d (4 g^2 rho_p^2 / (225 mu rho_a))^(1/3)
//   turbulent (Newton), Re >= 500:   v = sqrt(3.1 g rho_p d / rho_a)
constexpr double LAMINAR_REYNOLDS_LIMIT = 6.0;
constexpr double TURBULENT_REYNOLDS_FROM = 500.0;
constexpr double TURBULENT_DRAG_FACTOR = 3.1;
// The laws' products of constants, as the model holds them: 18 and 225 times the viscosity of
// air, 4 g^2 (one unit in the last place above 384.9444, as 4 x 9.81 x 9.81 rounds), 1/3.
constexpr double AIR_VISCOSITY_x_18 = 0.00032985;
constexpr double AIR_VISCOSITY_x_225 = 0.004123125;
constexpr double GRAV_SQRD_x_4 = 384.94440000000003;
constexpr double ONE_THIRD = 0.3333333333333333;

// Grains of phi -1 and coarser have the pumice density, of phi 7 and finer the lithic one, and
// linearly between: the pumice threshold's phi minus the lithic one's.
constexpr double PUMICE_PHI_MINUS_LITHIC_PHI = -8.0;
// Grains of this phi and finer have the lithic density; of PUMICE_PHI and coarser, the pumice's.
constexpr double LITHIC_PHI = 7.0;
constexpr double PUMICE_PHI = -1.0;

// The grain-size distribution's constants, from STD_GRAINSIZE.
struct GrainSizeConstants {
  double two_x_sigma_sqrd;    // 2 x STD_GRAINSIZE^2
  double normalising_factor;  // 1 / (sqrt(2 pi) x STD_GRAINSIZE)
};

// The constants of the grain-size distribution of spread `std_grainsize`.
GrainSizeConstants grain_size_constants(double std_grainsize);
// Diameter in metres of a grain of size phi: 2^-phi mm.
double phi2m(double phi);
// Density of a grain of size phi, linear between pumice (phi -1) and lithic (phi 7); 0 for NaN.
double particle_density(double phi, double lithic_density, double pumice_density);
// Share of the erupted mass in the class of size phi and the given width: the normal density in
// phi about the median, of spread STD_GRAINSIZE, times the width.
double pdf_grainsize(const GrainSizeConstants& g, double median, double phi, double width);
// Density of the air at elevation z (m above sea level), kg/m3: rho_a(z) above.
double air_density(double z);
// Seconds to fall through a layer of thickness h whose top is at elevation z, h / v with the
// settling velocity v of the drag laws above in the air at z.
double part_fall_time(double z, double h, double diameter, double density);
