/*
 * Makes a directory with its parents, or accepts one already there, after checking its kind and
 * access.
 */
#include "output/output_dir.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

Status make_output_dir(const char* dir, const char* what) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int err = ec ? ec.value() : 0;
  if (err == 0 || err == EEXIST) {
    // EEXIST does not tell what holds the name, so anything but a directory becomes ENOTDIR.
    if (!std::filesystem::is_directory(dir, ec))
      err = ENOTDIR;
    else
      err = access(dir, W_OK | X_OK) == 0 ? 0 : errno;
  }
  if (err != 0) {
    fprintf(stderr, "Cannot create %s directory=[%s]:[%s]. Exiting.\n", what, dir, strerror(err));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}
