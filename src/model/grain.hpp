// Particle physics: grain size to diameter, density, class weight, settling time.
#pragma once

// Derived model constants read here; every set-up assigns them.
extern double AIR_VISCOSITY_x_18;
extern double AIR_VISCOSITY_x_225;
extern double GRAV_SQRD_x_4;
extern double ONE_THIRD;
extern double PUMICE_DIAMETER_THRESHOLD_minus_LITHIC_DIAMETER_THRESHOLD;
extern double LITHIC_DENSITY_minus_PUMICE_DENSITY;
extern double TWO_x_PART_SIGMA_SIZE;
extern double PDF_GRAINSIZE_DEMON1;

// Diameter in metres of a grain of size phi.
double phi2m(double phi);
// Density of a grain of size phi, linear between pumice (phi -1) and lithic (phi 7); 0 for NaN.
double particle_density(double phi, double lithic_density, double pumice_density);
// Share of the erupted mass in the class of size phi and the given width.
double pdf_grainsize(double median, double phi, double width);
// Seconds to fall through a layer of thickness h whose top is at elevation z.
double part_fall_time(double z, double h, double diameter, double density);
