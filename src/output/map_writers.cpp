#include "output/map_writers.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// What loading the module gave: its writers, or why not.
struct LoadedModule {
  std::string path;
  const MapWriters* writers = nullptr;
  std::string failure;
};

// The module's path: the running program's directory, whatever the command line or the
// environment say.
std::string module_path(std::string& failure) {
  char program[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n <= 0) {
    failure = std::string("cannot find the running program: ") + strerror(errno);
    return MAP_MODULE_FILE;
  }
  program[n] = '\0';
  std::string dir(program);
  return dir.substr(0, dir.find_last_of('/') + 1) + MAP_MODULE_FILE;
}

LoadedModule load_module() {
  LoadedModule m;
  m.path = module_path(m.failure);
  if (!m.failure.empty()) return m;
  // Kept loaded for the rest of the process: its writers' objects may live until the end.
  void* module = dlopen(m.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module == nullptr ? nullptr : dlsym(module, MAP_MODULE_ENTRY);
  if (entry == nullptr) {
    const char* why = dlerror();
    m.failure = why != nullptr ? why : "no writers in it";
    return m;
  }
  const MapWriters* w = ((const MapWriters* (*)())entry)();
  if (w == nullptr || w->interface != MAP_WRITERS_INTERFACE || w->size != sizeof(MapWriters)) {
    m.failure = "a module of another build of vulmar";
    return m;
  }
  m.writers = w;
  return m;
}

}  // namespace

Status load_map_writers(const MapWriters** out) {
  static const LoadedModule loaded = load_module();
  *out = loaded.writers;
  if (loaded.writers != nullptr) return STATUS_OK;
  fprintf(stderr,
          "Cannot load the map writers=[%s]:[%s]: GeoTIFF, netCDF and KMZ maps need them beside "
          "the program. Exiting.\n",
          loaded.path.c_str(), loaded.failure.c_str());
  return STATUS_FAILED;
}
