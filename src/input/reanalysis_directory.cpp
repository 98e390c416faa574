#include "input/reanalysis_directory.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input/netcdf_fields.hpp"
#include "input/reanalysis_fields.hpp"
#include "input/reanalysis_grib.hpp"

namespace {

struct OpenDirectory {
  DIR* dir = nullptr;
  ~OpenDirectory() {
    if (dir != nullptr) closedir(dir);
  }
};

struct OpenStream {
  FILE* file = nullptr;
  ~OpenStream() {
    if (file != nullptr) fclose(file);
  }
};

// A name as a comment line of the profile may hold it: a control byte shown as "?".
std::string shown(const std::string& name) {
  std::string text = name;
  for (char& c : text)
    if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
  return text;
}

// The entries of the directory `path`, "." and ".." aside, in name order (of their bytes).
Status list_directory(const char* path, std::vector<std::string>& names) {
  OpenDirectory d;
  d.dir = opendir(path);
  if (d.dir == nullptr) return refuse_wind_file(path, "the directory cannot be listed: %s", strerror(errno));
  errno = 0;
  while (const dirent* e = readdir(d.dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    errno = 0;
  }
  if (errno != 0) return refuse_wind_file(path, "the directory cannot be listed: %s", strerror(errno));
  std::sort(names.begin(), names.end());
  return STATUS_OK;
}

// What an entry of the directory is: a wind file of a kind, or why it is skipped (null when it
// is read). Returns STATUS_FAILED, with the line written, for a file that cannot be opened.
Status kind_of_entry(const std::string& path, const std::string& name, WindFileKind* kind, const char** skipped) {
  *skipped = nullptr;
  struct stat st;
  if (name[0] == '.') *skipped = "a hidden file";
  else if (stat(path.c_str(), &st) != 0) *skipped = "a link to nothing";
  else if (S_ISDIR(st.st_mode)) *skipped = "a subdirectory";
  else if (!S_ISREG(st.st_mode)) *skipped = "not a regular file";
  if (*skipped != nullptr) return STATUS_OK;
  OpenStream in;
  in.file = fopen(path.c_str(), "rb");
  if (in.file == nullptr) return refuse_wind_file(path.c_str(), "cannot be opened: %s", strerror(errno));
  *kind = wind_file_kind(in.file);
  if (*kind == WIND_FILE_TEXT) *skipped = "neither netCDF nor GRIB";
  if (*kind == WIND_FILE_ZIP) *skipped = "a zip archive";
  return STATUS_OK;
}

// The fields of one file of the directory, whatever of u, v and a height it holds; *skipped says
// why a file is skipped (null when it is read): a netCDF file of none of them (NCEP's air.1992.nc
// beside its winds).
Status read_file_fields(const std::string& path, WindFileKind kind, const LonLat& vent,
                        const ReanalysisLimits& limits, VentFields& out, std::string& layout,
                        std::vector<std::string>& notes, const char** skipped) {
  *skipped = nullptr;
  if (kind == WIND_FILE_GRIB) return read_grib_fields(path.c_str(), vent, limits, false, out, layout, notes);
  bool none_held = false;
  if (read_netcdf_fields(path.c_str(), vent, limits, out, layout, notes, &none_held) != STATUS_OK) return STATUS_FAILED;
  if (none_held) *skipped = "netCDF of none of u, v and the height";
  return STATUS_OK;
}

// Adds the fields of the file `name` to the directory's `all`, whose first file is `first`.
Status add_fields(VentFields& all, VentFields& one, const std::string& name, const std::string& first) {
  if (all.sources.empty() && all.fields.empty()) {
    for (int n = 0; n < 4; n++) all.nodes[n] = one.nodes[n];
  } else {
    for (int n = 0; n < 4; n++)
      if (!same_node(one.nodes[n], all.nodes[n]))
        return refuse_wind_file(one.path.c_str(), "its grid round the vent is not that of %s: node %d at "
                                "longitude %g, latitude %g, against %g, %g", first.c_str(), n + 1,
                                one.nodes[n].longitude, one.nodes[n].latitude, all.nodes[n].longitude,
                                all.nodes[n].latitude);
  }
  for (int q = 0; q < WIND_QUANTITIES; q++)
    if (all.names[q].empty()) all.names[q] = one.names[q];
  const int32_t base = (int32_t)all.sources.size();
  for (const std::string& s : one.sources) all.sources.push_back(shown(name) + " " + s);
  if (one.sources.empty()) all.sources.push_back(shown(name));
  for (VentField f : one.fields) {
    f.source = one.sources.empty() ? base : base + f.source;
    all.fields.push_back(f);
  }
  return STATUS_OK;
}

}  // namespace

bool is_wind_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

Status read_wind_directory(const char* path, const LonLat& vent, ReanalysisWind& out,
                           const ReanalysisLimits& limits) {
  std::vector<std::string> names, files, notes, skipped;
  if (list_directory(path, names) != STATUS_OK) return STATUS_FAILED;
  VentFields all;
  all.path = path;
  all.vent = vent;
  std::string first;
  const std::string dir = std::string(path) + (std::string(path).back() == '/' ? "" : "/");
  size_t windless = 0;  // netCDF files of none of u, v and the height
  for (const std::string& name : names) {
    const std::string file = dir + name;
    WindFileKind kind = WIND_FILE_TEXT;
    const char* why = nullptr;
    VentFields one;
    std::string layout;
    std::vector<std::string> file_notes;
    if (kind_of_entry(file, name, &kind, &why) != STATUS_OK ||
        (why == nullptr && read_file_fields(file, kind, vent, limits, one, layout, file_notes, &why) != STATUS_OK))
      return STATUS_FAILED;
    if (why != nullptr) {
      skipped.push_back("skipped: " + shown(name) + " (" + why + ")");
      windless += kind == WIND_FILE_NETCDF ? 1 : 0;
      continue;
    }
    if (first.empty()) first = shown(name);
    if (add_fields(all, one, name, first) != STATUS_OK) return STATUS_FAILED;
    files.push_back(file);
    notes.push_back("file " + shown(name) + ": " + layout);
    for (const std::string& n : file_notes) notes.push_back(shown(name) + ": " + n);
  }
  if (files.empty() && windless > 0)
    return refuse_wind_file(path, "its %zu netCDF files hold none of u, v and the height (%zu other entries)",
                            windless, names.size() - windless);
  if (files.empty())
    return refuse_wind_file(path, "the directory holds no netCDF or GRIB file (%zu other entries)", names.size());
  std::string missing;
  static const char* const WANTED[WIND_QUANTITIES] = {"height (geopotential or geopotential height)",
                                                      "u (eastward wind)", "v (northward wind)"};
  for (int q = 0; q < WIND_QUANTITIES; q++)
    if (all.names[q].empty()) missing += std::string(missing.empty() ? "" : ", nor ") + WANTED[q];
  if (!missing.empty())
    return refuse_wind_file(path, "its %zu files give no %s", files.size(), missing.c_str());
  if (assemble_wind(all, limits.values_a_node, out) != STATUS_OK) return STATUS_FAILED;
  out.kind = "directory";
  out.files = files;
  char layout[400];
  snprintf(layout, sizeof layout, "%s %s %s from %zu files", all.names[WIND_HEIGHT].c_str(),
           all.names[WIND_EASTWARD].c_str(), all.names[WIND_NORTHWARD].c_str(), files.size());
  out.layout = layout;
  notes.insert(notes.end(), skipped.begin(), skipped.end());
  out.notes.insert(out.notes.begin(), notes.begin(), notes.end());
  return STATUS_OK;
}
