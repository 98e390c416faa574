// Fuzzes the reanalysis reader over whole netCDF files, read in this process (the product reads
// them in a child). Each input is a list of edits to a small sound file (time, level, latitude
// and longitude of two entries each, hgt, uwnd and vwnd over them): the format, the dimensions'
// lengths (up to far past the limits), the coordinates' shapes and values, the variables' types,
// dimensions, attributes and stored values (NaN and infinities among them), the time's units and
// a classic file's record count. The file is written through netCDF-C itself, so that what is
// fuzzed is the reader's handling of what a file may declare, not netCDF-C's of broken bytes
// (on which it may crash or hang: the product's child process is for that). An empty input is
// the sound file.
//
// Whatever the file, the reader returns one of the two statuses; a record read is whole (sizes
// that fit together, steps in order, nodes inside the grid), every profile it gives is finite
// numbers, and its bytes read back to the same record.
#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_file.hpp"
#include "input/reanalysis.hpp"
#include "input/reanalysis_wire.hpp"

namespace {

enum Dim { TIME, LEVEL, LAT, LON, EXTRA, DIMS };
const char* const DIM_NAMES[DIMS] = {"time", "level", "lat", "lon", "expver"};
const size_t LENGTHS[] = {2, 1, 3, 0, 5, 40, 2000, 300000000};
const double VALUES[] = {1.0, 0.0, -0.0, 2.5, NAN, INFINITY, -INFINITY, 1e308, 1e-308, -999.0, 32767.0, 1e10};
const nc_type TYPES[] = {NC_FLOAT, NC_DOUBLE, NC_SHORT, NC_INT, NC_BYTE, NC_INT64, NC_UBYTE};
const char* const UNITS[] = {"hours since 2024-05-01 00:00", "seconds since 1970-01-01", "days since 1-1-1",
                             "fortnights since 2024-05-01", "", "hours since 2024-05-01 00:00 UTC"};
const char* const CALENDARS[] = {nullptr, "gregorian", "noleap", "proleptic_gregorian"};
const char* const ATTRIBUTES[] = {"scale_factor", "add_offset", "_FillValue", "missing_value"};
constexpr int QUANTITIES = 3;
const char* const NAMES[QUANTITIES] = {"hgt", "uwnd", "vwnd"};
constexpr size_t MOST_WRITTEN = 4096;  // values written to a variable; past it, none

// An attribute set on a variable: a number from VALUES, or text.
struct Attribute {
  int which;
  double value;
  bool text;
};

struct Plan {
  bool nc4 = false, unlimited = false;
  size_t length[DIMS] = {2, 2, 2, 2, 2};
  // Each coordinate's dimensions (-1 ends the list): its own alone, as a sound file has them.
  int coordinate_dims[LON + 1][3] = {{TIME, -1, -1}, {LEVEL, -1, -1}, {LAT, -1, -1}, {LON, -1, -1}};
  int var_dims[QUANTITIES][6] = {{TIME, LEVEL, LAT, LON, -1, -1},
                                 {TIME, LEVEL, LAT, LON, -1, -1},
                                 {TIME, LEVEL, LAT, LON, -1, -1}};
  nc_type type[QUANTITIES] = {NC_FLOAT, NC_FLOAT, NC_FLOAT};
  std::vector<Attribute> attributes[QUANTITIES];
  std::vector<std::pair<size_t, double>> planted[QUANTITIES];  // index, value
  std::vector<std::pair<size_t, double>> coordinate_values[LON + 1];
  int units = 0, calendar = 0;
  LonLat vent = {14.426, 40.821};
  uint32_t records = 0;  // a classic file's record count written over, when not 0
};

int count_of(const int* dims, int most) {
  int n = 0;
  while (n < most && dims[n] >= 0) n++;
  return n;
}

// Applies the edit (op, a, b) to the plan.
void edit(Plan& p, uint8_t op, uint8_t a, uint8_t b) {
  const int q = a % QUANTITIES;
  switch (op % 12) {
    case 0: p.nc4 = a & 1; p.unlimited = (a >> 1) & 1; break;
    case 1: p.length[a % DIMS] = LENGTHS[b % (sizeof LENGTHS / sizeof *LENGTHS)]; break;
    case 2: {  // a coordinate over no dimension, another's, or two
      int* d = p.coordinate_dims[a % 4];
      d[0] = b % 3 == 0 ? -1 : b % DIMS;
      d[1] = b % 3 == 2 ? (b / 3) % DIMS : -1;
      break;
    }
    case 3: {  // a variable's dimensions swapped, one added or one dropped
      int* d = p.var_dims[q];
      int n = count_of(d, 6);
      if (b % 3 == 0 && n >= 2) std::swap(d[(b / 3) % n], d[(b / 7) % n]);
      if (b % 3 == 1 && n < 5) d[n] = (b / 3) % DIMS;
      if (b % 3 == 2 && n >= 1) d[n - 1] = -1;
      break;
    }
    case 4: p.type[q] = TYPES[b % (sizeof TYPES / sizeof *TYPES)]; break;
    case 5:
      p.attributes[q].push_back({(a / 3) % 4, VALUES[b % (sizeof VALUES / sizeof *VALUES)], b >= 200});
      break;
    case 6: p.planted[q].push_back({(size_t)(a / 3) + 64 * (b >> 4), VALUES[b % (sizeof VALUES / sizeof *VALUES)]}); break;
    case 7: p.units = a % 6; p.calendar = b % 4; break;
    case 8: p.coordinate_values[a % 4].push_back({(size_t)(a / 4) % 8, VALUES[b % (sizeof VALUES / sizeof *VALUES)] * (b & 1 ? 1 : 41)}); break;
    case 9: p.vent = {a % 4 == 0 ? 14.0 : 13.0 + 0.01 * a, b % 4 == 0 ? 40.0 : 39.0 + 0.02 * b}; break;
    case 10: p.records = a % 2 ? 0x40000003u : (uint32_t)b; break;
    default: break;
  }
}

// The value of a sound file at entry k of variable q or of a coordinate.
double sound_value(int q, size_t k) { return q == 0 ? 1500.0 + 10.0 * (double)(k % 7) : 5.0 + 0.1 * (double)(k % 11); }
double coordinate_value(int c, size_t k) {
  const double start[4] = {0.0, 850.0, 40.0, 14.0}, step[4] = {6.0, -350.0, 2.0, 2.0};
  return start[c] + step[c] * (double)k;
}

size_t values_of(const Plan& p, const int* dims, int n) {
  double total = 1.0;
  for (int k = 0; k < n; k++) total *= (double)p.length[dims[k]];
  return total > (double)MOST_WRITTEN ? MOST_WRITTEN + 1 : (size_t)total;
}

Status put_attribute(int nc, int var, const Attribute& a, nc_type type) {
  const char* name = ATTRIBUTES[a.which];
  if (a.text) return nc_put_att_text(nc, var, name, 3, "2.5") == NC_NOERR ? STATUS_OK : STATUS_FAILED;
  // A fill value must have the variable's type; the others are doubles.
  const nc_type as = a.which >= 2 ? type : NC_DOUBLE;
  return nc_put_att_double(nc, var, name, as, 1, &a.value) == NC_NOERR ? STATUS_OK : STATUS_FAILED;
}

// Defines everything of the plan; *values the variables whose values are written.
Status define(int nc, const Plan& p, int (&dim)[DIMS], int (&coord)[LON + 1], int (&var)[QUANTITIES]) {
  for (int d = 0; d < DIMS; d++) {
    size_t length = d == TIME && p.unlimited ? NC_UNLIMITED : p.length[d];
    if (nc_def_dim(nc, DIM_NAMES[d], length, &dim[d]) != NC_NOERR) return STATUS_FAILED;
  }
  for (int c = 0; c <= LON; c++) {
    int ids[3], n = count_of(p.coordinate_dims[c], 3);
    for (int k = 0; k < n; k++) ids[k] = dim[p.coordinate_dims[c][k]];
    if (nc_def_var(nc, DIM_NAMES[c], c == TIME ? NC_DOUBLE : NC_FLOAT, n, ids, &coord[c]) != NC_NOERR)
      return STATUS_FAILED;
  }
  const char* units = UNITS[p.units];
  if (nc_put_att_text(nc, coord[TIME], "units", strlen(units), units) != NC_NOERR) return STATUS_FAILED;
  if (CALENDARS[p.calendar] != nullptr &&
      nc_put_att_text(nc, coord[TIME], "calendar", strlen(CALENDARS[p.calendar]), CALENDARS[p.calendar]) != NC_NOERR)
    return STATUS_FAILED;
  for (int q = 0; q < QUANTITIES; q++) {
    int ids[6], n = count_of(p.var_dims[q], 6);
    for (int k = 0; k < n; k++) ids[k] = dim[p.var_dims[q][k]];
    if (nc_def_var(nc, NAMES[q], p.type[q], n, ids, &var[q]) != NC_NOERR) return STATUS_FAILED;
    for (const Attribute& a : p.attributes[q])
      if (put_attribute(nc, var[q], a, p.type[q]) != STATUS_OK) return STATUS_FAILED;
  }
  return nc_enddef(nc) == NC_NOERR ? STATUS_OK : STATUS_FAILED;
}

// Writes `count` values of a variable of `n` dimensions, from its start.
Status put_values(int nc, int id, int n, const int* dims, const Plan& p, const std::vector<double>& v) {
  size_t start[6] = {0, 0, 0, 0, 0, 0}, count[6];
  for (int k = 0; k < n; k++) count[k] = dims[k] == TIME && p.unlimited ? std::max<size_t>(p.length[TIME], 1) : p.length[dims[k]];
  int status = nc_put_vara_double(nc, id, start, count, v.data());
  return status == NC_NOERR || status == NC_ERANGE ? STATUS_OK : STATUS_FAILED;
}

// Writes the file of the plan at `path`. Returns STATUS_FAILED when netCDF-C will not make it.
Status write_file(const Plan& p, const char* path) {
  int nc;
  if (nc_create(path, NC_CLOBBER | (p.nc4 ? NC_NETCDF4 : 0), &nc) != NC_NOERR) return STATUS_FAILED;
  int old_fill;
  nc_set_fill(nc, NC_NOFILL, &old_fill);
  int dim[DIMS], coord[LON + 1], var[QUANTITIES];
  Status status = define(nc, p, dim, coord, var);
  for (int c = 0; c <= LON && status == STATUS_OK; c++) {
    const int* dims = p.coordinate_dims[c];
    const int n = count_of(dims, 3);
    const size_t total = values_of(p, dims, n);
    if (total == 0 || total > MOST_WRITTEN) continue;
    std::vector<double> v(total);
    for (size_t k = 0; k < total; k++) v[k] = coordinate_value(c, k);
    for (const auto& [at, value] : p.coordinate_values[c])
      if (at < total) v[at] = value;
    status = put_values(nc, coord[c], n, dims, p, v);
  }
  for (int q = 0; q < QUANTITIES && status == STATUS_OK; q++) {
    const int n = count_of(p.var_dims[q], 6);
    const size_t total = values_of(p, p.var_dims[q], n);
    if (total == 0 || total > MOST_WRITTEN) continue;
    std::vector<double> v(total);
    for (size_t k = 0; k < total; k++) v[k] = sound_value(q, k);
    for (const auto& [at, value] : p.planted[q])
      if (at < total) v[at] = value;
    status = put_values(nc, var[q], n, p.var_dims[q], p, v);
  }
  if (nc_close(nc) != NC_NOERR) status = STATUS_FAILED;
  if (status != STATUS_OK || p.nc4 || p.records == 0) return status;
  // The record count of a classic file: the four bytes after its signature, big-endian.
  FILE* f = fopen(path, "r+b");
  if (f == nullptr) return STATUS_FAILED;
  const unsigned char count[4] = {(unsigned char)(p.records >> 24), (unsigned char)(p.records >> 16),
                                  (unsigned char)(p.records >> 8), (unsigned char)p.records};
  bool ok = fseek(f, 4, SEEK_SET) == 0 && fwrite(count, 1, 4, f) == 4;
  return fclose(f) == 0 && ok ? STATUS_OK : STATUS_FAILED;
}

bool same_numbers(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What a record read must be, whatever the file held.
void check_record(const ReanalysisWind& w, const Plan& p) {
  const size_t steps = w.step_seconds.size(), values = steps * (size_t)w.levels * 4;
  if (w.levels < 2 || steps < 1 || w.missing.size() != steps || w.u.size() != values ||
      w.v.size() != values || w.height.size() != values)
    fuzz_fail("a record whose sizes do not fit together");
  for (size_t k = 0; k < steps; k++)
    if (!std::isfinite(w.step_seconds[k]) || (k > 0 && !(w.step_seconds[k] > w.step_seconds[k - 1])))
      fuzz_fail("steps not finite and in order");
  double weights = 0.0;
  for (const ReanalysisNode& n : w.nodes) {
    if (n.lat_index < 0 || (size_t)n.lat_index >= p.length[LAT] || n.lon_index < 0 ||
        (size_t)n.lon_index >= p.length[LON])
      fuzz_fail("a node outside the grid");
    if (!(n.weight >= 0.0 && n.weight <= 1.0)) fuzz_fail("a node's weight outside 0 to 1");
    weights += n.weight;
  }
  if (!(std::fabs(weights - 1.0) < 1e-9)) fuzz_fail("the nodes' weights do not add up to 1");
  for (int32_t s = 0; s < (int32_t)steps; s++) {
    ReanalysisProfile profile;
    Status got = reanalysis_profile_at_step(w, s, profile);
    if ((got == STATUS_OK) != w.missing[(size_t)s].empty()) fuzz_fail("a step's profile against what is missing");
    for (const WindLine& l : profile.lines)
      if (got == STATUS_OK && !(std::isfinite(l.height) && std::isfinite(l.speed) && std::isfinite(l.direction)))
        fuzz_fail("a profile that is not finite numbers");
  }
  std::string bytes;
  reanalysis_to_bytes(w, bytes);
  ReanalysisWind back;
  if (reanalysis_from_bytes(bytes, back) != STATUS_OK || back.path != w.path ||
      back.layout != w.layout || back.missing != w.missing ||
      memcmp(back.nodes, w.nodes, sizeof w.nodes) != 0 ||
      !same_numbers(back.step_seconds, w.step_seconds) || !same_numbers(back.u, w.u) ||
      !same_numbers(back.v, w.v) || !same_numbers(back.height, w.height))
    fuzz_fail("the record's bytes do not read back to it");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Plan plan;
  for (size_t k = 0; k + 3 <= size; k += 3) edit(plan, data[k], data[k + 1], data[k + 2]);
  fuzz_input_free_descriptor = fuzz_free_descriptor();
  if (write_file(plan, fuzz_path) != STATUS_OK) return 0;  // a file netCDF-C does not make
  // Small limits, so that a file that declares more is refused here before it is allocated.
  ReanalysisLimits limits;
  limits.values_a_node = 1e5;
  limits.grid_side = 1000;
  ReanalysisWind w;
  Status status = read_reanalysis(fuzz_path, plan.vent, w, limits);
  if (status != STATUS_OK && status != STATUS_FAILED) fuzz_fail("status neither STATUS_OK nor STATUS_FAILED");
  if (status == STATUS_OK) check_record(w, plan);
  fuzz_end();
  return 0;
}
