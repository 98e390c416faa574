// A map grid's deposit as a product of per-cell factors. A cell's Gaussian is isotropic, so on
// nodes that share one elevation it splits into a factor of the node's northing and one of its
// easting:
//
//   P exp(-((y - c_n)^2 + (x - c_e)^2) / w) = exp(-(y - c_n)^2 / w) x P exp(-(x - c_e)^2 / w)
//
// with (c_n, c_e) the centre's offsets north and east of the vent, w the spread and P the peak,
// the load at the centre. The map is then the product of a table of rows by cells (the north
// factors) and one of cells by columns (the east factors, with the peak). Cells go in chunks of
// GRID_CHUNK_CELLS; a chunk's factors are laid out in blocks of GRID_TILE_ROWS rows and panels of
// GRID_TILE_COLUMNS columns, the layout the product reads them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.hpp"

// Nodes of one tile of the product, and cells of one chunk (a multiple of 64: one bit of a mask
// word per cell).
constexpr int32_t GRID_TILE_ROWS = 4;
constexpr int32_t GRID_TILE_COLUMNS = 8;
constexpr int32_t GRID_CHUNK_CELLS = 256;
constexpr int32_t GRID_MASK_WORDS = GRID_CHUNK_CELLS / 64;

// The nodes along one axis of a grid, or of a piece of it: node n's offset from the vent is
// (origin + (first + n) x spacing) - vent, as a point at the grid's node first + n computes it.
struct GridAxis {
  double origin;
  double spacing;
  double vent;
  int32_t first;
  int32_t count;
  // Nodes per block of the factor tables along this axis.
  int32_t block;
  int32_t blocks() const { return (count + block - 1) / block; }
  // The piece of `n` nodes from node `from` of this one.
  GridAxis piece(int32_t from, int32_t n) const {
    return {origin, spacing, vent, first + from, n, block};
  }
};

// The rows (northings, blocks of GRID_TILE_ROWS) and the columns (eastings, panels of
// GRID_TILE_COLUMNS) of `grid` around the vent of `er`.
GridAxis grid_rows(const MapGrid& grid, const Eruption& er);
GridAxis grid_columns(const MapGrid& grid, const Eruption& er);

// Where a cell's factors along an axis are not 0: nodes first to end - 1 (first == end: none).
struct FactorWindow {
  int32_t first = 0;
  int32_t end = 0;
};

// The factor tables of chunks of cells along one axis, kept from call to call so that nothing is
// allocated once they have grown. A chunk holds `slots` cells (GRID_CHUNK_CELLS, or every cell
// when there are fewer); the cell in slot k of chunk h has its factor at node n, of block
// b = n / block, in values[((h x blocks + b) x slots + k) x block + n % block], its window in
// windows[h x slots + k], and in masks[(h x blocks + b) x GRID_MASK_WORDS + k / 64] bit k % 64
// set when its window reaches block b. Only the blocks a window reaches are written: the
// product reads no others.
struct AxisFactors {
  int32_t slots = 0;
  int32_t chunks = 0;
  int32_t blocks = 0;
  int32_t block = 0;
  std::vector<double> values;
  std::vector<FactorWindow> windows;
  std::vector<uint64_t> masks;
  // Sizes the tables for `chunks` chunks of `slots` cells along `axis`.
  void resize(const GridAxis& axis, int32_t slots, int32_t chunks);
  // The factors of chunk h's block b, slot by slot.
  const double* block_values(int32_t h, int32_t b) const {
    return values.data() + ((size_t)h * (size_t)blocks + (size_t)b) * (size_t)slots * (size_t)block;
  }
  const uint64_t* block_mask(int32_t h, int32_t b) const {
    return masks.data() + ((size_t)h * (size_t)blocks + (size_t)b) * GRID_MASK_WORDS;
  }
};

// The working space of a factored grid.
struct GridScratch {
  std::vector<double> centre_north, centre_east;  // per cell, from the vent
  AxisFactors north, east;
};

// Every cell's centre offsets from its shape (the centre's distance from the vent along its
// drift). Returns false when a cell cannot be factored exactly: a centre, a spread or a peak
// not finite, a spread not above 0 or a peak below 0 (the direct sum then serves).
bool cell_centres(const double* cos_dir, const double* sin_dir, const double* centre,
                  const double* spread, const double* peak, size_t cells, GridScratch& g);

// The exponent at an offset `d` from the vent of a Gaussian centred `c` from it with spread `w`,
// -(d - c)^2 / w, and the factor it gives: exp of it, 0 below EXP_UNDERFLOW.
inline double axis_exponent(double d, double c, double w) {
  const double off = d - c;
  return -(off * off) / w;
}
double factor_of_exponent(double q);
inline double gaussian_factor(double d, double c, double w) {
  return factor_of_exponent(axis_exponent(d, c, w));
}

// Fills slot k of chunk h along `axis` with scale x gaussian_factor at each node (scale 1 for the
// north factors, the cell's peak for the east ones), and its window. The exp is taken only at
// the nodes within reach of the centre; the others are 0 without it.
void fill_axis_factors(const GridAxis& axis, double c, double w, double scale, int32_t h, int32_t k,
                       AxisFactors& f);

// Sets the mask of chunk h's block b from the windows of the chunk's first `cells` slots.
void mark_block(int32_t h, int32_t b, int32_t cells, AxisFactors& f);
