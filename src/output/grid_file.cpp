/*
 * Opens a grid file as a step of its own, then writes the header and rows to that stream. Write
 * errors are not tested value by value but left to close_written_file.
 */
#include "output/grid_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "output/written_file.hpp"

Status open_grid_file(const char* path, FILE** out) {
  *out = fopen(path, "w");
  if (*out == nullptr) {
    fprintf(stderr, "Cannot open grid file=[%s]:[%s]. Exiting.\n", path, strerror(errno));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status write_ascii_grid(FILE* out, const char* path, const MapGrid& grid, const double* loads) {
  fprintf(out, "ncols %d\nnrows %d\n", grid.ncols, grid.nrows);
  fprintf(out, "xllcenter %.17g\nyllcenter %.17g\n", grid.west, grid.south);
  fprintf(out, "cellsize %.17g\nNODATA_value -9999\n", grid.spacing);
  // The file starts with the northern row while loads starts in the south: with 3 rows of 4
  // columns, the first row written begins at loads[8].
  for (int32_t j = grid.nrows - 1; j >= 0; j--) {
    const double* row = loads + (size_t)j * (size_t)grid.ncols;
    for (int32_t i = 0; i < grid.ncols; i++) {
      if (i > 0) fputc(' ', out);
      if (std::isfinite(row[i]))
        fprintf(out, "%.17g", row[i]);
      else
        fputs("-9999", out);
    }
    fputc('\n', out);
  }
  int err;
  if (!close_written_file(out, &err)) {
    fprintf(stderr, "Cannot write grid file=[%s]:[%s]. Exiting.\n", path, strerror(err));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}
