#include "model/grid_product.hpp"

#include <cstring>

#include "model/grid_factors.hpp"

namespace {
// Four doubles; where the instructions are narrower the compiler splits each operation, lane by
// lane as ever, so the bits do not change.
typedef double Lanes __attribute__((vector_size(32)));

// The tile's four rows of eight nodes held in registers while the chunk's cells go by: each
// node's sum takes one product per cell, in slot order, as the direct sum does.
template <int>
inline __attribute__((always_inline)) void products(const uint64_t* mask, const double* north,
                                                    const double* east, double* tile,
                                                    size_t stride) {
  static_assert(GRID_TILE_ROWS == 4 && GRID_TILE_COLUMNS == 8, "the tile this code holds");
  double* const t[4] = {tile, tile + stride, tile + 2 * stride, tile + 3 * stride};
  Lanes c00, c01, c10, c11, c20, c21, c30, c31;
  memcpy(&c00, t[0], sizeof c00);
  memcpy(&c01, t[0] + 4, sizeof c01);
  memcpy(&c10, t[1], sizeof c10);
  memcpy(&c11, t[1] + 4, sizeof c11);
  memcpy(&c20, t[2], sizeof c20);
  memcpy(&c21, t[2] + 4, sizeof c21);
  memcpy(&c30, t[3], sizeof c30);
  memcpy(&c31, t[3] + 4, sizeof c31);
  // The slots go by in runs of consecutive bits, each run a counted loop.
  for (int32_t w = 0; w < GRID_MASK_WORDS; w++) {
    uint64_t bits = mask[w];
    while (bits != 0) {
      const int start = __builtin_ctzll(bits);
      const uint64_t rest = ~(bits >> start);
      const int length = rest == 0 ? 64 : __builtin_ctzll(rest);
      bits = start + length >= 64 ? 0 : bits & (~(uint64_t)0 << (start + length));
      const size_t k0 = (size_t)w * 64 + (size_t)start;
      const double* a = north + k0 * GRID_TILE_ROWS;
      const double* b = east + k0 * GRID_TILE_COLUMNS;
      const double* const a_end = a + (size_t)length * GRID_TILE_ROWS;
      for (; a != a_end; a += GRID_TILE_ROWS, b += GRID_TILE_COLUMNS) {
        Lanes b0, b1;
        memcpy(&b0, b, sizeof b0);
        memcpy(&b1, b + 4, sizeof b1);
        const Lanes a0 = {a[0], a[0], a[0], a[0]};
        c00 = c00 + a0 * b0;
        c01 = c01 + a0 * b1;
        const Lanes a1 = {a[1], a[1], a[1], a[1]};
        c10 = c10 + a1 * b0;
        c11 = c11 + a1 * b1;
        const Lanes a2 = {a[2], a[2], a[2], a[2]};
        c20 = c20 + a2 * b0;
        c21 = c21 + a2 * b1;
        const Lanes a3 = {a[3], a[3], a[3], a[3]};
        c30 = c30 + a3 * b0;
        c31 = c31 + a3 * b1;
      }
    }
  }
  memcpy(t[0], &c00, sizeof c00);
  memcpy(t[0] + 4, &c01, sizeof c01);
  memcpy(t[1], &c10, sizeof c10);
  memcpy(t[1] + 4, &c11, sizeof c11);
  memcpy(t[2], &c20, sizeof c20);
  memcpy(t[2] + 4, &c21, sizeof c21);
  memcpy(t[3], &c30, sizeof c30);
  memcpy(t[3] + 4, &c31, sizeof c31);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void tile_products_avx2(const uint64_t* mask,
                                                        const double* north,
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
