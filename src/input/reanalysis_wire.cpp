/*
 * Flattens a wind record into a byte string and rebuilds it. Fields carry no tags, so the writer
 * and the reader must go through them in the same order, and a change to one needs the same change
 * in the other. Texts and arrays are preceded by a 64-bit count; numbers are copied as they lie in
 * memory. The reader does not stop at a bad field: the failure sticks in `ok` and is judged once
 * at the end.
 */
#include "input/reanalysis_wire.hpp"

#include <cstdint>
#include <cstring>

namespace {

void put(std::string& out, const void* data, size_t size) { out.append((const char*)data, size); }

void put_count(std::string& out, size_t n) {
  const uint64_t v = n;
  put(out, &v, sizeof v);
}

void put_text(std::string& out, const std::string& s) {
  put_count(out, s.size());
  out += s;
}

void put_texts(std::string& out, const std::vector<std::string>& texts) {
  put_count(out, texts.size());
  for (const std::string& t : texts) put_text(out, t);
}

void put_numbers(std::string& out, const std::vector<double>& v) {
  put_count(out, v.size());
  put(out, v.data(), v.size() * sizeof(double));
}

// The bytes read so far; once a read runs past the end, every later one fails too.
struct Bytes {
  const std::string& s;
  size_t at = 0;
  bool ok = true;
  bool get(void* data, size_t size) {
    // `at` never passes the size, so the subtraction cannot wrap round.
    ok = ok && size <= s.size() - at;
    if (ok) memcpy(data, s.data() + at, size);
    if (ok) at += size;
    return ok;
  }
  // A count of items of `size` bytes, no more than the bytes left could hold.
  bool count(size_t size, size_t* n) {
    uint64_t v = 0;
    // Dividing avoids the overflow that v * size could have: with 20 bytes left and items of 8, a
    // count of 2 passes and 3 fails.
    ok = get(&v, sizeof v) && v <= (s.size() - at) / size;
    *n = (size_t)v;
    return ok;
  }
  bool text(std::string& out) {
    size_t n;
    if (!count(1, &n)) return false;
    out.assign(s, at, n);
    at += n;
    return true;
  }
  bool texts(std::vector<std::string>& out) {
    size_t n;
    // Each text takes at least its own eight-byte count, which bounds the resize below.
    if (!count(sizeof(uint64_t), &n)) return false;
    out.resize(n);
    for (std::string& t : out)
      if (!text(t)) return false;
    return true;
  }
  bool numbers(std::vector<double>& out) {
    size_t n;
    if (!count(sizeof(double), &n)) return false;
    out.resize(n);
    return get(out.data(), n * sizeof(double));
  }
};

}  // namespace

void reanalysis_to_bytes(const ReanalysisWind& w, std::string& out) {
  put_text(out, w.path);
  put_text(out, w.kind);
  put_text(out, w.layout);
  put_texts(out, w.notes);
  put_texts(out, w.files);
  put(out, &w.vent, sizeof w.vent);
  // No count goes before the nodes; the reader loops over those a fresh record has.
  for (const ReanalysisNode& n : w.nodes) {
    put(out, &n.lon_index, sizeof n.lon_index);
    put(out, &n.lat_index, sizeof n.lat_index);
    put(out, &n.longitude, sizeof n.longitude);
    put(out, &n.latitude, sizeof n.latitude);
    put(out, &n.weight, sizeof n.weight);
  }
  put(out, &w.levels, sizeof w.levels);
  put_numbers(out, w.step_seconds);
  put_count(out, w.missing.size());
  for (const std::string& m : w.missing) put_text(out, m);
  put_numbers(out, w.u);
  put_numbers(out, w.v);
  put_numbers(out, w.height);
}

Status reanalysis_from_bytes(const std::string& bytes, ReanalysisWind& out) {
  // Drops whatever `out` held; after a failure it may be partly filled.
  out = ReanalysisWind();
  Bytes in{bytes};
  in.text(out.path);
  in.text(out.kind);
  in.text(out.layout);
  in.texts(out.notes);
  in.texts(out.files);
  in.get(&out.vent, sizeof out.vent);
  for (ReanalysisNode& n : out.nodes) {
    in.get(&n.lon_index, sizeof n.lon_index);
    in.get(&n.lat_index, sizeof n.lat_index);
    in.get(&n.longitude, sizeof n.longitude);
    in.get(&n.latitude, sizeof n.latitude);
    in.get(&n.weight, sizeof n.weight);
    in.ok = in.ok && n.lon_index >= 0 && n.lat_index >= 0;
  }
  in.get(&out.levels, sizeof out.levels);
  in.numbers(out.step_seconds);
  size_t missing = 0;
  if (in.count(sizeof(uint64_t), &missing)) out.missing.resize(missing);
  for (std::string& m : out.missing) in.text(m);
  in.numbers(out.u);
  in.numbers(out.v);
  in.numbers(out.height);
  const size_t steps = out.step_seconds.size();
  // Negative levels count as 0 here, since the cast would make them huge. 3 steps of 10 levels
  // need 120 values in each array.
  const size_t values = steps * (size_t)(out.levels > 0 ? out.levels : 0) * 4;
  // Bytes left over fail the record just as missing ones do.
  const bool whole = in.ok && in.at == bytes.size() && out.levels >= 2 && steps >= 1 &&
                     missing == steps && out.u.size() == values && out.v.size() == values &&
                     out.height.size() == values;
  return whole ? STATUS_OK : STATUS_FAILED;
}
