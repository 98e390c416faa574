/*
 * Reads a list of numbers from a text file, refusing the first line that breaks a rule, and checks
 * and logs how a hazard run's parameters are drawn. Each line is trimmed, perhaps taken as the
 * column's name, and otherwise tested as a number, against the model's rule and against the bounds
 * before it joins the output. The pass over the parameters tests a normal's share or loads a list,
 * then logs the draw; the first failure ends it.
 */
#include "input/draw_list.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/refusals.hpp"
#include "input/config.hpp"
#include "input/line.hpp"

namespace {

// Where the values of one list come from, for its messages.
struct ListFile {
  DrawnParameter p;
  const char* path;
  // Both bounds are accepted values themselves; vent matters only to a parameter whose rule is
  // ABOVE_VENT.
  double low, high, vent;
};

Status refuse(const ListFile& f, long line, const std::string& value, const std::string& expected) {
  return refuse_draw_list(DRAWN_PARAMETER_ROWS[f.p].name, f.path, line, "%s '%s' is not %s",
                          DRAWN_PARAMETER_ROWS[f.p].what, value.c_str(), expected.c_str());
}

// Whether the model takes `v` as the parameter's value; when not, what it takes, as the refusal
// says it, into *takes.
bool model_takes(const ListFile& f, double v, std::string* takes) {
  char vent[32];
  switch (DRAWN_PARAMETER_ROWS[f.p].takes) {
    case ModelTakes::ABOVE_ZERO:
      *takes = "a finite number above 0";
      return std::isfinite(v) && v > 0.0;
    case ModelTakes::FINITE:
      *takes = "a finite number";
      return std::isfinite(v);
    case ModelTakes::ABOVE_VENT:
      *takes = std::string("a finite number above VENT_ELEVATION = ") + as_read(f.vent, vent);
      return std::isfinite(v) && v > f.vent;
    case ModelTakes::FROM_ZERO_TO_ONE:
      *takes = "a number from 0 to 1";
      // NaN fails both comparisons and an infinity fails one, so this case needs no isfinite.
      return v >= 0.0 && v <= 1.0;
  }
  return true;
}

// Checks one line's text `text` (blanks around it taken off) and adds its value to `out`.
Status take_value(const ListFile& f, long line, const std::string& text, std::vector<double>& out) {
  char* end = nullptr;
  const double v = strtod(text.c_str(), &end);
  // The whole text must be consumed: "12 km" stops strtod after 12 and is refused. Empty text
  // needs its own test, since zero of zero characters consumed would look complete.
  if (text.empty() || end != text.c_str() + text.size()) return refuse(f, line, text, "a number");
  std::string takes;
  // The model's rule comes before the bounds, so nan or an overflow to infinity is refused with
  // that rule rather than with a range.
  if (!model_takes(f, v, &takes)) return refuse(f, line, text, takes);
  const DrawnParameterRow& row = DRAWN_PARAMETER_ROWS[f.p];
  if (!(v >= f.low && v <= f.high)) {
    char low[32], high[32];
    return refuse(f, line, text,
                  std::string("from ") + row.min_key + " = " + as_read(f.low, low) + " to " +
                      row.max_key + " = " + as_read(f.high, high));
  }
  // Tested before the push, so exactly MAX_LIST_VALUES values pass and the next one is refused.
  if ((int64_t)out.size() >= MAX_LIST_VALUES) {
    return refuse_draw_list(row.name, f.path, line, "more than %lld values",
                            (long long)MAX_LIST_VALUES);
  }
  out.push_back(v);
  return STATUS_OK;
}

// The text of a line without its line end and the blanks around it.
std::string trimmed(const char* line, size_t length) {
  // The text kept runs from a up to but not including b: "  12.5 \r\n", of length 9, ends with a =
  // 2 and b = 6. The tests for '\0' are needed because strchr also finds its set's own terminator,
  // which would make a NUL byte a blank.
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
  // strtod stops at the start of "height", so that is a name, but consumes all of "nan". The cast
  // keeps isalpha defined for bytes above 127.
  return isalpha((unsigned char)text[0]) && end != text.c_str() + text.size();
}

}  // namespace

Status read_draw_list(DrawnParameter p, const char* path, double low, double high, double vent,
                      std::vector<double>& out) {
  const ListFile f{p, path, low, high, vent};
  const char* name = DRAWN_PARAMETER_ROWS[p].name;
  out.clear();
  const std::string kind = std::string("LIST_") + name;
  FILE* in = open_input(path);
  if (in == nullptr) return refuse_file("open", kind.c_str(), path, errno);
  skip_byte_order_mark(in);
  char* buffer = nullptr;
  size_t capacity = 0;
  Status status = STATUS_OK;
  long line = 0;
  bool first = true;  // no line of text read yet: this one may name the column
  // The status is tested before getline, so nothing is read after a refusal. getline returns -1
  // both at the end and on a read error, which ferror tells apart below.
  for (ssize_t n; status == STATUS_OK && (n = getline(&buffer, &capacity, in)) >= 0;) {
    line++;
    if (buffer[0] == '#') continue;  // a comment, as in the points and wind files
    const std::string text = unquoted(trimmed(buffer, (size_t)n));
    if (text.empty()) continue;
    const bool name = first && names_column(text);
    // Cleared by a value as well as by a name, so a name further down is refused as not a number.
    first = false;
    if (!name) status = take_value(f, line, text, out);
  }
  if (status == STATUS_OK && ferror(in)) status = refuse_file("read", kind.c_str(), path, errno);
  if (status == STATUS_OK && out.empty()) status = refuse_draw_list(name, path, 0, "holds no values");
  // Refusals in the loop only set status, so every path after a successful open reaches this
  // release of getline's buffer and the file.
  free(buffer);
  fclose(in);
  return status;
}

namespace {

// A normal's share of its draws inside its bounds, refused below LEAST_NORMAL_INSIDE.
Status check_normal_share(int p, const ParameterDistribution& d, double low, double high,
                          double* share) {
  const DrawnParameterRow& row = DRAWN_PARAMETER_ROWS[p];
  // With normal_on_log10 the mean and sd are compared in log10, so the bounds must be too: 1000 to
  // 100000 becomes 3 to 5. Equal bounds count as a share of 1, since an interval of no width would
  // hold none of the normal.
  const double a = row.normal_on_log10 ? log10(low) : low;
  const double b = row.normal_on_log10 ? log10(high) : high;
  *share = low == high ? 1.0 : normal_probability_between(d.mean, d.sd, a, b);
  if (*share >= LEAST_NORMAL_INSIDE) return STATUS_OK;
  char mean[32], sd[32], lo[32], hi[32];
  return refuse_configuration(
      "HAZARD_DRAW_%s = normal, of MEAN_%s = %s and SD_%s = %s, must leave at least %g %% of its "
      "draws from %s = %s to %s = %s (it leaves %.3g %%)",
      row.name, row.normal_name, as_read(d.mean, mean), row.normal_name, as_read(d.sd, sd),
      100.0 * LEAST_NORMAL_INSIDE, row.min_key, as_read(low, lo), row.max_key, as_read(high, hi),
      100.0 * *share);
}

// The log's line of how parameter `p` is drawn, when it is not drawn uniformly.
void log_draw(FILE* log, int p, const Configuration& c, double low, double high, double share,
              const std::vector<double>& list) {
  const DrawnParameterRow& row = DRAWN_PARAMETER_ROWS[p];
  const ParameterDistribution& d = c.draws.parameter[p];
  const char* unit = row.unit[0] != '\0' ? " " : "";
  switch (distribution(d)) {
    case Distribution::UNIFORM:
      // A uniform draw goes unlogged except for the duration.
      if (p == DRAWN_DURATION)
        fprintf(log, "HAZARD_DRAW: %s uniform from %g to %g %s\n", row.what, low, high, row.unit);
      return;
    case Distribution::LOG_UNIFORM:
      fprintf(log, "HAZARD_DRAW: %s log-uniform from %g to %g%s%s\n", row.what, low, high, unit,
              row.unit);
      return;
    case Distribution::NORMAL:
      fprintf(log,
              "HAZARD_DRAW: %s normal%s, mean %g and sd %g, drawn again until from %g to %g%s%s "
              "(%.4g %% of it)\n",
              row.what, row.normal_on_log10 ? " in log10" : "", d.mean, d.sd, low, high, unit,
              row.unit, 100.0 * share);
      return;
    case Distribution::LIST:
      fprintf(log, "HAZARD_DRAW: %s from the %zu values of LIST_%s file=[%s], each as likely\n",
              row.what, list.size(), row.name, d.list.text);
      return;
  }
}

}  // namespace

Status read_hazard_draws(const Configuration& config, FILE* log, DrawLists& lists) {
  const DrawSettings& draws = config.draws;
  const DrawBox box = draw_box(config.search.box, draws);
  const double vent = config.eruption.vent_elevation;
  for (int p = 0; p < DRAWN_PARAMETERS; p++) {
    // Cleared before the skip, so a parameter that is not drawn keeps no values from an earlier
    // call.
    lists.values[p].clear();
    if (!parameter_drawn(draws, config.search.box, p)) continue;
    const ParameterDistribution& d = draws.parameter[p];
    // Stays 1 for the other distributions; log_draw prints it only for a normal.
    double share = 1.0;
    if (distribution(d) == Distribution::NORMAL &&
        check_normal_share(p, d, box.low[p], box.high[p], &share) != STATUS_OK)
      return STATUS_FAILED;
    if (distribution(d) == Distribution::LIST &&
        read_draw_list((DrawnParameter)p, d.list.text, box.low[p], box.high[p], vent,
                       lists.values[p]) != STATUS_OK)
      return STATUS_FAILED;
    if (p == DRAWN_DURATION)
      fprintf(log,
              "HAZARD_DRAW: eruption mass from the plume height H and the duration: DRE_DENSITY x "
              "((H - VENT_ELEVATION) / 2000 m)^(1 / 0.241) m3/s x duration (Mastin et al. 2009), "
              "DRE_DENSITY = %g kg/m3\n",
              draws.dre_density);
    log_draw(log, p, config, box.low[p], box.high[p], share, lists.values[p]);
  }
  return STATUS_OK;
}
