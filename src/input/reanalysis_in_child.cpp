#include "input/reanalysis_in_child.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/alloc.hpp"
#include "input/reanalysis_wire.hpp"

namespace {

// The request: the vent's two numbers, then the path.
std::string request_of(const char* path, const LonLat& vent) {
  std::string request((const char*)&vent, sizeof vent);
  return request + path;
}

// The child's work: the file read at the vent, as bytes.
Status read_requested(const std::string& request, std::string& reply) {
  LonLat vent;
  if (request.size() < sizeof vent) return STATUS_FAILED;
  memcpy(&vent, request.data(), sizeof vent);
  const std::string path = request.substr(sizeof vent);
  ReanalysisWind w;
  if (read_reanalysis(path.c_str(), vent, w) != STATUS_OK) return STATUS_FAILED;
  reanalysis_to_bytes(w, reply);
  return STATUS_OK;
}

// 60 s, and 60 s more for each whole gigabyte of the file: a corrupt download that hangs the
// library shows within a minute or two, while a big file has the time its reading takes.
double time_limit(const char* path) {
  struct stat st;
  const double bytes = stat(path, &st) == 0 ? (double)st.st_size : 0.0;
  return 60.0 + 60.0 * std::floor(bytes / 1e9);
}

}  // namespace

Status read_reanalysis_in_child(const char* path, const LonLat& vent, ReanalysisWind& out,
                                const ChildReading& how) {
  const double seconds = how.seconds > 0.0 ? how.seconds : time_limit(path);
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
  if (o.end != CHILD_READ) return report_child_failure("Wind file", path, "netCDF", o);
  Status whole = STATUS_OK;
  if (within_memory([&] { whole = reanalysis_from_bytes(o.reply, out); }) != STATUS_OK) {
    o.end = CHILD_NO_MEMORY;
    return report_child_failure("Wind file", path, "netCDF", o);
  }
  if (whole == STATUS_OK) return STATUS_OK;
  return refuse_wind(path, "could not be read: the reader's result came back damaged");
}
