/*
 * Derives the projection file's path from the grid's and writes the text there, replacing the
 * content of a file already so named.
 */
#include "output/prj_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string prj_path_beside(const char* grid_path) {
  std::string path = grid_path;
  size_t name_start = path.find_last_of('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  // A dot in a directory name must not count: "v1.2/ash" has its dot before name_start and gives
  // "v1.2/ash.prj", while "ash.v2.tif" gives "ash.v2.prj".
  size_t dot = path.find_last_of('.');
  // As GDAL resets an extension: from the last dot of the file name on, even one that opens it.
  if (dot != std::string::npos && dot >= name_start) path.erase(dot);
  return path + ".prj";
}

Status write_prj_beside(const char* grid_path, const char* wkt) {
  const std::string path = prj_path_beside(grid_path);
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "Cannot open projection file=[%s]:[%s]. Exiting.\n", path.c_str(),
            strerror(errno));
    return STATUS_FAILED;
  }
  bool failed = fprintf(out, "%s\n", wkt) < 0;
  // fclose stands first so that the file is closed even after a failed fprintf; buffered text may
  // fail to be written only here.
  failed = fclose(out) != 0 || failed;
  if (failed) {
    fprintf(stderr, "Cannot write projection file=[%s]:[%s]. Exiting.\n", path.c_str(),
            strerror(errno));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}
