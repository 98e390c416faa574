/*
 * Scans a GRIB file message by message and keeps u, v and one height quantity on pressure levels,
 * each at the four grid nodes around the vent. A single Scan is passed through the loop: the first
 * message kept fixes the grid, the nodes and their positions among the values, and later ones must
 * match that grid and reuse them. Messages of other quantities or level types are only tallied, so
 * that a refusal can say what the file holds. Once the loop ends, completeness is checked, then
 * one ensemble member is kept and the layout and notes are written. read_grib then hands the
 * fields to assemble_wind to make the finished wind.
 */
#include "input/reanalysis_grib.hpp"

#include <eccodes.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "core/wind_time.hpp"

namespace {

// ecCodes' own messages are dropped: each refusal is one line of ours, with ecCodes' words for
// its error in it.
void quiet(const codes_context*, int, const char*) {}

// Closes the file on every way out of the scan. With multi-field support on, ecCodes keeps state
// for each FILE, so that state is reset while the pointer is still open.
struct OpenGrib {
  FILE* file = nullptr;
  ~OpenGrib() {
    if (file != nullptr) {
      codes_grib_multi_support_reset_file(nullptr, file);
      fclose(file);
    }
  }
};

// Owns one ecCodes handle. It is declared inside the scanning loop, so each message is freed
// before the next is read, also when the loop returns early.
struct Message {
  codes_handle* h = nullptr;
  ~Message() {
    if (h != nullptr) codes_handle_delete(h);
  }
};

// A text key, or "" when it is not there.
std::string text_key(codes_handle* h, const char* key) {
  char text[128] = {};
  size_t length = sizeof text;
  if (codes_get_string(h, key, text, &length) != CODES_SUCCESS) return "";
  text[sizeof text - 1] = '\0';
  return text;
}

// On failure the caller must not rely on *value, except where it set a default and treats the key
// as optional.
bool long_key(codes_handle* h, const char* key, long* value) {
  return codes_get_long(h, key, value) == CODES_SUCCESS;
}

// The grid of a message, as the keys give it.
struct GribGrid {
  long ni = 0, nj = 0, points = 0;
  long i_negative = 0, j_positive = 0, j_consecutive = 0, alternate = 0;
  double lat_first = 0, lat_last = 0, lon_first = 0, lon_last = 0;
  // Equality is exact, corners included, and covers the scanning flags: the same area scanned in
  // another order counts as another grid, because Scan::element would then point at other places.
  bool operator==(const GribGrid&) const = default;
};

// What is known of the messages read so far.
struct Scan {
  const char* path = nullptr;
  LonLat vent = {0, 0};
  ReanalysisLimits limits;
  long number = 0;                 // the message being read, from 1
  bool placed = false;             // the grid and the nodes are set, from message `first`
  GribGrid grid;
  long first = 0;
  std::string first_what;
  // Worked out once by place_on_grid, and valid for later messages only because read_message
  // refuses any whose grid differs.
  int element[4] = {};             // each node's index among a message's values
  std::vector<long> bitmap;        // a message's bitmap, when it has one
  std::string height_name;         // "gh" or "z", the first met
  // Runs parallel to VentFields::fields, one entry pushed for each field, until first_member
  // compacts the fields alone.
  std::vector<long> members;       // each field's ensemble member
  std::map<std::string, int> found;     // "NAME on LEVELTYPE" of the messages skipped
  std::vector<std::string> found_order;
  // `editions` is indexed by the edition number itself, 1 or 2, so entry 0 stays false.
  bool editions[3] = {}, hpa = false, pa = false;
  double height_messages_skipped = 0;
};

// Which quantity a message gives, or -1; *divide_by is the gravity for a geopotential.
int quantity_of(Scan& s, const std::string& name, double* divide_by) {
  *divide_by = 1.0;
  if (name == "u") return WIND_EASTWARD;
  if (name == "v") return WIND_NORTHWARD;
  if (name != "gh" && name != "z") return -1;
  // The first height message on a pressure level settles the choice for the whole file. In a file
  // with both, z would otherwise give the same level and time a second height beside gh.
  if (s.height_name.empty()) s.height_name = name;
  if (name != s.height_name) {
    s.height_messages_skipped++;
    return -1;
  }
  // A geopotential is in m2/s2, so dividing it by gravity in m/s2 gives a height in metres, as gh
  // has it.
  if (name == "z") *divide_by = STANDARD_GRAVITY;
  return WIND_HEIGHT;
}

Status read_grid(Scan& s, codes_handle* h, const std::string& what, GribGrid& g) {
  long alternate = 0;
  bool ok = long_key(h, "Ni", &g.ni) && long_key(h, "Nj", &g.nj) && long_key(h, "numberOfPoints", &g.points) &&
            long_key(h, "iScansNegatively", &g.i_negative) && long_key(h, "jScansPositively", &g.j_positive) &&
            long_key(h, "jPointsAreConsecutive", &g.j_consecutive) &&
            codes_get_double(h, "latitudeOfFirstGridPointInDegrees", &g.lat_first) == CODES_SUCCESS &&
            codes_get_double(h, "latitudeOfLastGridPointInDegrees", &g.lat_last) == CODES_SUCCESS &&
            codes_get_double(h, "longitudeOfFirstGridPointInDegrees", &g.lon_first) == CODES_SUCCESS &&
            codes_get_double(h, "longitudeOfLastGridPointInDegrees", &g.lon_last) == CODES_SUCCESS;
  // The count must be exactly ni * nj, since a node's position among the values is computed from
  // full rows and columns.
  if (!ok || g.ni < 1 || g.nj < 1 || g.points != g.ni * g.nj || !std::isfinite(g.lat_first) ||
      !std::isfinite(g.lat_last) || !std::isfinite(g.lon_first) || !std::isfinite(g.lon_last))
    return refuse_wind_file(s.path, "message %ld (%s) has a regular_ll grid whose size or corners cannot "
                            "be read", s.number, what.c_str());
  // Checked before place_on_grid allocates its coordinate vectors from these two numbers.
  if ((size_t)g.ni > s.limits.grid_side || (size_t)g.nj > s.limits.grid_side)
    return refuse_wind_file(s.path, "message %ld (%s) has a grid of %ld x %ld points, more than %zu along "
                            "a side", s.number, what.c_str(), g.ni, g.nj, s.limits.grid_side);
  // The key is optional here: a message without it is taken to scan its rows one way. Were every
  // other row reversed, j * ni + i would land on the wrong longitude in those rows.
  if (long_key(h, "alternativeRowScanning", &alternate) && alternate != 0)
    return refuse_wind_file(s.path, "message %ld (%s) scans its rows in alternate directions, which is "
                            "not read", s.number, what.c_str());
  return STATUS_OK;
}

// The grid's latitudes and longitudes in the order of scanning, and where the vent falls.
Status place_on_grid(Scan& s, const GribGrid& g, VentFields& out) {
  std::vector<double> lats((size_t)g.nj), lons((size_t)g.ni);
  // A single row has no spacing, and dividing by nj - 1 would divide by zero. Rows running north
  // to south simply get a negative step.
  for (long j = 0; j < g.nj; j++)
    lats[(size_t)j] = g.nj == 1 ? g.lat_first : g.lat_first + (double)j * ((g.lat_last - g.lat_first) / (double)(g.nj - 1));
  // Longitudes run east unless the grid scans west; the last point's may be given across 0/360.
  double last = g.lon_last;
  // Makes the interpolation run the way the grid scans. From 350 to 10 eastward with 21 points,
  // the last becomes 370 and the step 1, not -17; westward from 10 to 350, the last becomes -10
  // and the step -1.
  if (g.i_negative == 0 && last < g.lon_first) last += 360.0;
  if (g.i_negative != 0 && last > g.lon_first) last -= 360.0;
  for (long i = 0; i < g.ni; i++) {
    double lon = g.ni == 1 ? g.lon_first : g.lon_first + (double)i * ((last - g.lon_first) / (double)(g.ni - 1));
    // Brings the points past the seam back into range: in the eastward example the eleventh point
    // comes to 360 and is stored as 0.
    if (lon >= 360.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    lons[(size_t)i] = lon;
  }
  if (place_vent(s.path, lats, lons, s.vent, out.nodes) != STATUS_OK) return STATUS_FAILED;
  for (int n = 0; n < 4; n++) {
    const long i = out.nodes[n].lon_index, j = out.nodes[n].lat_index;
    // Turns a node's column and row into its place in the flat array of values. With ni = 1440,
    // column 3 of row 2 is element 2 * 1440 + 3 = 2883 when rows are stored whole; with columns
    // stored whole, nj is the stride instead.
    s.element[n] = (int)(g.j_consecutive != 0 ? i * g.nj + j : j * g.ni + i);
  }
  return STATUS_OK;
}

// The time a message is valid at, into *seconds.
bool validity(codes_handle* h, double* seconds) {
  long date = 0, time = 0;
  if (!long_key(h, "validityDate", &date) || !long_key(h, "validityTime", &time)) return false;
  // The keys are packed decimal numbers: date 20240315 splits into 2024, 3 and 15, and time 1830
  // into 18 and 30.
  const long y = date / 10000, m = date / 100 % 100, d = date % 100, hh = time / 100, mm = time % 100;
  if (date < 0 || m < 1 || m > 12 || d < 1 || d > 31 || time < 0 || hh > 23 || mm > 59) return false;
  *seconds = (double)(days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60);
  return true;
}

// The values of a message at the nodes, with the bitmap's gaps and values not finite missing.
Status read_values(Scan& s, codes_handle* h, const std::string& what, double divide_by, VentField& f) {
  // Fetches just the four elements wanted, in node order, so value[n] belongs to out.nodes[n].
  int status = codes_get_double_elements(h, "values", s.element, 4, f.value);
  long has_bitmap = 0;
  if (status == CODES_SUCCESS && long_key(h, "bitmapPresent", &has_bitmap) && has_bitmap != 0) {
    // `size` goes in as the room in the vector and comes back as the number of entries written; a
    // bitmap of another length could not be indexed by element.
    size_t size = (size_t)s.grid.points;
    s.bitmap.resize(size);
    status = codes_get_long_array(h, "bitmap", s.bitmap.data(), &size);
    if (status == CODES_SUCCESS && size != (size_t)s.grid.points) status = CODES_WRONG_ARRAY_SIZE;
  }
  if (status != CODES_SUCCESS)
    return refuse_wind_file(s.path, "message %ld (%s) cannot be decoded: %s", s.number, what.c_str(),
                            codes_get_error_message(status));
  for (int n = 0; n < 4; n++) {
    if (divide_by != 1.0) f.value[n] = f.value[n] / divide_by;
    // The bitmap is looked at only when this message has one: the vector is kept between messages
    // and may be empty or hold an earlier one's. An entry of 0 marks a point without a value.
    f.missing[n] = (has_bitmap != 0 && s.bitmap[(size_t)s.element[n]] == 0) || !std::isfinite(f.value[n]);
  }
  return STATUS_OK;
}

// One message: skipped, or its field added to `out`.
Status read_message(Scan& s, codes_handle* h, VentFields& out) {
  const std::string name = text_key(h, "shortName"), level_type = text_key(h, "typeOfLevel");
  long edition = 0, level = 0;
  double divide_by = 1.0;
  const bool hpa = level_type == "isobaricInhPa", pa = level_type == "isobaricInPa";
  // quantity_of is asked only about pressure levels, so a surface z, for one, cannot settle which
  // height name the file is read by.
  const int q = hpa || pa ? quantity_of(s, name, &divide_by) : -1;
  if (q < 0) {
    const std::string seen = name + " on " + level_type;
    // The map counts and the vector keeps the order of first meeting, so each kind is listed once
    // in a refusal, in file order.
    if (s.found[seen]++ == 0) s.found_order.push_back(seen);
    return STATUS_OK;
  }
  VentField f;
  f.quantity = q;
  if (!long_key(h, "level", &level) || level < 0)
    return refuse_wind_file(s.path, "message %ld (%s on %s) has no level", s.number, name.c_str(), level_type.c_str());
  // Both level types end in pascals: 850 in hPa and 85000 in Pa give the same 85000.
  f.pressure = hpa ? (double)level * 100.0 : (double)level;
  const std::string what = name + " at " + pressure_words(f.pressure);
  const std::string grid_type = text_key(h, "gridType");
  if (grid_type != "regular_ll")
    return refuse_wind_file(s.path, "message %ld (%s) is on a grid of gridType %s, not a regular "
                            "latitude-longitude one (regular_ll)", s.number, what.c_str(), grid_type.c_str());
  GribGrid grid;
  if (read_grid(s, h, what, grid) != STATUS_OK) return STATUS_FAILED;
  // Only a kept message can set the grid, so skipped messages may lie on grids of any kind.
  if (!s.placed) {
    if (place_on_grid(s, grid, out) != STATUS_OK) return STATUS_FAILED;
    s.placed = true;
    s.grid = grid;
    s.first = s.number;
    s.first_what = what;
  } else if (!(grid == s.grid)) {
    return refuse_wind_file(s.path, "message %ld (%s) is on another grid than message %ld (%s)", s.number,
                            what.c_str(), s.first, s.first_what.c_str());
  }
  if (!validity(h, &f.seconds))
    return refuse_wind_file(s.path, "message %ld (%s) has a validity date or time that cannot be read",
                            s.number, what.c_str());
  if (read_values(s, h, what, divide_by, f) != STATUS_OK) return STATUS_FAILED;
  // A message without a perturbation number counts as member 0, so a file with no ensemble has a
  // single member and first_member leaves it whole.
  long member = 0;
  if (codes_is_defined(h, "perturbationNumber")) long_key(h, "perturbationNumber", &member);
  // The index is taken before the push, so it points at the text added on the next line.
  f.source = (int32_t)out.sources.size();
  out.sources.push_back("message " + std::to_string(s.number));
  out.fields.push_back(f);
  s.members.push_back(member);
  s.hpa = s.hpa || hpa;
  s.pa = s.pa || pa;
  if (long_key(h, "edition", &edition) && edition >= 1 && edition <= 2) s.editions[edition] = true;
  return STATUS_OK;
}

// Refuses a wind without one of u, v and a height: which are missing, and what the file holds.
Status refuse_incomplete(const Scan& s, const VentFields& out, const bool (&have)[WIND_QUANTITIES]) {
  // Indexed by quantity number, so its order must follow the WIND_ constants.
  static const char* const WANTED[WIND_QUANTITIES] = {"gh or z (geopotential height or geopotential)",
                                                      "u (eastward wind)", "v (northward wind)"};
  std::string missing, held, skipped;
  std::vector<std::string> names;
  for (int q = 0; q < WIND_QUANTITIES; q++)
    if (!have[q]) {
      missing += std::string(missing.empty() ? "" : ", nor ") + WANTED[q];
    } else {
      names.push_back(out.names[q]);
    }
  for (size_t k = 0; k < names.size(); k++) held += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
  if (!held.empty()) held += " on pressure levels";
  // The length is tested before each addition, so the list ends with a whole name and may run
  // somewhat past 160 characters.
  for (size_t k = 0; k < s.found_order.size() && skipped.size() < 160; k++)
    skipped += (skipped.empty() ? "" : ", ") + s.found_order[k];
  if (!held.empty() && !skipped.empty()) held += ", and ";
  return refuse_wind_file(s.path, "no %s on pressure levels (isobaricInhPa or isobaricInPa) among its %ld "
                          "messages, which hold %s%s", missing.c_str(), s.number, held.c_str(),
                          held.empty() && skipped.empty() ? "nothing" : skipped.c_str());
}

// Keeps the first ensemble member's fields alone, noting the others.
void first_member(Scan& s, VentFields& out, std::vector<std::string>& notes) {
  long first = s.members.empty() ? 0 : s.members[0], last = first;
  // The first member is the one with the lowest number, not the one met first in the file.
  for (long m : s.members) first = std::min(first, m), last = std::max(last, m);
  if (first == last) return;
  size_t kept = 0;
  // Compacts in place: `kept` never passes k, so no field is overwritten before it is read.
  // `sources` is left whole, so each field's source index still holds.
  for (size_t k = 0; k < out.fields.size(); k++)
    if (s.members[k] == first) out.fields[kept++] = out.fields[k];
  out.fields.resize(kept);
  char line[160];
  snprintf(line, sizeof line, "left out: the ensemble's members other than the first, %ld (up to %ld)", first, last);
  notes.push_back(line);
}

}  // namespace

Status read_grib_fields(const char* path, const LonLat& vent, const ReanalysisLimits& limits, bool whole,
                        VentFields& out, std::string& layout, std::vector<std::string>& notes) {
  codes_context_set_logging_proc(codes_context_get_default(), quiet);
  // A GRIB 2 message may pack several fields; with this on, each comes back as a handle of its own
  // and is numbered as a message.
  codes_grib_multi_support_on(nullptr);
  OpenGrib file;
  file.file = fopen(path, "rb");
  if (file.file == nullptr) return refuse_wind_file(path, "cannot be opened: %s", strerror(errno));
  // Comes after the file is opened, so a path that cannot be opened leaves `out` as it was.
  out = VentFields();
  out.path = path;
  out.vent = vent;
  Scan s;
  s.path = path;
  s.vent = vent;
  s.limits = limits;
  for (;;) {
    int error = CODES_SUCCESS;
    Message m;
    m.h = codes_handle_new_from_file(nullptr, file.file, PRODUCT_GRIB, &error);
    // No handle and no error is the plain end of the file; no handle with an error is a message
    // that cannot be read.
    if (m.h == nullptr && error == CODES_SUCCESS) break;
    // Counted after the test for the end but before the one for an error: a broken message is
    // reported by its own number, and after the loop this is the total that refuse_incomplete
    // gives.
    s.number++;
    if (m.h == nullptr)
      return refuse_wind_file(path, "message %ld cannot be read as GRIB (ecCodes: %s); the file may be corrupt or "
                              "cut short", s.number, codes_get_error_message(error));
    if (read_message(s, m.h, out) != STATUS_OK) return STATUS_FAILED;
    // Only kept fields count, those of all ensemble members included, since first_member has not
    // run yet. A limit of 1000 values a node allows 3000 fields over the three quantities.
    const double most = limits.values_a_node * (double)WIND_QUANTITIES;
    if ((double)out.fields.size() > most)
      return refuse_wind_file(path, "more than %.0f messages of u, v and a height", most);
  }
  bool have[WIND_QUANTITIES] = {};
  for (const VentField& f : out.fields) have[f.quantity] = true;
  // Set before the refusal below, which takes from here the names of the quantities the file does
  // hold; an empty name is left out of the layout.
  out.names[WIND_HEIGHT] = have[WIND_HEIGHT] ? s.height_name : "";
  out.names[WIND_EASTWARD] = have[WIND_EASTWARD] ? "u" : "";
  out.names[WIND_NORTHWARD] = have[WIND_NORTHWARD] ? "v" : "";
  const bool some = have[WIND_HEIGHT] || have[WIND_EASTWARD] || have[WIND_NORTHWARD];
  if (whole ? !(have[WIND_HEIGHT] && have[WIND_EASTWARD] && have[WIND_NORTHWARD]) : !some)
    return refuse_incomplete(s, out, have);
  first_member(s, out, notes);
  if (s.height_messages_skipped > 0)
    notes.push_back("left out: the " + std::string(s.height_name == "gh" ? "z" : "gh") + " messages, " +
                    s.height_name + " taken for the height");
  char text[200];
  std::string names;
  for (const std::string& name : out.names)
    if (!name.empty()) names += (names.empty() ? "" : " ") + name;
  snprintf(text, sizeof text, "%s: GRIB %s messages on %s, regular_ll grid of %ld x %ld", names.c_str(),
           s.editions[1] && s.editions[2] ? "1 and 2" : s.editions[1] ? "1" : "2",
           s.hpa && s.pa ? "isobaricInhPa and isobaricInPa" : s.hpa ? "isobaricInhPa" : "isobaricInPa", s.grid.ni,
           s.grid.nj);
  layout = text;
  return STATUS_OK;
}

Status read_grib(const char* path, const LonLat& vent, ReanalysisWind& out, const ReanalysisLimits& limits) {
  VentFields fields;
  std::string layout;
  std::vector<std::string> notes;
  if (read_grib_fields(path, vent, limits, true, fields, layout, notes) != STATUS_OK) return STATUS_FAILED;
  if (assemble_wind(fields, limits.values_a_node, out) != STATUS_OK) return STATUS_FAILED;
  out.kind = "grib";
  out.layout = layout;
  // Put at the front, so what the scan left out is told before any notes from assemble_wind.
  out.notes.insert(out.notes.begin(), notes.begin(), notes.end());
  return STATUS_OK;
}
