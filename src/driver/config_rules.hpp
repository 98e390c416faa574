// What the configuration's checks take from the layers above the input: the plume models, the
// kinds of misfit and the model's check of the grains' falls.
#pragma once

#include "input/config.hpp"
#include "inversion/misfit.hpp"
#include "model/fall_check.hpp"
#include "model/plume.hpp"

inline ConfigRules config_rules() {
  return ConfigRules{PLUME_MODELS, MISFIT_KINDS, first_fall_fault};
}
