#include "model/grid_product.hpp"

#include <cstring>

#include "model/grid_factors.hpp"

namespace {
// Four doubles; where the instructions are narrower the compiler splits each operation, lane by
// lane as ever, so the bits do not change.
typedef double Lanes __attribute__((vector_size(32)));

// The tile's rows of nodes held in registers, GRID_TILE_COLUMNS / 4 Lanes a row, while the
// chunk's cells go by: each node's sum takes one product per cell, in slot order, as the direct
// sum does.
template <int>
inline __attribute__((always_inline)) void products(const uint64_t* mask, const double* north,
                                                    const double* east, double* tile,
                                                    size_t stride) {
  static_assert(GRID_TILE_COLUMNS % 4 == 0, "whole Lanes to a row");
  constexpr int ROWS = GRID_TILE_ROWS, HALVES = GRID_TILE_COLUMNS / 4;
  Lanes c[ROWS][HALVES];
#pragma GCC unroll 4
  for (int r = 0; r < ROWS; r++)
#pragma GCC unroll 2
    for (int v = 0; v < HALVES; v++) memcpy(&c[r][v], tile + r * stride + 4 * v, sizeof(Lanes));
  // The slots go by in runs of consecutive bits, each run a counted loop.
  for (int32_t w = 0; w < GRID_MASK_WORDS; w++) {
    uint64_t bits = mask[w];
    while (bits != 0) {
      const int start = __builtin_ctzll(bits);
      const uint64_t rest = ~(bits >> start);
      const int length = rest == 0 ? 64 : __builtin_ctzll(rest);
      bits = start + length >= 64 ? 0 : bits & (~(uint64_t)0 << (start + length));
      const size_t k0 = (size_t)w * 64 + (size_t)start;
      const double* a = north + k0 * ROWS;
      const double* b = east + k0 * GRID_TILE_COLUMNS;
      const double* const a_end = a + (size_t)length * ROWS;
      for (; a != a_end; a += ROWS, b += GRID_TILE_COLUMNS) {
        Lanes east_lanes[HALVES];
#pragma GCC unroll 2
        for (int v = 0; v < HALVES; v++) memcpy(&east_lanes[v], b + 4 * v, sizeof(Lanes));
#pragma GCC unroll 4
        for (int r = 0; r < ROWS; r++) {
          const Lanes north_lanes = {a[r], a[r], a[r], a[r]};
#pragma GCC unroll 2
          for (int v = 0; v < HALVES; v++) c[r][v] = c[r][v] + north_lanes * east_lanes[v];
        }
      }
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < ROWS; r++)
#pragma GCC unroll 2
    for (int v = 0; v < HALVES; v++) memcpy(tile + r * stride + 4 * v, &c[r][v], sizeof(Lanes));
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void tile_products_avx2(const uint64_t* mask, const double* north,
                                                        const double* east, double* tile,
                                                        size_t stride) {
  products<0>(mask, north, east, tile, stride);
}
#endif
}  // namespace

void tile_products_plain(const uint64_t* mask, const double* north, const double* east,
                         double* tile, size_t stride) {
  products<0>(mask, north, east, tile, stride);
}

#if defined(__x86_64__)
const TileProducts TILE_PRODUCTS_AVX2 = tile_products_avx2;
#else
const TileProducts TILE_PRODUCTS_AVX2 = nullptr;
#endif

TileProducts tile_products_here() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return tile_products_avx2;
#endif
  return tile_products_plain;
}
