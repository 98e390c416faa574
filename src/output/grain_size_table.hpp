// The sieved grain sizes against the model's: the (site, bin) pairs as forward mode prints them
// and as the report keeps them.
#pragma once

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/status.hpp"

// The pairs' loads, site after site in the file's order, bins in order; g.sites x g.bins values.
struct GrainSizePairs {
  const GrainSizeData* data;
  const double* observed;  // kg/m2
  const double* computed;  // kg/m2
};

// The misfit of an evaluation with grain sizes, in its two parts and combined.
struct MisfitParts {
  double loads;
  double grain_sizes;
  double combined;
};

// Writes on standard output a header, one line per pair (the point's number, the bin's two
// edges in phi, observed and computed, "%.17g"), then the misfit of the loads, of the grain
// sizes and the combined one, "# misfit" last. Returns STATUS_FAILED, with the message written,
// when standard output cannot take it.
Status write_grain_size_table(const GrainSizePairs& pairs, const MisfitParts& misfit);

// Writes the pairs to `path` as CSV: the point's number, the bin's edges, observed and computed,
// the observed percent as the sieve data gave it, and the computed load as a percent of the
// point's computed load (empty where that load is 0), "%.17g". Returns STATUS_FAILED, with a line naming the file, when it cannot be written.
Status write_fit_classes_csv(const char* path, const GrainSizePairs& pairs, const PointSet& pts);
