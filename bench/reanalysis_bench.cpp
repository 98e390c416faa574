// The profile at the vent from a reanalysis file: taken from the file read once (as a mode that
// draws thousands of times does) against the one-time path that opens and reads the file for
// its one profile, side by side on a month of hourly ERA5-like steps, 37 levels, a 21 x 21 grid
// of floats in netCDF-4; and the file read once in this process against read in a child process,
// as a run reads it (one fork, the record's bytes back through a pipe). Nothing here asserts a
// timing.
#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/reanalysis.hpp"
#include "input/reanalysis_in_child.hpp"
#include "input/reanalysis_winds.hpp"
#include "input/wind.hpp"
#include "input/wind_choice.hpp"

namespace {

constexpr size_t STEPS = 744, LEVELS = 37, LATS = 21, LONS = 21;

// Writes the file once, in the temporary directory; removed at exit.
const std::string& bench_file() {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/vulmar-reanalysis-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  path = std::string(name) + ".nc";
  unlink(name);
  int nc, dims[4], time, level, lat, lon, vars[3];
  nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc);
  const char* dim_names[4] = {"valid_time", "pressure_level", "latitude", "longitude"};
  const size_t lengths[4] = {STEPS, LEVELS, LATS, LONS};
  for (int k = 0; k < 4; k++) nc_def_dim(nc, dim_names[k], lengths[k], &dims[k]);
  nc_def_var(nc, "valid_time", NC_INT64, 1, &dims[0], &time);
  nc_put_att_text(nc, time, "units", 25, "seconds since 1970-01-01");
  nc_def_var(nc, "pressure_level", NC_DOUBLE, 1, &dims[1], &level);
  nc_def_var(nc, "latitude", NC_DOUBLE, 1, &dims[2], &lat);
  nc_def_var(nc, "longitude", NC_DOUBLE, 1, &dims[3], &lon);
  const char* var_names[3] = {"z", "u", "v"};
  for (int q = 0; q < 3; q++) nc_def_var(nc, var_names[q], NC_FLOAT, 4, dims, &vars[q]);
  nc_enddef(nc);
  std::vector<long long> times(STEPS);
  for (size_t s = 0; s < STEPS; s++) times[s] = 1714521600LL + 3600LL * (long long)s;
  nc_put_var_longlong(nc, time, times.data());
  std::vector<double> levels(LEVELS), lats(LATS), lons(LONS);
  for (size_t l = 0; l < LEVELS; l++) levels[l] = 1000.0 - 25.0 * (double)l;
  for (size_t j = 0; j < LATS; j++) lats[j] = 43.0 - 0.25 * (double)j;
  for (size_t i = 0; i < LONS; i++) lons[i] = 12.0 + 0.25 * (double)i;
  nc_put_var_double(nc, level, levels.data());
  nc_put_var_double(nc, lat, lats.data());
  nc_put_var_double(nc, lon, lons.data());
  std::vector<float> values(STEPS * LEVELS * LATS * LONS);
  for (int q = 0; q < 3; q++) {
    for (size_t k = 0; k < values.size(); k++) {
      size_t l = k / (LATS * LONS) % LEVELS;
      values[k] = q == 0 ? (float)(9.80665 * (100.0 + 450.0 * (double)l)) : (float)(q * 3.0 + 0.1 * (double)(k % 97));
    }
    nc_put_var_float(nc, vars[q], values.data());
  }
  nc_close(nc);
  atexit([] { unlink(bench_file().c_str()); });
  return path;
}

const LonLat VENT = {14.426, 40.821};

// A time among the steps, moving on each call.
double time_at(size_t k) { return 1714521600.0 + 1800.0 + 3600.0 * (double)((k * 7919) % (STEPS - 1)); }

// What is made of each profile besides the profile: nothing, its text form, or its lines as a
// run takes them (read back from the text form, as start-up and the hazard once did, or taken
// from the profile's numbers), side by side.
enum class Made { NOTHING, TEXT, LINES_THROUGH_TEXT, LINES_FROM_THE_NUMBERS };

void BM_ProfileFromFileReadOnce(benchmark::State& state, Made made) {
  ReanalysisWind w;
  if (read_reanalysis(bench_file().c_str(), VENT, w) != STATUS_OK) state.SkipWithError("unreadable");
  ReanalysisProfile p;
  size_t k = 0;
  for (auto _ : state) {
    if (reanalysis_profile_at_time(w, time_at(k++), p) != STATUS_OK) state.SkipWithError("refused");
    benchmark::DoNotOptimize(p.lines.data());
    if (made == Made::NOTHING) continue;
    std::string text = made == Made::LINES_FROM_THE_NUMBERS ? "" : format_profile_text(w, p);
    benchmark::DoNotOptimize(text.data());
    WindLines lines;
    Status got = STATUS_OK;
    if (made == Made::LINES_THROUGH_TEXT) {
      FILE* in = fmemopen(text.data(), text.size(), "r");
      got = read_wind_lines(in, lines);
      fclose(in);
    } else if (made == Made::LINES_FROM_THE_NUMBERS) {
      got = profile_wind_lines(p, lines);
    }
    if (got != STATUS_OK) state.SkipWithError("refused");
    benchmark::DoNotOptimize(lines.lines);
  }
}
BENCHMARK_CAPTURE(BM_ProfileFromFileReadOnce, profile, Made::NOTHING);
BENCHMARK_CAPTURE(BM_ProfileFromFileReadOnce, as_text, Made::TEXT);
BENCHMARK_CAPTURE(BM_ProfileFromFileReadOnce, lines_through_text, Made::LINES_THROUGH_TEXT);
BENCHMARK_CAPTURE(BM_ProfileFromFileReadOnce, lines_from_the_numbers, Made::LINES_FROM_THE_NUMBERS);

void BM_ProfileOpeningTheFileEachTime(benchmark::State& state) {
  ReanalysisProfile p;
  size_t k = 0;
  for (auto _ : state) {
    ReanalysisWind w;
    if (read_reanalysis(bench_file().c_str(), VENT, w) != STATUS_OK ||
        reanalysis_profile_at_time(w, time_at(k++), p) != STATUS_OK)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(p.lines.data());
  }
}
BENCHMARK(BM_ProfileOpeningTheFileEachTime)->Unit(benchmark::kMillisecond);

// A run's one read of its file: here, and in a child forked for it.
void BM_ReadHere(benchmark::State& state) {
  for (auto _ : state) {
    ReanalysisWind w;
    if (read_reanalysis(bench_file().c_str(), VENT, w) != STATUS_OK) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(w.u.data());
  }
}
BENCHMARK(BM_ReadHere)->Unit(benchmark::kMillisecond);

void BM_ReadInAChild(benchmark::State& state) {
  for (auto _ : state) {
    ReanalysisWind w;
    if (read_reanalysis_in_child(bench_file().c_str(), VENT, w) != STATUS_OK) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(w.u.data());
  }
}
BENCHMARK(BM_ReadInAChild)->Unit(benchmark::kMillisecond);

// A hazard's winds settled over the month: every step's lines, as a run reads them, made once
// (the profile and its lines), from the file read once.
void BM_HazardLinesOfEveryStep(benchmark::State& state) {
  ReanalysisWind w;
  if (read_reanalysis(bench_file().c_str(), VENT, w) != STATUS_OK) state.SkipWithError("unreadable");
  for (auto _ : state) {
    ReanalysisRunWinds winds(w);
    const WindLines* lines = nullptr;
    for (int32_t s = 0; s < winds.step_count(); s++)
      if (winds.lines_at({true, winds.step_time(s)}, &lines) != STATUS_OK) state.SkipWithError("refused");
    benchmark::DoNotOptimize(lines);
  }
  state.counters["steps"] = (double)STEPS;
}
BENCHMARK(BM_HazardLinesOfEveryStep)->Unit(benchmark::kMillisecond);

}  // namespace
