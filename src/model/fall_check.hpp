// The model's own check of an eruption's grains: every row of its table falls as the model can
// compute it (core/fall_check.hpp). The driver hands it to the configuration's checks.
#pragma once

#include "core/fall_check.hpp"

// The first row of `er`'s table whose grains cannot fall one metre from the vent, or, when
// `ground` lies below the vent, down to `ground`, as part_fall_time computes falls; cause NONE
// when every row can (a FallCheck). Row by row, in table order: the diameter and the density must
// be finite numbers above 0, and the fall's time t must be one the eddy diffusion law can
// spread (t and t^EDDY_LAW_EXPONENT finite). A fall too slow is put down to the air at the vent
// when that is denser than any number, else to the row's size when a grain of that size would
// be too slow at the table's greatest density too, else to its density.
FallFault first_fall_fault(const Eruption& er, double ground);
