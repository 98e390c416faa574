// Whether the rows of an eruption's table fall as the model can compute them, and if not, which
// input of the eruption is the cause. The check is the model's (it takes the model's formulas of
// diameter, density and settling); the configuration's checks are handed it by the driver.
#pragma once

#include <cstdint>

#include "core/records.hpp"

// The input that makes a row's fall one the model cannot compute.
enum class FallCause : uint8_t {
  NONE,
  COARSEST_CLASS_SIZE,  // the first class's phi: MAX_GRAINSIZE
  CLASS_SIZES,          // a later class's phi, stepped towards MIN_GRAINSIZE
  PUMICE_DENSITY,
  LITHIC_DENSITY,
  AGGREGATE_SIZE,       // AGGREGATE_PHI
  AGGREGATE_DENSITY,
  VENT_AIR,             // the air at the vent's elevation, denser than any number
  GROUND,               // the ground the grains fall to, that far below the vent
};

// What fails: a diameter or a density that is not a finite number above 0, or a fall whose time
// is longer than the eddy diffusion law can spread (its power of that law not a finite number).
enum class FallFailure : uint8_t { NONE, DIAMETER, DENSITY, TOO_SLOW };

struct FallFault {
  FallCause cause = FallCause::NONE;
  FallFailure failure = FallFailure::NONE;
  int32_t row = -1;      // the table's row: a class from 0, or part_steps for the aggregates
  double phi = 0;        // the row's size
  double diameter = 0;   // m
  double density = 0;    // kg/m3
  double metres = 0;     // TOO_SLOW: the height of the fall
  double seconds = 0;    // TOO_SLOW: its time
};

// The first row of `er`'s table (the classes, then the aggregates when they form) that cannot
// fall one metre from the vent, or, when `ground` lies below the vent, down to `ground`, as the
// model computes falls; cause NONE when every row can. Takes `er` as checked before it: PART_STEPS
// from 1 to MAX_PART_STEPS, PLUME_HEIGHT above VENT_ELEVATION.
typedef FallFault (*FallCheck)(const Eruption& er, double ground);
