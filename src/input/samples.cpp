#include "input/samples.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/refusals.hpp"
#include "input/config.hpp"
#include "input/line.hpp"
#include "core/wind_time.hpp"

namespace {

// The columns read: the four parameters, which every file has, then those it may have.
enum Column { MASS, ALPHA, MEDIAN, HEIGHT, WIND_TIME, DURATION, FRACTION, COLUMNS };
const char* const NAMES[COLUMNS] = {"eruption_mass_kg", "alpha",      "median_phi",
                                    "plume_height_m",   "wind_time",  "duration_s",
                                    "aggregate_fraction"};

// One line of the file, without its line end (LF, or CR LF); false at the end of the file.
bool next_line(FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(in)) != EOF && c != '\n') line.push_back((char)c);
  // A last line without a line end is still returned; the call after it reports the end.
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
    fields.push_back(line.substr(from, comma - from));
  fields.push_back(line.substr(from));
  // Blanks around a value are no part of it, nor is a stray carriage return.
  for (std::string& f : fields) {
    size_t a = f.find_first_not_of(" \t\r"), b = f.find_last_not_of(" \t\r");
    f = unquoted(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
  }
  return fields;
}

// The value of `column` on line `line` is not what it must be.
Status refuse_value(const char* path, long line, const char* column, const std::string& value,
                    const char* expected) {
  return refuse_samples(path, line, "%s '%s' is not %s", column, value.c_str(), expected);
}

// Whether `text` is wholly a number, and its value.
bool number_in(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = strtod(text.c_str(), &end);
  return *end == '\0';
}

// Run `s`'s aggregated fraction from the row's fields `f`, when the file has the column (at
// `at`): a number from 0 to 1, after one line when it is not.
Status read_fraction(const char* path, long line, int at, const std::vector<std::string>& f,
                     RunSample& s) {
  if (at < 0) return STATUS_OK;
  const std::string text = (size_t)at < f.size() ? f[(size_t)at] : std::string();
  double v;
  if (!number_in(text, &v) || !(v >= 0.0 && v <= 1.0))
    return refuse_value(path, line, NAMES[FRACTION], text, "a number from 0 to 1");
  s.aggregate_fraction = v;
  return STATUS_OK;
}

// Whether run `s`'s wind time (its text `text`) is one the wind file allows, after one line when
// it is not; a run without one takes times.otherwise.
Status check_wind_time(const char* path, long line, const SampleWindTimes& times,
                       const std::string& text, RunSample& s) {
  if (times.wind_path == nullptr) return STATUS_OK;
  std::string expected;
  if (!times.in_time) {
    if (!s.wind_time.given) return STATUS_OK;
    expected = std::string("empty: the wind file=[") + times.wind_path + "] is a text profile, with no times";
  } else if (!s.wind_time.given) {
    s.wind_time = times.otherwise;
    if (s.wind_time.given) return STATUS_OK;
    expected = std::string(WIND_TIME_FORM " (the wind file=[") + times.wind_path +
               "] has many times and WIND_TIME is not given)";
  } else {
    if (s.wind_time.seconds >= times.first && s.wind_time.seconds <= times.last) return STATUS_OK;
    char first[32], last[32];
    expected = std::string("a time of the wind file=[") + times.wind_path + "], from " +
               wind_time_text(times.first, first, sizeof first) + " to " +
               wind_time_text(times.last, last, sizeof last);
  }
  return refuse_value(path, line, NAMES[WIND_TIME], text, expected.c_str());
}

// Line `number` of the file, `line`, holds no NUL byte, which would end a value there unseen.
// Returns STATUS_FAILED after one line when it does.
Status check_no_nul(const char* path, long number, const std::string& line) {
  if (line.find('\0') == std::string::npos) return STATUS_OK;
  return refuse_samples(path, number, "a NUL byte, which a text file does not hold");
}

// The header's columns: at[c] the index of column c among the fields, or -1 when it has none.
// Returns STATUS_FAILED after one line when the file cannot be read, its header holds a NUL
// byte or lacks a column that every run needs.
Status read_header(FILE* in, const char* path, int (&at)[COLUMNS]) {
  for (int& a : at) a = -1;
  std::string line;
  if (next_line(in, line)) {
    if (starts_with_byte_order_mark(line.c_str())) line.erase(0, 3);
    if (check_no_nul(path, 1, line) != STATUS_OK) return STATUS_FAILED;
    std::vector<std::string> header = fields_of(line);
    for (int c = 0; c < COLUMNS; c++)
      for (size_t k = 0; k < header.size(); k++)
        if (at[c] < 0 && header[k] == NAMES[c]) at[c] = (int)k;
  }
  if (ferror(in)) return refuse_file("read", "samples", path, errno);
  for (int c = 0; c < WIND_TIME; c++)
    if (at[c] < 0) return refuse_samples(path, 1, "the header has no column %s", NAMES[c]);
  return STATUS_OK;
}

// What a row is read against: the columns, the eruption and the wind's times.
struct RowRules {
  const char* path;
  const int (&at)[COLUMNS];
  const Eruption& er;
  const SampleWindTimes& times;
  const char* const (&expected)[WIND_TIME];
  bool durations;  // duration_s read too, when there is one
};

// Row `f`'s duration_s (line `number`) into s->duration when the rules read it and it is given.
// Returns STATUS_FAILED after one line when it is not a finite number above 0.
Status read_duration(const RowRules& r, long number, const std::vector<std::string>& f,
                     RunSample* s) {
  const int d = r.at[DURATION];
  if (!r.durations || d < 0 || (size_t)d >= f.size() || f[(size_t)d].empty()) return STATUS_OK;
  const std::string& text = f[(size_t)d];
  if (number_in(text, &s->duration) && std::isfinite(s->duration) && s->duration > 0.0)
    return STATUS_OK;
  return refuse_value(r.path, number, NAMES[DURATION], text, "a finite number above 0");
}

// The run of row `f` (line `number`) into *s. Returns STATUS_FAILED after one line naming the
// column and what it must be.
Status read_row(const RowRules& r, long number, const std::vector<std::string>& f, RunSample* s) {
  double v[WIND_TIME];
  for (int c = 0; c < WIND_TIME; c++) {
    std::string text = (size_t)r.at[c] < f.size() ? f[(size_t)r.at[c]] : std::string();
    bool ok = number_in(text, &v[c]) && std::isfinite(v[c]);
    if (ok && (c == MASS || c == ALPHA)) ok = v[c] > 0.0;
    if (ok && c == HEIGHT) ok = v[c] > r.er.vent_elevation;
    if (!ok) return refuse_value(r.path, number, NAMES[c], text, r.expected[c]);
  }
  *s = RunSample{v[MASS], v[ALPHA], v[MEDIAN], v[HEIGHT], {}};
  if (read_duration(r, number, f, s) != STATUS_OK) return STATUS_FAILED;
  if (read_fraction(r.path, number, r.at[FRACTION], f, *s) != STATUS_OK) return STATUS_FAILED;
  const int w = r.at[WIND_TIME];
  if (w >= 0 && (size_t)w < f.size() && !f[(size_t)w].empty()) {
    const std::string& text = f[(size_t)w];
    s->wind_time.given = parse_wind_time(text.c_str(), &s->wind_time.seconds);
    if (!s->wind_time.given)
      return refuse_value(r.path, number, NAMES[WIND_TIME], text, WIND_TIME_FORM);
  }
  const bool has = w >= 0 && (size_t)w < f.size();
  return check_wind_time(r.path, number, r.times, has ? f[(size_t)w] : "", *s);
}

}  // namespace

Status read_samples(const char* path, const Eruption& er, std::vector<RunSample>& out,
                    const SampleWindTimes& times, bool durations) {
  out.clear();
  FILE* in = fopen(path, "r");
  if (in == nullptr) return refuse_file("open", "samples", path, errno);
  int at[COLUMNS];
  if (read_header(in, path, at) != STATUS_OK) {
    fclose(in);
    return STATUS_FAILED;
  }
  char vent[32];
  std::string above_vent = std::string("a finite number above VENT_ELEVATION = ") +
                           as_read(er.vent_elevation, vent);
  const char* const EXPECTED[WIND_TIME] = {"a finite number above 0", "a finite number above 0",
                                           "a finite number", above_vent.c_str()};
  const RowRules rules{path, at, er, times, EXPECTED, durations};
  Status status = STATUS_OK;
  std::string line;
  long number_of_line = 1;
  while (status == STATUS_OK && next_line(in, line)) {
    number_of_line++;
    if ((status = check_no_nul(path, number_of_line, line)) != STATUS_OK) break;
    if (line.empty()) continue;  // a blank line holds no run
    std::vector<std::string> f = fields_of(line);
    if ((int64_t)out.size() >= MAX_HAZARD_RUNS) {
      status = refuse_samples(path, number_of_line, "more than %d runs", MAX_HAZARD_RUNS);
      break;
    }
    RunSample s;
    status = read_row(rules, number_of_line, f, &s);
    if (status == STATUS_OK) out.push_back(s);
  }
  if (status == STATUS_OK && ferror(in)) status = refuse_file("read", "samples", path, errno);
  if (status == STATUS_OK && out.empty())
    status = refuse_samples(path, 0, "holds no runs below its header");
  fclose(in);
  return status;
}
