#include "input/draw_list.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/config.hpp"
#include "input/line.hpp"

namespace {

// Where the values of one list come from, for its messages.
struct ListFile {
  DrawnParameter p;
  const char* path;
  double low, high, vent;
};

Status refuse(const ListFile& f, long line, const std::string& value, const std::string& expected) {
  fprintf(stderr, "LIST_%s file=[%s] line %ld: %s '%s' is not %s. Exiting.\n",
          DRAWN_PARAMETER_ROWS[f.p].name, f.path, line, DRAWN_PARAMETER_ROWS[f.p].what,
          value.c_str(), expected.c_str());
  return STATUS_FAILED;
}

// What the model takes of the parameter, as the refusal says it; "" when `v` is such a value.
std::string model_refusal(const ListFile& f, double v) {
  char vent[32];
  switch (DRAWN_PARAMETER_ROWS[f.p].takes) {
    case ModelTakes::ABOVE_ZERO:
      return std::isfinite(v) && v > 0.0 ? "" : "a finite number above 0";
    case ModelTakes::FINITE:
      return std::isfinite(v) ? "" : "a finite number";
    case ModelTakes::ABOVE_VENT:
      if (std::isfinite(v) && v > f.vent) return "";
      return std::string("a finite number above VENT_ELEVATION = ") + as_read(f.vent, vent);
  }
  return "";
}

// Checks one line's text `text` (blanks around it taken off) and adds its value to `out`.
Status take_value(const ListFile& f, long line, const std::string& text, std::vector<double>& out) {
  char* end = nullptr;
  const double v = strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) return refuse(f, line, text, "a number");
  const std::string model = model_refusal(f, v);
  if (!model.empty()) return refuse(f, line, text, model);
  const DrawnParameterRow& row = DRAWN_PARAMETER_ROWS[f.p];
  if (!(v >= f.low && v <= f.high)) {
    char low[32], high[32];
    return refuse(f, line, text,
                  std::string("from ") + row.min_key + " = " + as_read(f.low, low) + " to " +
                      row.max_key + " = " + as_read(f.high, high));
  }
  if ((int64_t)out.size() >= MAX_LIST_VALUES) {
    fprintf(stderr, "LIST_%s file=[%s] line %ld: more than %lld values. Exiting.\n", row.name,
            f.path, line, (long long)MAX_LIST_VALUES);
    return STATUS_FAILED;
  }
  out.push_back(v);
  return STATUS_OK;
}

// The text of a line without its line end and the blanks around it.
std::string trimmed(const char* line, size_t length) {
  size_t a = 0, b = length;
  while (a < b && strchr(" \t\r\n", line[a]) != nullptr && line[a] != '\0') a++;
  while (b > a && strchr(" \t\r\n", line[b - 1]) != nullptr && line[b - 1] != '\0') b--;
  return std::string(line + a, b - a);
}

// Whether a first line `text` is the column's name: it begins with a letter and is not a number
// ("nan" and "inf" are numbers, and refused as values).
bool names_column(const std::string& text) {
  char* end = nullptr;
  (void)strtod(text.c_str(), &end);
  return isalpha((unsigned char)text[0]) && end != text.c_str() + text.size();
}

}  // namespace

Status read_draw_list(DrawnParameter p, const char* path, double low, double high, double vent,
                      std::vector<double>& out) {
  const ListFile f{p, path, low, high, vent};
  const char* name = DRAWN_PARAMETER_ROWS[p].name;
  out.clear();
  FILE* in = open_input(path);
  if (in == nullptr) {
    fprintf(stderr, "Cannot open LIST_%s file=[%s]:[%s]. Exiting.\n", name, path, strerror(errno));
    return STATUS_FAILED;
  }
  char* buffer = nullptr;
  size_t capacity = 0;
  Status status = STATUS_OK;
  long line = 0;
  for (ssize_t n; status == STATUS_OK && (n = getline(&buffer, &capacity, in)) >= 0;) {
    line++;
    const std::string text = trimmed(buffer, (size_t)n);
    if (text.empty()) continue;
    if (line == 1 && names_column(text)) continue;
    status = take_value(f, line, text, out);
  }
  if (status == STATUS_OK && ferror(in)) {
    fprintf(stderr, "Cannot read LIST_%s file=[%s]:[%s]. Exiting.\n", name, path, strerror(errno));
    status = STATUS_FAILED;
  }
  if (status == STATUS_OK && out.empty()) {
    fprintf(stderr, "LIST_%s file=[%s] holds no values. Exiting.\n", name, path);
    status = STATUS_FAILED;
  }
  free(buffer);
  fclose(in);
  return status;
}
