// Reading a GFS-like GRIB 2 file for the profile at one vent: a global regular latitude-longitude
// grid, 31 isobaric levels of gh, u, v and nine other variables, and as many messages again of
// other level types, every field packed as GFS packs it (complex packing with spatial
// differencing), gh, u and v in 12 bits a value and the others in 4, so that the file is about
// the size of GFS's (whose encoder packs tighter than ecCodes'). The file is written once, in the
// temporary directory, and removed at exit; nothing here asserts a timing.
//
// Each read here and in a child process (as a run reads it), side by side. By default the grid is
// of 1 and of 0.5 degree (some 25 and 100 MB); the 0.25-degree grid of GFS's own files (some
// 400 MB) is measured when
// VULMAR_BENCH_GFS_QUARTER=1 is set:
//   VULMAR_BENCH_GFS_QUARTER=1 build/vulmar_bench --benchmark_filter=Grib
#include <benchmark/benchmark.h>
#include <eccodes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "input/reanalysis_grib.hpp"
#include "input/reanalysis_in_child.hpp"

namespace {

constexpr int LEVELS = 31;
// GFS's isobaric levels from 1000 hPa up, 31 of them.
const double PRESSURES[LEVELS] = {1000, 975, 950, 925, 900, 850, 800, 750, 700, 650, 600,
                                  550,  500, 450, 400, 350, 300, 250, 200, 150, 100, 70,
                                  50,   40,  30,  20,  15,  10,  7,   5,   3};
const char* const OTHERS[] = {"t", "r", "w", "absv", "clwmr", "q", "o3mr", "rwmr", "snmr"};
// Messages of other level types, as many as the isobaric ones: cloned from one field.
const char* const SURFACE_TYPES[] = {"surface", "heightAboveGround", "meanSea", "tropopause", "maxWind"};

// A smooth field with some noise.
void fill(std::vector<double>& v, long ni, long nj, double base, double amplitude, unsigned seed) {
  unsigned x = seed;
  for (long j = 0; j < nj; j++)
    for (long i = 0; i < ni; i++) {
      x = x * 1664525u + 1013904223u;
      const double lat = 90.0 - 180.0 * (double)j / (double)(nj - 1), lon = 360.0 * (double)i / (double)ni;
      v[(size_t)(j * ni + i)] = base + amplitude * std::cos(lat * M_PI / 180.0) * std::sin(lon * M_PI / 90.0) +
                                amplitude * 1e-3 * (double)(x >> 16) / 65536.0;
    }
}

// One message of `name` at `pressure` hPa (or on `level_type`), packed as GFS packs.
codes_handle* message(double degrees, const char* name, const char* level_type, double pressure, long bits,
                      std::vector<double>& values, unsigned seed) {
  codes_handle* h = codes_grib_handle_new_from_samples(nullptr, "regular_ll_pl_grib2");
  const long ni = (long)std::lround(360.0 / degrees), nj = (long)std::lround(180.0 / degrees) + 1;
  codes_set_long(h, "Ni", ni);
  codes_set_long(h, "Nj", nj);
  codes_set_double(h, "latitudeOfFirstGridPointInDegrees", 90.0);
  codes_set_double(h, "latitudeOfLastGridPointInDegrees", -90.0);
  codes_set_double(h, "longitudeOfFirstGridPointInDegrees", 0.0);
  codes_set_double(h, "longitudeOfLastGridPointInDegrees", 360.0 - degrees);
  codes_set_double(h, "iDirectionIncrementInDegrees", degrees);
  codes_set_double(h, "jDirectionIncrementInDegrees", degrees);
  size_t size = 4;
  codes_set_string(h, "centre", "kwbc", &size);  // NCEP, whose names the file's fields have
  codes_set_long(h, "dataDate", 20240501);
  codes_set_long(h, "dataTime", 600);
  size = strlen(level_type);
  codes_set_string(h, "typeOfLevel", level_type, &size);
  if (pressure > 0) codes_set_long(h, "level", (long)pressure);
  size = strlen(name);
  codes_set_string(h, "shortName", name, &size);
  const char* simple = "grid_simple";
  size = strlen(simple);
  codes_set_string(h, "packingType", simple, &size);
  codes_set_long(h, "bitsPerValue", bits);
  values.resize((size_t)(ni * nj));
  const double base = name[0] == 'g' ? 44330.8 * (1.0 - std::pow(pressure / 1013.25, 0.190263)) : 5.0;
  fill(values, ni, nj, base, name[0] == 'g' ? 50.0 : 10.0, seed);
  codes_set_double_array(h, "values", values.data(), values.size());
  const char* packing = "grid_complex_spatial_differencing";
  size = strlen(packing);
  codes_set_string(h, "packingType", packing, &size);
  return h;
}

void write_message(codes_handle* h, FILE* out) {
  const void* bytes = nullptr;
  size_t size = 0;
  codes_get_message(h, &bytes, &size);
  fwrite(bytes, 1, size, out);
}

struct GfsFile {
  std::string path;
  double megabytes = 0;
  long messages = 0;
};

// Writes the file for a grid of `degrees`, once.
const GfsFile& gfs_file(double degrees) {
  static std::map<double, GfsFile> made;
  GfsFile& f = made[degrees];
  if (!f.path.empty()) return f;
  char name[] = "/tmp/vulmar-grib-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  f.path = name;
  FILE* out = fopen(f.path.c_str(), "wb");
  std::vector<double> values;
  unsigned seed = 1;
  codes_handle* other = nullptr;
  for (int l = 0; l < LEVELS; l++) {
    for (const char* q : {"gh", "u", "v"}) {
      codes_handle* h = message(degrees, q, "isobaricInhPa", PRESSURES[l], 12, values, seed++);
      write_message(h, out);
      codes_handle_delete(h);
      f.messages++;
    }
    for (const char* q : OTHERS) {
      // The same packed values under another name: what is skipped is never decoded.
      if (other == nullptr) other = message(degrees, "t", "isobaricInhPa", PRESSURES[l], 4, values, seed++);
      size_t size = strlen(q);
      codes_set_string(other, "shortName", q, &size);
      codes_set_long(other, "level", (long)PRESSURES[l]);
      write_message(other, out);
      f.messages++;
    }
  }
  for (long k = 0, n = f.messages; k < n; k++) {
    const char* type = SURFACE_TYPES[k % 5];
    size_t size = strlen(type);
    codes_set_string(other, "typeOfLevel", type, &size);
    write_message(other, out);
    f.messages++;
  }
  codes_handle_delete(other);
  fclose(out);
  struct stat st;
  if (stat(f.path.c_str(), &st) == 0) f.megabytes = (double)st.st_size / 1e6;
  static bool registered = false;
  if (!registered) atexit([] {
    for (auto& [d, g] : made) unlink(g.path.c_str());
  });
  registered = true;
  return f;
}

// The file read here, or (in_child) in a child process as a run reads it.
void BM_GribGfsLikeRead(benchmark::State& state, double degrees, bool in_child) {
  const GfsFile& f = gfs_file(degrees);
  const LonLat vent = {-155.2867, 19.4069};  // Kilauea
  ReanalysisWind w;
  for (auto _ : state) {
    const Status read = in_child ? read_reanalysis_in_child(f.path.c_str(), vent, w) : read_grib(f.path.c_str(), vent, w);
    if (read != STATUS_OK) state.SkipWithError("refused");
    benchmark::DoNotOptimize(w.u.data());
  }
  state.counters["MB"] = f.megabytes;
  state.counters["messages"] = (double)f.messages;
  state.counters["levels"] = (double)w.levels;
}

const bool REGISTERED = [] {
  const char* quarter = getenv("VULMAR_BENCH_GFS_QUARTER");
  const bool with_quarter = quarter != nullptr && strcmp(quarter, "1") == 0;
  for (double degrees : {1.0, 0.5, 0.25}) {
    if (degrees == 0.25 && !with_quarter) continue;
    for (bool in_child : {false, true}) {
      char name[80];
      snprintf(name, sizeof name, "BM_GribGfsLikeRead/%gdeg/%s", degrees, in_child ? "in_a_child" : "here");
      benchmark::RegisterBenchmark(name, BM_GribGfsLikeRead, degrees, in_child)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(degrees == 0.25 ? 3 : 5);
    }
  }
  return true;
}();

}  // namespace
