#include "driver/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/refusals.hpp"
#include "driver/modes.hpp"

namespace {

const char GRID_FORM[] = "WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION]";
// Bounds the product of columns and rows. As neither is below 1, each is then at most 100000000
// too and fits an int32_t. The refusal in read_grid spells the number out, so both change
// together.
const double MAX_NODES = 100000000.0;

// A refusal waiting to be written, at the argument where it arises.
struct Pending {
  int at;
  Refusal refusal;
};

// What an option's value that is read gives: nothing refused.
const Refusal READ{};

// The argument up to any "=".
std::string up_to_equals(const char* arg) { return std::string(arg, strcspn(arg, "=")); }

// Whether one field of --grid is a finite number, and its value.
bool finite_field(const std::string& field, double* value) {
  // strtod skips leading white space, and on an empty field it would stop at the terminator and
  // look like a valid 0, so both are refused first.
  if (field.empty() || isspace((unsigned char)field[0])) return false;
  char* end = nullptr;
  *value = strtod(field.c_str(), &end);
  // The whole field must be used up, so "12m" fails at the "m". The second test refuses "inf",
  // "nan" and overflows such as "1e999".
  return *end == '\0' && std::isfinite(*value);
}

// Reads --grid's value into out.map and out.has_elevation, or refuses it.
Refusal read_grid(const char* text, Options& out) {
  static const char* const NAMES[] = {"WEST", "EAST", "SOUTH", "NORTH", "SPACING", "ELEVATION"};
  std::vector<std::string> fields;
  std::string rest = text;
  for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
    fields.push_back(rest.substr(0, comma));
  fields.push_back(rest);
  if (fields.size() != 5 && fields.size() != 6)
    return command_line_refusal("option '--grid' takes 5 or 6 values %s, got %zu.", GRID_FORM,
                                fields.size());
  double v[6];
  for (size_t k = 0; k < fields.size(); k++)
    if (!finite_field(fields[k], &v[k]))
      return command_line_refusal("option '--grid': %s '%s' is not a finite number.", NAMES[k],
                                  fields[k].c_str());
  const double west = v[0], east = v[1], south = v[2], north = v[3], spacing = v[4];
  if (!(west < east))
    return command_line_refusal("option '--grid': WEST %s must be below EAST %s.",
                                fields[0].c_str(), fields[1].c_str());
  if (!(south < north))
    return command_line_refusal("option '--grid': SOUTH %s must be below NORTH %s.",
                                fields[2].c_str(), fields[3].c_str());
  if (!(spacing > 0.0))
    return command_line_refusal("option '--grid': SPACING %s must be above 0.", fields[4].c_str());
  double ncols = floor((east - west) / spacing) + 1.0;
  double nrows = floor((north - south) / spacing) + 1.0;
  if (!(ncols * nrows <= MAX_NODES))
    return command_line_refusal("option '--grid' gives %.15g x %.15g nodes, more than 100000000.",
                                ncols, nrows);
  out.map.west = west;
  out.map.south = south;
  out.map.spacing = spacing;
  out.map.ncols = (int32_t)ncols;
  out.map.nrows = (int32_t)nrows;
  out.has_elevation = fields.size() == 6;
  if (out.has_elevation) out.map.elevation = v[5];
  return READ;
}

// Reads a LIST of --thresholds (above 0) or --probabilities (between 0 and 100) into *out:
// finite numbers, increasing, each with a name of its own under "%g"; or refuses it.
Refusal read_list(const char* option, const char* text, bool percent, std::vector<double>* out) {
  std::vector<std::string> fields;
  std::string rest = text;
  for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
    fields.push_back(rest.substr(0, comma));
  fields.push_back(rest);
  out->clear();
  for (const std::string& f : fields) {
    double v;
    bool ok = finite_field(f, &v) && v > 0.0 && (!percent || v < 100.0);
    if (!ok)
      return percent ? command_line_refusal(
                           "option '--%s': '%s' is not a number above 0 and below 100.", option,
                           f.c_str())
                     : command_line_refusal("option '--%s': '%s' is not a finite number above 0.",
                                            option, f.c_str());
    if (!out->empty()) {
      char a[32], b[32];
      snprintf(a, sizeof a, "%g", out->back());
      snprintf(b, sizeof b, "%g", v);
      if (!(v > out->back()) || strcmp(a, b) == 0)
        return command_line_refusal(
            "option '--%s': %s after %s; give increasing values, distinct as %%g prints them.",
            option, f.c_str(), a);
    }
    out->push_back(v);
  }
  return READ;
}

// A file's or a directory's name into *field; an empty one is refused.
Refusal read_name(const char* value, const char* option, const char* what, const char** field) {
  *field = value;
  if (value[0] != '\0') return READ;
  return command_line_refusal("option '--%s' needs a %s name.", option, what);
}

Refusal nothing_to_read(const char*, Options&) { return READ; }

// One option of the command line.
struct OptionRow {
  OptionId id;
  const char* name;
  int has_arg;             // no_argument or required_argument
  const char* value_form;  // what its refusal for a missing value shows; null: nothing
  // Reads its value (null for a switch) into the options, or refuses it.
  Refusal (*read)(const char* value, Options& out);
  OptionId needs;          // an option it needs in every mode that takes it; OPT_NONE: none
  const char* help;        // its lines of --help
  // The selector of a mode that takes it without the option it needs elsewhere; OPT_NONE: none.
  OptionId needs_not_with = OPT_NONE;
  // vulmar-mpi's one line refusing it, where it runs in vulmar only; null: it runs over ranks.
  const char* not_over_ranks = nullptr;
};

const OptionRow OPTIONS[] = {
    {OPT_FORWARD, "forward", no_argument, nullptr, nothing_to_read, OPT_NONE,
     "  --forward        the deposit of the configured eruption at the points, no search\n"},
    {OPT_CLASSES, "classes", no_argument, nullptr,
     [](const char*, Options& o) -> Refusal {
       o.classes = true;
       return READ;
     },
     OPT_NONE,
     "  --classes        with --forward: each grain-size class's load as a further column\n"},
    {OPT_GRID, "grid", required_argument, GRID_FORM,
     [](const char* v, Options& o) -> Refusal {
       Refusal refused = read_grid(v, o);
       o.grid = true;
       return refused;
     },
     OPT_NONE,
     "  --grid W,E,S,N,SPACING[,ELEVATION]  with --forward or --hazard: a map grid too, in m\n"},
    {OPT_GRID_FILE, "grid-file", required_argument, nullptr,
     [](const char* v, Options& o) { return read_name(v, "grid-file", "file", &o.grid_file); },
     OPT_GRID,
     "  --grid-file FILE with --grid: the ESRI ASCII grid file to write (default deposit.asc)\n"},
    // The report makes a map of its own: there --grid-format needs no --grid.
    {OPT_GRID_FORMAT, "grid-format", required_argument, nullptr,
     [](const char* v, Options& o) { return parse_grid_formats(v, &o.grid_formats); },
     OPT_GRID,
     "  --grid-format LIST  with --forward --grid, --hazard --grid or --report: the maps'\n"
     "                   formats, any of asc (the default), tif, nc, kmz, comma-separated\n",
     OPT_REPORT},
    {OPT_REPORT, "report", required_argument, nullptr,
     [](const char* v, Options& o) { return read_name(v, "report", "directory", &o.report_dir); },
     OPT_NONE,
     "  --report DIR     with the inversion: a report of the run in DIR (tables, summary, map)\n"},
    {OPT_HAZARD, "hazard", required_argument, nullptr,
     [](const char* v, Options& o) { return read_name(v, "hazard", "directory", &o.hazard_dir); },
     OPT_NONE,
     "  --hazard DIR     HAZARD_RUNS runs of sampled eruptions: probabilities of loads, in DIR\n"},
    {OPT_THRESHOLDS, "thresholds", required_argument, nullptr,
     [](const char* v, Options& o) { return read_list("thresholds", v, false, &o.thresholds); },
     OPT_NONE, "  --thresholds LIST     with --hazard: loads in kg/m2 (default 1,10,100,1000)\n"},
    {OPT_PROBABILITIES, "probabilities", required_argument, nullptr,
     [](const char* v, Options& o) {
       return read_list("probabilities", v, true, &o.probabilities);
     },
     OPT_NONE, "  --probabilities LIST  with --hazard: percent of runs (default 10,50,90)\n"},
    {OPT_SAMPLES, "samples", required_argument, nullptr,
     [](const char* v, Options& o) { return read_name(v, "samples", "file", &o.samples); },
     OPT_NONE,
     "  --samples FILE   with --hazard: the runs' parameters from a CSV file (results.csv)\n"},
    {OPT_BY_MONTH, "by-month", no_argument, nullptr,
     [](const char*, Options& o) -> Refusal {
       o.by_month = true;
       return READ;
     },
     OPT_NONE,
     "  --by-month       with --hazard and a reanalysis wind: each month's products too, from\n"
     "                   the runs whose wind blew in it, in DIR/month_MM/\n",
     OPT_NONE, "vulmar-mpi: --by-month runs in vulmar, not over MPI ranks."},
    {OPT_WIND_PROFILE, "wind-profile", no_argument, nullptr, nothing_to_read, OPT_NONE,
     "  --wind-profile   the wind at the vent taken from a netCDF or GRIB wind file, or a\n"
     "                   directory of them, as a text wind file\n"},
    {OPT_GRAIN_SIZES, "grain-sizes", required_argument, nullptr,
     [](const char* v, Options& o) { return read_name(v, "grain-sizes", "file", &o.grain_sizes); },
     OPT_NONE,
     "  --grain-sizes FILE  sieve data at the sites (weight percent per phi bin), fitted with\n"
     "                   the loads\n"},
    {OPT_POSTERIOR, "posterior", required_argument, nullptr,
     [](const char* v, Options& o) {
       return read_name(v, "posterior", "directory", &o.posterior_dir);
     },
     OPT_NONE,
     "  --posterior DIR  after the inversion's searches, the posterior distribution of the source\n"
     "                   parameters that the deposit allows, in DIR\n"},
    {OPT_HELP, "help", no_argument, nullptr, nothing_to_read, OPT_NONE,
     "  --help           this list\n"},
    {OPT_VERSION, "version", no_argument, nullptr, nothing_to_read, OPT_NONE,
     "  --version        the program's version\n"},
};
static_assert(sizeof OPTIONS / sizeof OPTIONS[0] == OPTION_END - 1, "one row per option");

const OptionRow& row_of(int id) { return OPTIONS[id - 1]; }

// What --help prints: the usage, then each option's lines.
std::string help_text() {
  std::string text =
      "Usage: vulmar [OPTIONS] CONFIG POINTS WIND\n"
      "Without options: the inversion, searches for the eruption that best explains the points.\n";
  for (const OptionRow& row : OPTIONS) text += row.help;
  return text;
}

// getopt_long's table of the rows, ended by a row of zeros.
std::vector<struct option> long_options() {
  std::vector<struct option> table;
  for (const OptionRow& row : OPTIONS) table.push_back({row.name, row.has_arg, nullptr, row.id});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// What a scan of the arguments found.
struct Scan {
  std::vector<Pending> refusals;  // in the order they were found
  int first_at[OPTION_END];       // where each option is first given; -1 while not given
  int read_at[OPTION_END];        // where its value is first read; -1 while never
  Scan() {
    std::fill(first_at, first_at + OPTION_END, -1);
    std::fill(read_at, read_at + OPTION_END, -1);
  }
};

// The mode that the options read ask for.
const Mode& mode_of(const Scan& scan) {
  bool read[OPTION_END];
  for (int id = 0; id < OPTION_END; id++) read[id] = scan.read_at[id] >= 0;
  return mode_asked(read);
}

// The nearest mode above (`step` -1) or below (+1) `mode` in MODES that takes option `id`, or
// null.
const Mode* nearest_taking(const Mode& mode, int step, int id) {
  for (int k = (int)(&mode - MODES) + step; k >= 0 && k < MODE_COUNT; k += step)
    if (MODES[k].takes & option_bit((OptionId)id)) return &MODES[k];
  return nullptr;
}

// The refusals of the options given that `mode` does not take: as options of a mode below it,
// they do not go with it when it stands alone, else they go with that mode and not with this
// one; as options of a mode above it only, they need that mode. Then the refusals of the options
// it takes without an option they need. (An option none of whose values could be read has a
// refusal of its own where it is first given, which comes first: it is passed over.)
void refuse_what_the_mode_does_not_take(const Mode& mode, Scan& scan) {
  for (int id = OPT_NONE + 1; id < OPTION_END; id++) {
    const OptionRow& row = row_of(id);
    const int at = scan.first_at[id];
    if (scan.read_at[id] < 0) continue;
    if (mode.takes & option_bit((OptionId)id)) {
      if (row.needs != OPT_NONE && scan.read_at[row.needs] < 0 && mode.selector != row.needs_not_with)
        scan.refusals.push_back({at, command_line_refusal("option '--%s' needs --%s.", row.name,
                                                          row_of(row.needs).name)});
      continue;
    }
    const Mode* below = nearest_taking(mode, +1, id);
    if (below != nullptr && mode.alone) {
      const int from = mode.refused_from_selector ? std::max(at, scan.first_at[mode.selector]) : at;
      scan.refusals.push_back({from, command_line_refusal("option '--%s' does not go with %s.",
                                                          row.name, mode.called)});
    } else if (below != nullptr) {
      scan.refusals.push_back({at, command_line_refusal("option '--%s' goes with %s, not with %s.",
                                                        row.name, below->called, mode.called)});
    } else {
      // Every option is taken by some mode: by one above this one, here, which its option
      // selects.
      const Mode* above = nearest_taking(mode, -1, id);
      scan.refusals.push_back({at, command_line_refusal("option '--%s' needs --%s.", row.name,
                                                        row_of(above->selector).name)});
    }
  }
}

// --help or --version, asked for with no argument before them refused: writes it. Returns
// OPTIONS_DONE, or OPTIONS_REFUSED after one line when standard output cannot take it.
OptionsOutcome write_asked(int asked) {
  if (asked == OPT_HELP) fputs(help_text().c_str(), stdout);
  else printf("vulmar %s\n", VULMAR_VERSION);
  if (fflush(stdout) == 0 && !ferror(stdout)) return OPTIONS_DONE;
  (void)refuse_command_line("cannot write to standard output:[%s].", strerror(errno));
  return OPTIONS_REFUSED;
}

// After the scan of the options, the files from argv[files_at] on (`files` of them): --help or
// --version when asked for with no argument before them refused, else the mode asked for, then
// the first refusal in argument order, if any, written.
OptionsOutcome settle(Scan& scan, int files, int files_at, Options& out) {
  // --help and --version ask for no run: they stand unless an argument before them is refused.
  const int help_at = scan.read_at[OPT_HELP], version_at = scan.read_at[OPT_VERSION];
  const int asked_at = help_at < 0 ? version_at : version_at < 0 ? help_at : std::min(help_at, version_at);
  if (asked_at >= 0 && (scan.refusals.empty() || scan.refusals[0].at > asked_at))
    return write_asked(asked_at == help_at ? OPT_HELP : OPT_VERSION);

  out.mode = &mode_of(scan);
  refuse_what_the_mode_does_not_take(*out.mode, scan);
  if (files != 3)
    scan.refusals.push_back(
        {files_at,
         command_line_refusal("give CONFIG POINTS WIND after the options (got %d).", files)});
  if (!scan.refusals.empty()) {
    const Pending* first = &scan.refusals[0];
    for (const Pending& r : scan.refusals)
      if (r.at < first->at) first = &r;
    (void)write_refusal(first->refusal);
    return OPTIONS_REFUSED;
  }
  out.first_file = files_at;
  return OPTIONS_RUN;
}

}  // namespace

OptionsOutcome read_options(int argc, char** argv, Options& out) {
  out = Options();
  Scan scan;
  const std::vector<struct option> table = long_options();
  opterr = 0;  // the refusals below are this program's own
  optind = 0;  // start afresh: a fresh scan of this argv
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    // Options are "--name"; an argument of one "-" and more is the first file.
    if (at < argc && argv[at][0] == '-' && argv[at][1] != '-' && argv[at][1] != '\0') {
      optind = at;
      break;
    }
    int index = -1;
    // "+": never reorder, stop at the first argument that is not an option; ":": a missing
    // value is told apart from an unknown option.
    const int c = getopt_long(argc, argv, "+:", table.data(), &index);
    if (c == -1) break;
    const std::string given = up_to_equals(argv[at]);
    const int id = c == '?' || c == ':' ? optopt : c;
    // getopt_long takes an unambiguous abbreviation for the whole name; here a name is exact.
    if (id <= OPT_NONE || id >= OPTION_END || given != std::string("--") + row_of(id).name) {
      scan.refusals.push_back(
          {at, command_line_refusal("unknown option '%s'; see vulmar --help.", given.c_str())});
      continue;
    }
    const OptionRow& row = row_of(id);
    if (scan.first_at[id] < 0) scan.first_at[id] = at;
    if (c == ':') {
      scan.refusals.push_back(
          {at,
           row.value_form != nullptr
               ? command_line_refusal("option '--%s' needs its value %s.", row.name, row.value_form)
               : command_line_refusal("option '--%s' needs its value.", row.name)});
    } else if (c == '?') {
      scan.refusals.push_back(
          {at, command_line_refusal("option '--%s' takes no value.", row.name)});
    } else {
      Refusal refused = row.read(optarg, out);
      if (refused.status != STATUS_OK) scan.refusals.push_back({at, refused});
      if (out.not_over_ranks == nullptr) out.not_over_ranks = row.not_over_ranks;
      if (scan.read_at[id] < 0) scan.read_at[id] = at;
    }
  }
  return settle(scan, argc - optind, optind, out);
}

OptionsOutcome read_command_line(int argc, char** argv, Options& out) {
  if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') return read_options(argc, argv, out);
  out = Options();
  out.mode = &mode_of(Scan());
  if (argc == 4) return OPTIONS_RUN;
  // The one refusal of two lines (and a blank one), as it has always been written.
  fprintf(stderr,
          "Missing comand line arguments,\nUSAGE: <program name> <config file> <points file> "
          "<wind file>\n\n");
  return OPTIONS_REFUSED;
}
