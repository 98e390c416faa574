// Grain sizes and settling: diameters, densities, class weights and fall times through a layer.
#include <cmath>
#include <initializer_list>
#include <limits>

#include <gtest/gtest.h>

#include "model/grain.hpp"

namespace {

// The class weights read the constants of the grain-size distribution; here those of a spread
// of 1 phi.
class Grain : public ::testing::Test {
 protected:
  const GrainSizeConstants g = grain_size_constants(1.0);
};

TEST_F(Grain, PhiToMetres) {
  struct Case { double phi, metres; };
  for (Case c : {Case{0.0, 0.001}, Case{-1.0, 0.002}, Case{4.0, 0.0000625}, Case{1.0, 0.0005},
                 Case{-2.0, 0.004}, Case{10.0, 0.001 / 1024.0}}) {
    SCOPED_TRACE(c.phi);
    EXPECT_EQ(phi2m(c.phi), c.metres);
  }
  EXPECT_NEAR(phi2m(0.5), 0.00070710678118654752, 1e-18);
}

TEST_F(Grain, DensityBetweenPumiceAndLithic) {
  struct Case { double phi, density; };
  for (Case c : {Case{7.0, 2500.0}, Case{8.5, 2500.0}, Case{-1.0, 1000.0}, Case{-3.0, 1000.0},
                 Case{3.0, 1750.0}, Case{0.0, 1187.5}, Case{6.5, 2406.25}}) {
    SCOPED_TRACE(c.phi);
    EXPECT_EQ(particle_density(c.phi, 2500.0, 1000.0), c.density);
  }
  EXPECT_EQ(particle_density(std::nan(""), 2500.0, 1000.0), 0.0);
}

// The ends and the slope of the ramp both come from the arguments: a second pair of densities,
// with a span of 2500 instead of 1500, shows that no other span is read.
TEST_F(Grain, DensityRampFromItsArguments) {
  EXPECT_EQ(particle_density(7.0, 3000.0, 500.0), 3000.0);
  EXPECT_EQ(particle_density(-1.0, 3000.0, 500.0), 500.0);
  EXPECT_EQ(particle_density(-0.5, 3000.0, 500.0), 656.25);  // 3000 - 7.5 * 2500 / 8
  EXPECT_EQ(particle_density(3.0, 3000.0, 500.0), 1750.0);   // 3000 - 4 * 2500 / 8
}

TEST_F(Grain, ClassWeightIsNormalDensityTimesWidth) {
  // At the median the exponential is 1: the largest weight, 1 / 2.506628 per phi of width.
  EXPECT_EQ(pdf_grainsize(g, 0.5, 0.5, 0.25), g.normalising_factor * 0.25);
  EXPECT_NEAR(pdf_grainsize(g, 0.5, 0.5, 0.25), 0.25 / 2.506628, 1e-16);
  // One standard deviation either side: exp(-1/2) of the peak, the same on both sides.
  double peak = pdf_grainsize(g, 2.0, 2.0, 1.0);
  EXPECT_NEAR(pdf_grainsize(g, 2.0, 3.0, 1.0) / peak, std::exp(-0.5), 1e-15);
  EXPECT_EQ(pdf_grainsize(g, 2.0, 1.0, 1.0), pdf_grainsize(g, 2.0, 3.0, 1.0));
  EXPECT_LT(pdf_grainsize(g, 2.0, 3.5, 1.0), pdf_grainsize(g, 2.0, 3.0, 1.0));

  // Fine classes over +-10 standard deviations hold the whole distribution; the truncated
  // 2.506628 for the square root of two pi leaves it 1.1e-7 above 1.
  double sum = 0.0;
  for (int k = -2000; k < 2000; k++) sum += pdf_grainsize(g, 0.0, (k + 0.5) * 0.005, 0.005);
  EXPECT_NEAR(sum, 2.5066282746310002 / 2.506628, 1e-12);
}

// Reference fall times at z = h = 1000 m with lithic 2500 and pumice 1000, one particle in each
// regime (air density 1.144553 there).
TEST_F(Grain, FallTimeReferenceValues) {
  struct Case { double phi, density, time, last_digit; };
  for (Case c : {Case{4.0, 1937.5, 4442.687, 0.001}, Case{1.0, 1375.0, 372.9492, 0.0001},
                 Case{-2.0, 1000.0, 97.00018, 0.00001}}) {
    SCOPED_TRACE(c.phi);
    double rho = particle_density(c.phi, 2500.0, 1000.0);
    EXPECT_EQ(rho, c.density);
    EXPECT_NEAR(part_fall_time(1000.0, 1000.0, phi2m(c.phi), rho), c.time, c.last_digit / 2);
  }
}

// The Reynolds numbers of a particle with the model's order of operations. They only serve to
// find the density at which a regime boundary is met exactly; the checks are on the fall times.
double air_density(double z) { return 1.293 * std::exp((-z) / 8200.0); }
double laminar_reynolds(double z, double d, double rho) {
  double v = (((9.81 * rho) * d) * d) / 0.00032985;
  return ((air_density(z) * d) * v) / 1.8325e-5;
}
double intermediate_reynolds(double z, double d, double rho) {
  double a = air_density(z);
  double v = std::pow(((384.94440000000003 * rho) * rho) / (a * 0.004123125), 0.3333333333333333) * d;
  return ((a * d) * v) / 1.8325e-5;
}

// Smallest density whose Reynolds number reaches `target`, or NaN when no density meets it
// exactly for this diameter.
double density_meeting(double (*reynolds)(double, double, double), double z, double d,
                       double target) {
  double lo = 1.0, hi = 1e6;
  for (int i = 0; i < 200; i++) {
    double mid = 0.5 * (lo + hi);
    if (reynolds(z, d, mid) < target) lo = mid; else hi = mid;
  }
  while (reynolds(z, d, std::nextafter(hi, 0.0)) >= target) hi = std::nextafter(hi, 0.0);
  return reynolds(z, d, hi) == target ? hi : std::nan("");
}

// At a boundary the velocities of the two regimes do not meet, so the fall time jumps between
// two neighbouring densities. At a laminar Reynolds number of 6 the intermediate velocity is
// (5.76 / 6)^(1/3) of the laminar one; at an intermediate Reynolds number of 500 the turbulent
// one is (23.25 / sqrt(500))^(1/2) times the intermediate one (both worked out by hand from the
// three velocity laws with Re = rho_a d v / mu). Seeing that jump between the density just
// below the boundary and the density that meets it exactly shows that the boundary value
// itself takes the next regime.
struct Boundary {
  const char* name;
  double (*reynolds)(double, double, double);
  double target;
  double speed_ratio;  // velocity at the boundary over the velocity just below it
  std::initializer_list<double> diameters;
};

TEST_F(Grain, RegimeChangesExactlyAtReynoldsSixAndFiveHundred) {
  const Boundary boundaries[] = {
      {"laminar to intermediate at 6", laminar_reynolds, 6.0, std::cbrt(0.96),
       {0.0001, 0.00012, 0.00015, 0.0002}},
      {"intermediate to turbulent at 500", intermediate_reynolds, 500.0,
       std::sqrt(23.25 / std::sqrt(500.0)), {0.0015, 0.0012, 0.001, 0.002}}};
  for (const Boundary& b : boundaries) {
    SCOPED_TRACE(b.name);
    for (double z : {0.0, 1000.0, 8200.0}) {
      double d = 0, rho = std::nan("");
      for (double candidate : b.diameters) {
        rho = density_meeting(b.reynolds, z, candidate, b.target);
        d = candidate;
        if (!std::isnan(rho)) break;
      }
      ASSERT_FALSE(std::isnan(rho)) << "no density meets the boundary exactly at z=" << z;
      double below = std::nextafter(rho, 0.0);
      double above = std::nextafter(rho, 1e9);
      ASSERT_LT(b.reynolds(z, d, below), b.target);

      double t_below = part_fall_time(z, 1000.0, d, below);
      double t_at = part_fall_time(z, 1000.0, d, rho);
      double t_above = part_fall_time(z, 1000.0, d, above);
      EXPECT_NEAR(t_below / t_at, b.speed_ratio, 1e-9) << "z=" << z;
      EXPECT_NEAR(t_at / t_above, 1.0, 1e-12) << "z=" << z;
    }
  }
}

TEST_F(Grain, LayerOfNoThicknessTakesNoTime) {
  for (double phi : {4.0, 1.0, -2.0}) {
    SCOPED_TRACE(phi);
    EXPECT_EQ(part_fall_time(1000.0, 0.0, phi2m(phi), particle_density(phi, 2500.0, 1000.0)), 0.0);
  }
}

TEST_F(Grain, ParticleOfNoDensityNeverArrives) {
  EXPECT_EQ(part_fall_time(1000.0, 1000.0, 0.001, 0.0), std::numeric_limits<double>::infinity());
}

// The air density, 1.293 * exp(-z / 8200), falls by a factor e from sea level to 8200 m. The
// laminar velocity ignores it; the intermediate one goes as its -1/3 power and the turbulent one
// as its -1/2 power, so fall times between the two elevations scale by 1, e^(-1/3) and e^(-1/2).
// The three reference particles keep their regimes over that range.
TEST_F(Grain, AirDensityScalesFallTimesByRegime) {
  struct Case { double phi, ratio; };
  for (Case c : {Case{4.0, 1.0}, Case{1.0, std::exp(-1.0 / 3.0)}, Case{-2.0, std::exp(-0.5)}}) {
    SCOPED_TRACE(c.phi);
    double d = phi2m(c.phi), rho = particle_density(c.phi, 2500.0, 1000.0);
    double ratio = part_fall_time(8200.0, 1000.0, d, rho) / part_fall_time(0.0, 1000.0, d, rho);
    EXPECT_NEAR(ratio, c.ratio, 1e-12);
  }
}

// A phi-3 grain (1750 kg/m3) is past the laminar boundary at sea level (Re about 7.2) and inside
// it at 8200 m (about 2.6) and at 16400 m (about 1): the same fall time at the two upper
// elevations, where the velocity does not see the air, and a slower one at sea level.
TEST_F(Grain, SameParticleChangesRegimeWithElevation) {
  double d = phi2m(3.0), rho = particle_density(3.0, 2500.0, 1000.0);
  double t_high = part_fall_time(16400.0, 1000.0, d, rho);
  EXPECT_EQ(part_fall_time(8200.0, 1000.0, d, rho), t_high);
  EXPECT_GT(part_fall_time(0.0, 1000.0, d, rho), t_high * 1.001);
}

}  // namespace
