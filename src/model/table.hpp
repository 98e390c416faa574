// Integration table: released mass, fall time and wind drift per grain-size class and column step.
#pragma once

#include "vulmar.hpp"

// PART_STEPS rows of COL_STEPS cells, rebuilt by every set-up.
extern TableCell** T;

extern double SCALED_EDDY_CONST;

// The forward model's own reference to the log stream.
extern FILE* model_log;
