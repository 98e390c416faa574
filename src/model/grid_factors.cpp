#include "model/grid_factors.hpp"

#include <algorithm>
#include <cmath>

#include "model/deposit.hpp"

GridAxis grid_rows(const MapGrid& grid, const Eruption& er) {
  return {grid.south, grid.spacing, er.vent_northing, 0, grid.nrows, GRID_TILE_ROWS};
}

GridAxis grid_columns(const MapGrid& grid, const Eruption& er) {
  return {grid.west, grid.spacing, er.vent_easting, 0, grid.ncols, GRID_TILE_COLUMNS};
}

void AxisFactors::resize(const GridAxis& axis, int32_t cells_per_chunk, int32_t chunk_count) {
  slots = cells_per_chunk;
  chunks = chunk_count;
  blocks = axis.blocks();
  block = axis.block;
  const size_t held = (size_t)chunks * (size_t)blocks;
  values.resize(held * (size_t)slots * (size_t)block);
  windows.resize((size_t)chunks * (size_t)slots);
  masks.resize(held * GRID_MASK_WORDS);
}

bool cell_centres(const double* cos_dir, const double* sin_dir, const double* centre,
                  const double* spread, const double* peak, size_t cells, GridScratch& g) {
  g.centre_north.resize(cells);
  g.centre_east.resize(cells);
  for (size_t c = 0; c < cells; c++) {
    const double north = centre[c] * cos_dir[c], east = centre[c] * sin_dir[c];
    if (!std::isfinite(north) || !std::isfinite(east) || !std::isfinite(spread[c]) ||
        !(spread[c] > 0.0) || !std::isfinite(peak[c]) || !(peak[c] >= 0.0))
      return false;
    g.centre_north[c] = north;
    g.centre_east[c] = east;
  }
  return true;
}

double factor_of_exponent(double q) { return q < EXP_UNDERFLOW ? 0.0 : exp(q); }

namespace {
// The nodes within reach of a Gaussian centred c from the vent with spread w: beyond them the
// exponent lies below EXP_UNDERFLOW. The reach is widened by a node on each side and by far more
// than the rounding of a node's offset, so that every node left out has a factor of 0.
struct Reach {
  int32_t first, last;  // last < first: none
};

Reach reach_of(const GridAxis& axis, double c, double w) {
  const double base = axis.origin - axis.vent;
  const double span = (double)(axis.first + axis.count) * axis.spacing;
  const double r = sqrt(-EXP_UNDERFLOW * w) * (1.0 + 1e-9) +
                   1e-9 * (fabs(axis.origin) + fabs(axis.vent) + fabs(c) + span);
  double lo = floor((c - r - base) / axis.spacing) - 1.0 - (double)axis.first;
  double hi = ceil((c + r - base) / axis.spacing) + 1.0 - (double)axis.first;
  // Clamped as doubles first: a reach far beyond the grid is no integer's.
  const double top = (double)(axis.count - 1);
  lo = std::min(std::max(lo, 0.0), top + 1.0);
  hi = std::min(std::max(hi, -1.0), top);
  return {(int32_t)lo, (int32_t)hi};
}

size_t slot_index(const AxisFactors& f, int32_t h, int32_t n, int32_t k) {
  const size_t b = (size_t)(n / f.block), r = (size_t)(n % f.block);
  return (((size_t)h * (size_t)f.blocks + b) * (size_t)f.slots + (size_t)k) * (size_t)f.block + r;
}
}  // namespace

void fill_axis_factors(const GridAxis& axis, double c, double w, double scale, int32_t h, int32_t k,
                       AxisFactors& f) {
  const Reach reach = reach_of(axis, c, w);
  FactorWindow& window = f.windows[(size_t)h * (size_t)f.slots + (size_t)k];
  window = FactorWindow{};
  if (reach.last < reach.first) return;
  int32_t first = -1, last = -1;
  // Node n's factor at at[r] of its block, the next block's slot `step` doubles on. The
  // exponents of a run of nodes first, all together, then one exp each.
  const size_t step = (size_t)f.slots * (size_t)f.block;
  int32_t r = reach.first % f.block;
  double* at = f.values.data() + slot_index(f, h, reach.first - r, k);
  constexpr int32_t RUN = 128;
  double q[RUN];
  for (int32_t n0 = reach.first; n0 <= reach.last; n0 += RUN) {
    const int32_t count = std::min(RUN, reach.last + 1 - n0);
#pragma omp simd
    for (int32_t i = 0; i < count; i++)
      q[i] = axis_exponent((axis.origin + (double)(axis.first + n0 + i) * axis.spacing) - axis.vent,
                           c, w);
    for (int32_t i = 0; i < count; i++) {
      const double v = scale * factor_of_exponent(q[i]);
      at[r] = v;
      if (v != 0.0) {
        if (first < 0) first = n0 + i;
        last = n0 + i;
      }
      if (++r == f.block) {
        r = 0;
        at += step;
      }
    }
  }
  if (first < 0) return;
  window = FactorWindow{first, last + 1};
  // The blocks the window reaches are read whole: their nodes out of reach (and past the grid's
  // last node) hold 0.
  const int32_t from = (first / axis.block) * axis.block;
  const int32_t to = (last / axis.block + 1) * axis.block;
  for (int32_t n = from; n < reach.first; n++) f.values[slot_index(f, h, n, k)] = 0.0;
  for (int32_t n = reach.last + 1; n < to; n++) f.values[slot_index(f, h, n, k)] = 0.0;
}

void mark_block(int32_t h, int32_t b, int32_t cells, AxisFactors& f) {
  const int32_t lo = b * f.block, hi = lo + f.block;
  uint64_t* mask = f.masks.data() + ((size_t)h * (size_t)f.blocks + (size_t)b) * GRID_MASK_WORDS;
  for (int32_t w = 0; w < GRID_MASK_WORDS; w++) mask[w] = 0;
  const FactorWindow* windows = f.windows.data() + (size_t)h * (size_t)f.slots;
  for (int32_t k = 0; k < cells; k++)
    if (windows[k].first < hi && windows[k].end > lo) mask[k / 64] |= (uint64_t)1 << (k % 64);
}
