// The shape of a kind of misfit: its row in the table of kinds (defined by the inversion layer,
// handed to the configuration's checks by the driver), with what the kind needs of a run.
#pragma once

#include <cstdint>

// One kind of misfit: its MISFIT number, the last word of the results header, what one point
// with observed load o and computed load c adds to the sum, given the load floor f, and what the
// kind needs: a LOAD_FLOOR it can divide by or add, observed loads it can weigh or take the
// logarithm of.
struct MisfitKind {
  int32_t id;
  const char* header_word;
  double (*term)(double o, double c, double f);
  bool needs_load_floor;          // LOAD_FLOOR must be a finite number above 0
  bool needs_non_negative_loads;  // every observed load must be at least 0
};

// The table of kinds and its length.
struct MisfitKindTable {
  const MisfitKind* rows;
  int count;
};

// The row of `id`, or null.
inline const MisfitKind* find_misfit_kind(MisfitKindTable table, int64_t id) {
  for (int k = 0; k < table.count; k++)
    if (table.rows[k].id == id) return &table.rows[k];
  return nullptr;
}
