#include "model/grid_deposit.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/deposit.hpp"
#include "model/grid_factors.hpp"
#include "model/grid_product.hpp"

// Row blocks whose north factors stay in the core's own cache while the east panels go by, and
// column panels taken together as one unit of the product's work.
constexpr int32_t GRID_GROUP_BLOCKS = 32;
constexpr int32_t GRID_UNIT_PANELS = 4;
// A grid is computed in pieces of at most this many rows and columns, and on a team in batches of
// at most this many chunks of cells: the factor tables stay within (rows + columns) x cells
// doubles of a piece and a batch, whatever the grid's shape and the column's steps.
constexpr int32_t GRID_PIECE_NODES = 1024;
constexpr int32_t GRID_TEAM_CHUNKS = 16;

namespace {
// What the phases of the product of one piece share.
struct Product {
  GridAxis rows, columns;  // the piece's
  GridScratch& g;
  const CellShapes& shapes;
  double* loads;  // the piece's first node
  size_t stride;  // nodes from one row of the grid to the next
  TileProducts kernel;
  int32_t cells;
  int32_t chunks() const { return (cells + GRID_CHUNK_CELLS - 1) / GRID_CHUNK_CELLS; }
  int32_t chunk_cells(int32_t chunk) const {
    return std::min(GRID_CHUNK_CELLS, cells - chunk * GRID_CHUNK_CELLS);
  }
  int32_t blocks() const { return rows.blocks() + columns.blocks(); }
  int32_t groups() const { return (rows.blocks() + GRID_GROUP_BLOCKS - 1) / GRID_GROUP_BLOCKS; }
  int32_t panel_sets() const {
    return (columns.blocks() + GRID_UNIT_PANELS - 1) / GRID_UNIT_PANELS;
  }
  int32_t units() const { return groups() * panel_sets(); }
};

// Cell c's north and east factors, into chunk h of the tables.
void fill_cell(const Product& m, int32_t c, int32_t h) {
  const int32_t k = c % GRID_CHUNK_CELLS;
  const double w = m.shapes.spread[(size_t)c];
  fill_axis_factors(m.rows, m.g.centre_north[(size_t)c], w, 1.0, h, k, m.g.north);
  fill_axis_factors(m.columns, m.g.centre_east[(size_t)c], w, m.shapes.factor[(size_t)c], h, k,
                    m.g.east);
}

// The mask of block x of chunk h (the row blocks first, then the column panels), whose cells
// came from chunk `chunk`.
void mark(const Product& m, int32_t h, int32_t chunk, int32_t x) {
  const int32_t row_blocks = m.rows.blocks(), count = m.chunk_cells(chunk);
  if (x < row_blocks)
    mark_block(h, x, count, m.g.north);
  else
    mark_block(h, x - row_blocks, count, m.g.east);
}

// The tile of row block q and column panel p: its nodes' sums go on with chunk h's products.
// A tile at the piece's edge is added in a tile of its own and copied back.
void add_tile(const Product& m, int32_t h, int32_t q, int32_t p) {
  const uint64_t* north_mask = m.g.north.block_mask(h, q);
  const uint64_t* east_mask = m.g.east.block_mask(h, p);
  uint64_t mask[GRID_MASK_WORDS];
  uint64_t any = 0;
  for (int32_t w = 0; w < GRID_MASK_WORDS; w++) {
    mask[w] = north_mask[w] & east_mask[w];
    any |= mask[w];
  }
  if (any == 0) return;
  const double* north = m.g.north.block_values(h, q);
  const double* east = m.g.east.block_values(h, p);
  const int32_t r0 = q * GRID_TILE_ROWS, i0 = p * GRID_TILE_COLUMNS;
  const int32_t nr = std::min(GRID_TILE_ROWS, m.rows.count - r0);
  const int32_t ni = std::min(GRID_TILE_COLUMNS, m.columns.count - i0);
  double* corner = m.loads + (size_t)r0 * m.stride + (size_t)i0;
  if (nr == GRID_TILE_ROWS && ni == GRID_TILE_COLUMNS) {
    m.kernel(mask, north, east, corner, m.stride);
    return;
  }
  double tile[GRID_TILE_ROWS * GRID_TILE_COLUMNS] = {};
  for (int32_t r = 0; r < nr; r++)
    memcpy(tile + r * GRID_TILE_COLUMNS, corner + (size_t)r * m.stride,
           (size_t)ni * sizeof(double));
  m.kernel(mask, north, east, tile, GRID_TILE_COLUMNS);
  for (int32_t r = 0; r < nr; r++)
    memcpy(corner + (size_t)r * m.stride, tile + r * GRID_TILE_COLUMNS,
           (size_t)ni * sizeof(double));
}

// One unit of the product's work with chunk h's factors: the tiles of one group of row blocks in
// a few column panels, panel by panel.
void add_unit(const Product& m, int32_t h, int32_t u) {
  const int32_t group = u / m.panel_sets(), set = u % m.panel_sets();
  const int32_t q0 = group * GRID_GROUP_BLOCKS;
  const int32_t q1 = std::min(q0 + GRID_GROUP_BLOCKS, m.rows.blocks());
  const int32_t p0 = set * GRID_UNIT_PANELS;
  const int32_t p1 = std::min(p0 + GRID_UNIT_PANELS, m.columns.blocks());
  for (int32_t p = p0; p < p1; p++)
    for (int32_t q = q0; q < q1; q++) add_tile(m, h, q, p);
}

// On one thread: the chunks one after the other, each in tables that stay in the core's caches.
void product_alone(const Product& m) {
  const int32_t slots = std::min(m.cells, GRID_CHUNK_CELLS);
  m.g.north.resize(m.rows, slots, 1);
  m.g.east.resize(m.columns, slots, 1);
  for (int32_t chunk = 0; chunk < m.chunks(); chunk++) {
    const int32_t first = chunk * GRID_CHUNK_CELLS, count = m.chunk_cells(chunk);
    for (int32_t c = first; c < first + count; c++) fill_cell(m, c, 0);
    for (int32_t x = 0; x < m.blocks(); x++) mark(m, 0, chunk, x);
    for (int32_t u = 0; u < m.units(); u++) add_unit(m, 0, u);
  }
}

// Over a team: a batch of chunks' factors at once, then every unit through the batch's chunks in
// order, so that the team meets twice a batch.
void product_on_team(const Product& m) {
  const int32_t held = std::min(m.chunks(), GRID_TEAM_CHUNKS);
  m.g.north.resize(m.rows, std::min(m.cells, GRID_CHUNK_CELLS), held);
  m.g.east.resize(m.columns, std::min(m.cells, GRID_CHUNK_CELLS), held);
  const int32_t units = m.units(), blocks = m.blocks();
  for (int32_t batch = 0; batch < m.chunks(); batch += held) {
    const int32_t chunks = std::min(held, m.chunks() - batch);
    const int32_t first = batch * GRID_CHUNK_CELLS;
    const int32_t end = std::min(m.cells, first + chunks * GRID_CHUNK_CELLS);
#pragma omp parallel
    {
      // Runs of cells to each thread: a thread's factors lie side by side.
#pragma omp for schedule(static, 16)
      for (int32_t c = first; c < end; c++) fill_cell(m, c, (c - first) / GRID_CHUNK_CELLS);
#pragma omp for schedule(static)
      for (int32_t x = 0; x < chunks * blocks; x++)
        mark(m, x / blocks, batch + x / blocks, x % blocks);
#pragma omp for schedule(dynamic, 1)
      for (int32_t u = 0; u < units; u++)
        for (int32_t h = 0; h < chunks; h++) add_unit(m, h, u);
    }
  }
}

// Every node that came out not finite, again as deposit_at_point computes it.
void redo_not_finite(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                     const WindLevel* wind, double* loads) {
  for (int32_t j = 0; j < grid.nrows; j++)
    for (int32_t i = 0; i < grid.ncols; i++) {
      double& load = loads[(size_t)j * (size_t)grid.ncols + (size_t)i];
      if (std::isfinite(load)) continue;
      Point node{};
      node.elevation = grid.elevation;
      node.northing = grid.south + (double)j * grid.spacing;
      node.easting = grid.west + (double)i * grid.spacing;
      deposit_at_point(s, er, node, wind);
      load = node.calculated_mass;
    }
}
}  // namespace

void deposit_on_grid(const ModelSetup& s, const Eruption& er, const MapGrid& grid,
                     const WindLevel* wind, double* loads, DepositScratch& w) {
  if (grid.ncols < 1 || grid.nrows < 1) return;
  const CellShapes& shapes = w.above;
  // The aggregates' row, last of the table, is left out when it adds nothing.
  int32_t live_rows = s.rows;
  if (live_rows > 0 && row_adds_nothing(s, live_rows - 1)) live_rows--;
  const size_t cells = (size_t)live_rows * (size_t)s.col_steps;
  GridScratch& g = w.grid;
  if (grid_shapes(s, er, grid, wind, w.above) == ON_ITS_OWN ||
      !cell_centres(shapes.cos_dir.data(), shapes.sin_dir.data(), shapes.centre.data(),
                    shapes.spread.data(), shapes.factor.data(), cells, g)) {
    deposit_on_grid_direct(s, er, grid, wind, loads, w);
    return;
  }
  const size_t nodes = (size_t)grid.ncols * (size_t)grid.nrows;
  std::fill(loads, loads + nodes, 0.0);
  const bool team = (int64_t)(cells * nodes) >= w.parallel_min_work && omp_get_max_threads() > 1;
  const GridAxis rows = grid_rows(grid, er), columns = grid_columns(grid, er);
  for (int32_t j = 0; j < grid.nrows; j += GRID_PIECE_NODES)
    for (int32_t i = 0; i < grid.ncols; i += GRID_PIECE_NODES) {
      const Product m{rows.piece(j, std::min(GRID_PIECE_NODES, grid.nrows - j)),
                      columns.piece(i, std::min(GRID_PIECE_NODES, grid.ncols - i)),
                      g,
                      shapes,
                      loads + (size_t)j * (size_t)grid.ncols + (size_t)i,
                      (size_t)grid.ncols,
                      tile_products_here(),
                      (int32_t)cells};
      if (team)
        product_on_team(m);
      else
        product_alone(m);
    }
  redo_not_finite(s, er, grid, wind, loads);
}
