#include "output/grid_file.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"
#include "output/written_file.hpp"

Status open_grid_file(const char* path, FILE** out) {
  *out = fopen(path, "w");
  if (*out == nullptr) return refuse_file("open", "grid", path, errno);
  return STATUS_OK;
}

namespace {
// The text of a grid's rows, gathered in a buffer of this many bytes and written whenever it
// cannot hold one more value.
constexpr size_t ROW_TEXT_BYTES = 1 << 16;
constexpr size_t VALUE_TEXT_BYTES = 32;  // "%.17g" of a double takes at most 24

// Appends `value` as "%.17g" prints it, or -9999 when it is not finite. std::to_chars with the
// general format and a precision gives printf's text for that format and precision, at a
// fraction of its cost.
char* append_value(char* at, double value) {
  if (!std::isfinite(value)) {
    memcpy(at, "-9999", 5);
    return at + 5;
  }
  return std::to_chars(at, at + VALUE_TEXT_BYTES, value, std::chars_format::general, 17).ptr;
}
}  // namespace

Status write_ascii_grid(FILE* out, const char* path, const MapGrid& grid, const double* loads) {
  fprintf(out, "ncols %d\nnrows %d\n", grid.ncols, grid.nrows);
  fprintf(out, "xllcenter %.17g\nyllcenter %.17g\n", grid.west, grid.south);
  fprintf(out, "cellsize %.17g\nNODATA_value -9999\n", grid.spacing);
  char text[ROW_TEXT_BYTES];
  char* const start = text;
  char* const full = start + ROW_TEXT_BYTES - VALUE_TEXT_BYTES - 2;
  char* at = start;
  for (int32_t j = grid.nrows - 1; j >= 0; j--) {
    const double* row = loads + (size_t)j * (size_t)grid.ncols;
    for (int32_t i = 0; i < grid.ncols; i++) {
      if (at >= full) {
        fwrite(start, 1, (size_t)(at - start), out);
        at = start;
      }
      if (i > 0) *at++ = ' ';
      at = append_value(at, row[i]);
    }
    *at++ = '\n';
  }
  fwrite(start, 1, (size_t)(at - start), out);
  int err;
  if (close_written_file(out, &err) != STATUS_OK) return refuse_file("write", "grid", path, err);
  return STATUS_OK;
}
