#include "model/fall_check.hpp"

#include <cmath>

#include "model/aggregation.hpp"
#include "model/deposit.hpp"
#include "model/grain.hpp"
#include "model/grain_bins.hpp"

namespace {

// A row's grains and the inputs its size and its density come from.
struct RowGrains {
  double phi;
  double diameter;
  double density;
  FallCause size;
  FallCause weight;
};

bool finite_above_zero(double x) { return std::isfinite(x) && x > 0.0; }

// Which density a class of size `phi` takes: the pumice's, the lithic's, or between them the one
// that is not a finite number above 0, else the one that makes it too light (the lesser) or too
// great (the greater).
FallCause class_density_cause(const Eruption& er, double phi, bool too_light) {
  if (phi <= PUMICE_PHI) return FallCause::PUMICE_DENSITY;
  if (phi >= LITHIC_PHI) return FallCause::LITHIC_DENSITY;
  if (!finite_above_zero(er.pumice_density)) return FallCause::PUMICE_DENSITY;
  if (!finite_above_zero(er.lithic_density)) return FallCause::LITHIC_DENSITY;
  const bool pumice_lesser = er.pumice_density <= er.lithic_density;
  return pumice_lesser == too_light ? FallCause::PUMICE_DENSITY : FallCause::LITHIC_DENSITY;
}

// The rows of the table, as the set-up takes their grains; returns their count.
int32_t table_grains(const Eruption& er, RowGrains* rows) {
  double phis[MAX_PART_STEPS];
  class_phis(er, phis);
  for (int32_t i = 0; i < er.part_steps; i++) {
    const double phi = phis[i];
    rows[i] = {phi, phi2m(phi), particle_density(phi, er.lithic_density, er.pumice_density),
               i == 0 ? FallCause::COARSEST_CLASS_SIZE : FallCause::CLASS_SIZES, FallCause::NONE};
  }
  int32_t count = er.part_steps;
  if (forms_aggregates(er)) {
    const Aggregation& a = er.aggregation;
    rows[count++] = {a.phi, phi2m(a.phi), a.density, FallCause::AGGREGATE_SIZE,
                     FallCause::AGGREGATE_DENSITY};
  }
  return count;
}

// Whether the eddy law can spread a fall that takes `seconds`.
bool spreadable(double seconds) {
  return std::isfinite(seconds) && std::isfinite(pow(seconds, EDDY_LAW_EXPONENT));
}

}  // namespace

FallFault first_fall_fault(const Eruption& er, double ground) {
  if (er.part_steps < 1 || er.part_steps > MAX_PART_STEPS) return FallFault{};
  RowGrains rows[MAX_TABLE_ROWS];
  const int32_t count = table_grains(er, rows);
  double densest = 0.0;
  for (int32_t i = 0; i < count; i++)
    if (finite_above_zero(rows[i].density) && rows[i].density > densest) densest = rows[i].density;

  const double vent = er.vent_elevation;
  const double drop = vent - ground;
  for (int32_t i = 0; i < count; i++) {
    const RowGrains& g = rows[i];
    FallFault f;
    f.row = i;
    f.phi = g.phi;
    f.diameter = g.diameter;
    f.density = g.density;
    if (!finite_above_zero(g.diameter)) {
      f.cause = g.size;
      f.failure = FallFailure::DIAMETER;
      return f;
    }
    if (!finite_above_zero(g.density)) {
      f.cause = g.weight != FallCause::NONE ? g.weight : class_density_cause(er, g.phi, false);
      f.failure = FallFailure::DENSITY;
      return f;
    }
    f.failure = FallFailure::TOO_SLOW;
    f.metres = 1.0;
    f.seconds = part_fall_time(vent, f.metres, g.diameter, g.density);
    if (!spreadable(f.seconds)) {
      if (!std::isfinite(air_density(vent)))
        f.cause = FallCause::VENT_AIR;
      else if (!spreadable(part_fall_time(vent, f.metres, g.diameter, densest)))
        f.cause = g.size;
      else
        f.cause = g.weight != FallCause::NONE ? g.weight : class_density_cause(er, g.phi, true);
      return f;
    }
    if (drop > 0.0) {
      f.metres = drop;
      f.seconds = part_fall_time(vent, drop, g.diameter, g.density);
      if (!spreadable(f.seconds)) {
        f.cause = FallCause::GROUND;
        return f;
      }
    }
  }
  return FallFault{};
}
