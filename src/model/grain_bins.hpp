// The model's classes in the bins of the sieve data: which classes each bin holds, and the
// loads per bin that a sieve would find.
#pragma once

#include <cstdio>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "core/status.hpp"

// How close to a bin edge a class's phi may lie before the bin it belongs to is in doubt.
constexpr double BIN_EDGE_DOUBT = 1e-9;

// The phi of each of er.part_steps classes, as the set-up gives it: MAX_GRAINSIZE, plus the
// class width added once per class.
void class_phis(const Eruption& er, double* phis);

// Sets g.first_class from the classes of `er`: a class belongs to bin k when edge k <= phi <
// edge k+1; classes outside every bin are not compared. Writes each bin's classes to `log`.
// Returns STATUS_FAILED, with one line on standard error naming the file `name` and the edges'
// line, when a class's phi lies within BIN_EDGE_DOUBT of an edge, or a bin holds no class (the
// line says which PART_STEPS, MAX_GRAINSIZE and MIN_GRAINSIZE would fill every bin), or the
// block cannot be allocated.
Status bin_classes(const Eruption& er, const char* name, FILE* log, GrainSizeData& g);

// The load of bin k from the per-class loads `by_class` of a point: the sum of its classes'
// loads, in class order from 0.0.
inline double bin_load(const GrainSizeData& g, const double* by_class, int32_t k) {
  double load = 0.0;
  for (int32_t i = g.first_class[k]; i < g.first_class[k + 1]; i++) load = load + by_class[i];
  return load;
}
