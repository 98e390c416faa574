/*
 * Writes a coordinate system's text as one line to a path made from the grid's own or given
 * outright.
 */
#include "output/prj_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"
#include "output/file_names.hpp"

std::string prj_path_beside(const char* grid_path) { return path_with_extension(grid_path, ".prj"); }

Status write_prj_beside(const char* grid_path, const char* wkt) {
  return write_prj_file(prj_path_beside(grid_path), wkt);
}

Status write_prj_file(const std::string& path, const char* wkt) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) return refuse_file("open", "projection", path.c_str(), errno);
  bool failed = fprintf(out, "%s\n", wkt) < 0;
  // fclose stands first so that it runs even after a failed fprintf; buffered text may fail only
  // here.
  failed = fclose(out) != 0 || failed;
  if (failed) return refuse_file("write", "projection", path.c_str(), errno);
  return STATUS_OK;
}
