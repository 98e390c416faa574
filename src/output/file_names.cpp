/*
 * Derives the names a product is written under and moves finished files to their final name. The
 * path functions only edit strings around the extension found by one shared helper, while the
 * write goes to a ".part" name and is renamed only on success, so a failed write never touches the
 * file already at the path.
 */
#include "output/file_names.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/refusals.hpp"

namespace {

// Where the extension of the file name in `path` begins, or npos when it has none.
size_t extension_at(const std::string& path) {
  // A dot in a directory name is no extension: in "out.d/map" the last dot is at 3 but the name
  // starts at 6, so the result is npos.
  size_t name_start = path.find_last_of('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = path.find_last_of('.');
  return dot != std::string::npos && dot >= name_start ? dot : std::string::npos;
}

}  // namespace

std::string path_with_extension(const std::string& path, const std::string& extension) {
  // With npos the substr takes the whole path, so the extension is simply appended.
  return path.substr(0, extension_at(path)) + extension;
}

std::string path_with_infix(const std::string& path, const std::string& infix) {
  size_t dot = extension_at(path);
  if (dot == std::string::npos) return path + infix;
  return path.substr(0, dot) + infix + path.substr(dot);
}

std::string temporary_path(const std::string& path) { return path_with_infix(path, ".part"); }

std::string crs_probe_path(const std::string& path) { return path_with_extension(path, ".crs.nc"); }

Status write_then_rename(const std::string& path,
                         const std::function<Status(const std::string& temporary)>& write) {
  const std::string temporary = temporary_path(path);
  if (write(temporary) != STATUS_OK) {
    remove(temporary.c_str());
    return STATUS_FAILED;
  }
  return rename_into_place(temporary, path);
}

Status rename_into_place(const std::string& written, const std::string& path) {
  if (rename(written.c_str(), path.c_str()) == 0) return STATUS_OK;
  // Reported before the removal below, which could overwrite errno.
  const Status refused = refuse_rename("map", written.c_str(), path.c_str(), errno);
  remove(written.c_str());
  return refused;
}
