/*
 * Defines two global step counts, both starting at zero.
 */
#include "vulmar.hpp"

int32_t PART_STEPS = 0;
int32_t COL_STEPS = 0;
