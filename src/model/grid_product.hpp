// The product of a chunk's factor tables on one tile of GRID_TILE_ROWS x GRID_TILE_COLUMNS nodes:
// every node adds the products of its cells one after the other, in the cells' order, with
// separate multiplies and adds. The order of a node's additions is the same whatever the
// instructions' width, so every variant gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

// Adds to the tile's node (r, i) at tile[r x stride + i] north[k x GRID_TILE_ROWS + r] x
// east[k x GRID_TILE_COLUMNS + i] for every slot k whose bit is set in mask (GRID_MASK_WORDS
// words), k increasing.
typedef void (*TileProducts)(const uint64_t* mask, const double* north, const double* east,
                             double* tile, size_t stride);

// The variant for any processor of the architecture.
void tile_products_plain(const uint64_t* mask, const double* north, const double* east,
                         double* tile, size_t stride);
// The variant for processors with AVX2 (four doubles an instruction), or null where the build
// has none.
extern const TileProducts TILE_PRODUCTS_AVX2;
// The widest variant that this processor runs.
TileProducts tile_products_here();
