#include "input/reanalysis_in_child.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/alloc.hpp"
#include "input/reanalysis_directory.hpp"
#include "input/reanalysis_grib.hpp"
#include "input/reanalysis_wire.hpp"

namespace {

// The request: the vent's two numbers, then the path.
std::string request_of(const char* path, const LonLat& vent) {
  std::string request((const char*)&vent, sizeof vent);
  return request + path;
}

// What `path` is: a directory, a GRIB file, or (anything else) a netCDF file.
enum WindAt { WIND_AT_DIRECTORY, WIND_AT_GRIB, WIND_AT_NETCDF };

WindAt wind_at(const char* path) {
  if (is_wind_directory(path)) return WIND_AT_DIRECTORY;
  FILE* in = fopen(path, "rb");
  if (in == nullptr) return WIND_AT_NETCDF;
  const WindFileKind kind = wind_file_kind(in);
  fclose(in);
  return kind == WIND_FILE_GRIB ? WIND_AT_GRIB : WIND_AT_NETCDF;
}

// The library that reads it, for a failure's line.
const char* library_of(WindAt at) {
  return at == WIND_AT_DIRECTORY ? "netCDF or ecCodes" : at == WIND_AT_GRIB ? "ecCodes" : "netCDF";
}

// The child's work: the file or directory read at the vent, as bytes.
Status read_requested(const std::string& request, std::string& reply) {
  LonLat vent;
  if (request.size() < sizeof vent) return STATUS_FAILED;
  memcpy(&vent, request.data(), sizeof vent);
  const std::string path = request.substr(sizeof vent);
  ReanalysisWind w;
  const WindAt at = wind_at(path.c_str());
  const Status read = at == WIND_AT_DIRECTORY ? read_wind_directory(path.c_str(), vent, w)
                      : at == WIND_AT_GRIB    ? read_grib(path.c_str(), vent, w)
                                              : read_reanalysis(path.c_str(), vent, w);
  if (read != STATUS_OK) return STATUS_FAILED;
  reanalysis_to_bytes(w, reply);
  return STATUS_OK;
}

// The bytes to read: the file's, or those of every file in the directory.
double bytes_of(const char* path, WindAt at) {
  struct stat st;
  if (at != WIND_AT_DIRECTORY) return stat(path, &st) == 0 ? (double)st.st_size : 0.0;
  double bytes = 0.0;
  if (DIR* d = opendir(path)) {
    while (const dirent* e = readdir(d))
      if (stat((std::string(path) + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        bytes += (double)st.st_size;
    closedir(d);
  }
  return bytes;
}

// 60 s, and 60 s more for each whole gigabyte to read: a corrupt download that hangs the
// library shows within a minute or two, while a big file has the time its reading takes.
double time_limit(double bytes) { return 60.0 + 60.0 * std::floor(bytes / 1e9); }

}  // namespace

Status read_reanalysis_in_child(const char* path, const LonLat& vent, ReanalysisWind& out,
                                const ChildReading& how) {
  const WindAt at = wind_at(path);
  const char* library = library_of(at);
  const double seconds = how.seconds > 0.0 ? how.seconds : time_limit(bytes_of(path, at));
  ChildOutcome o = run_in_child(how.job != nullptr ? how.job : read_requested, request_of(path, vent),
                                seconds, how.host);
  // What the reader wrote, as it would have written it here. After a crash, what it wrote is
  // the library's, left out, but a sanitizer's report in a sanitizer build is shown.
#if defined(__SANITIZE_ADDRESS__)
  const bool show = true;
#else
  const bool show = o.end == CHILD_READ || o.end == CHILD_REFUSED;
#endif
  if (show) fwrite(o.messages.data(), 1, o.messages.size(), stderr);
  if (o.end == CHILD_REFUSED) return STATUS_FAILED;
  if (o.end != CHILD_READ) return report_child_failure("Wind file", path, library, o);
  Status whole = STATUS_OK;
  if (within_memory([&] { whole = reanalysis_from_bytes(o.reply, out); }) != STATUS_OK) {
    o.end = CHILD_NO_MEMORY;
    return report_child_failure("Wind file", path, library, o);
  }
  if (whole == STATUS_OK) return STATUS_OK;
  return refuse_wind(path, "could not be read: the reader's result came back damaged");
}
