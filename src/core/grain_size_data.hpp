// The sieved grain sizes at the sites: weight percents in phi bins at some of the points, and
// which of the model's classes each bin holds. A plain record, its blocks owned by whoever reads
// it; every block is null and every count 0 when no grain sizes were given.
#pragma once

#include <cstdint>

struct GrainSizeData {
  int32_t bins = 0;                // phi bins, coarse to fine
  double* edges = nullptr;         // bins + 1 edges, strictly increasing; bin k is [edge k, edge k+1)
  int32_t sites = 0;               // points with grain sizes, in the file's order
  int32_t* point = nullptr;        // per site: the point's index in the points (from 0)
  int32_t* line = nullptr;         // per site: its line in the file, for messages
  double* percent = nullptr;       // sites x bins weight percents, site after site
  int32_t edges_line = 0;          // the line of the edges in the file
  // The classes of each bin, a run of consecutive classes: bin k holds classes first_class[k]
  // to first_class[k + 1] - 1 (bins + 1 entries); set once the classes are binned.
  int32_t* first_class = nullptr;
  double class_weight = 1.0;       // CLASS_WEIGHT: what the grain sizes' misfit counts for
};
