// The directory a mode writes its products in (--report DIR, --hazard DIR).
#pragma once

#include "core/status.hpp"

// Creates the directory `dir` of a run's products (and any missing parent), or reuses it when it
// is a directory the run may write in. Returns STATUS_FAILED after one line naming it as the
// `what` directory ("report", "hazard") when it cannot.
Status make_output_dir(const char* dir, const char* what);
