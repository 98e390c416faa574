/*
 * Turns the command line into an Options record, or into one refusal line on standard error. A
 * scan with getopt_long stores values and gathers refusals with their argument positions instead
 * of stopping at the first. Then --help and --version are answered, combinations of options are
 * checked, and the refusal with the lowest position is written. Checks made late can therefore
 * still lose to, or win over, those made during the scan. String options keep pointers into argv,
 * which must outlive the record.
 */
#include "driver/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Numbered from 1 because getopt_long leaves 0 in optopt for a name it does not know. OPT_VERSION
// must stay last: it sizes the table of first positions in read_options.
enum OptionId {
  OPT_FORWARD = 1, OPT_CLASSES, OPT_GRID, OPT_GRID_FILE, OPT_REPORT, OPT_HAZARD, OPT_THRESHOLDS,
  OPT_PROBABILITIES, OPT_SAMPLES, OPT_WIND_PROFILE, OPT_GRAIN_SIZES, OPT_HELP, OPT_VERSION
};

// With a null flag pointer, getopt_long returns the last member, the OptionId. The entry with a
// null name ends the table for getopt_long and for name_of alike.
const struct option LONG_OPTIONS[] = {
    {"forward", no_argument, nullptr, OPT_FORWARD},
    {"classes", no_argument, nullptr, OPT_CLASSES},
    {"grid", required_argument, nullptr, OPT_GRID},
    {"grid-file", required_argument, nullptr, OPT_GRID_FILE},
    {"report", required_argument, nullptr, OPT_REPORT},
    {"hazard", required_argument, nullptr, OPT_HAZARD},
    {"thresholds", required_argument, nullptr, OPT_THRESHOLDS},
    {"probabilities", required_argument, nullptr, OPT_PROBABILITIES},
    {"samples", required_argument, nullptr, OPT_SAMPLES},
    {"wind-profile", no_argument, nullptr, OPT_WIND_PROFILE},
    {"grain-sizes", required_argument, nullptr, OPT_GRAIN_SIZES},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// What --help prints: one line per option.
const char HELP[] =
    "Usage: vulmar [OPTIONS] CONFIG POINTS WIND\n"
    "Without options: the inversion, searches for the eruption that best explains the points.\n"
    "  --forward        the deposit of the configured eruption at the points, no search\n"
    "  --classes        with --forward: each grain-size class's load as a further column\n"
    "  --grid W,E,S,N,SPACING[,ELEVATION]  with --forward or --hazard: a map grid too, in m\n"
    "  --grid-file FILE with --grid: the ESRI ASCII grid file to write (default deposit.asc)\n"
    "  --report DIR     with the inversion: a report of the run in DIR (tables, summary, map)\n"
    "  --hazard DIR     HAZARD_RUNS runs of sampled eruptions: probabilities of loads, in DIR\n"
    "  --thresholds LIST     with --hazard: loads in kg/m2 (default 1,10,100,1000)\n"
    "  --probabilities LIST  with --hazard: percent of runs (default 10,50,90)\n"
    "  --samples FILE   with --hazard: the runs' parameters from a CSV file (results.csv)\n"
    "  --wind-profile   the wind at the vent taken from a netCDF wind file, as a text wind file\n"
    "  --grain-sizes FILE  sieve data at the sites (weight percent per phi bin), fitted with\n"
    "                   the loads\n"
    "  --help           this list\n"
    "  --version        the program's version\n";

const char GRID_FORM[] = "WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION]";
// Bounds the product of columns and rows. As neither is below 1, each is then at most 100000000
// too and fits an int32_t. The refusal in read_grid spells the number out, so both change
// together.
const double MAX_NODES = 100000000.0;

// A refusal waiting to be written, at the argument where it arises.
struct Refusal {
  // Index in argv; the refusal with the lowest one is written.
  int at;
  std::string message;
};

// The attribute has the compiler check the arguments against the format, as it does for printf.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
  // A longer message is cut to 1023 characters, which a very long argument can cause.
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const char* name_of(int id) {
  for (const struct option* o = LONG_OPTIONS; o->name != nullptr; o++)
    if (o->val == id) return o->name;
  // Reached for an id that is not in the table, so callers always get a string they can print.
  return "";
}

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

// Reads --grid's value into out.map and out.has_elevation. Returns an empty string, or the
// refusal's line.
std::string read_grid(const char* text, Options& out) {
  // In the order of the fields, so that index k names v[k] in a refusal.
  static const char* const NAMES[] = {"WEST", "EAST", "SOUTH", "NORTH", "SPACING", "ELEVATION"};
  std::vector<std::string> fields;
  std::string rest = text;
  for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
    fields.push_back(rest.substr(0, comma));
  // What follows the last comma is a field too: "0,10," ends in an empty one. Empty fields are
  // kept here so that they count, and finite_field refuses them.
  fields.push_back(rest);
  if (fields.size() != 5 && fields.size() != 6)
    return printed("vulmar: option '--grid' takes 5 or 6 values %s, got %zu.", GRID_FORM,
                   fields.size());
  // The sixth value is filled only when six fields were given, and is read only then.
  double v[6];
  for (size_t k = 0; k < fields.size(); k++)
    if (!finite_field(fields[k], &v[k]))
      return printed("vulmar: option '--grid': %s '%s' is not a finite number.", NAMES[k],
                     fields[k].c_str());
  const double west = v[0], east = v[1], south = v[2], north = v[3], spacing = v[4];
  if (!(west < east))
    return printed("vulmar: option '--grid': WEST %s must be below EAST %s.", fields[0].c_str(),
                   fields[1].c_str());
  if (!(south < north))
    return printed("vulmar: option '--grid': SOUTH %s must be below NORTH %s.",
                   fields[2].c_str(), fields[3].c_str());
  if (!(spacing > 0.0))
    return printed("vulmar: option '--grid': SPACING %s must be above 0.", fields[4].c_str());
  // Nodes stand on the west edge and at each spacing from it: 0 to 1000 at 100 gives floor(10) + 1
  // = 11 columns. An east edge at 1050 also gives 11, the last node staying at 1000.
  double ncols = floor((east - west) / spacing) + 1.0;
  double nrows = floor((north - south) / spacing) + 1.0;
  // Tested as doubles, before the casts below: a tiny spacing can give a count beyond int32_t, or
  // even infinity, which this comparison refuses.
  if (!(ncols * nrows <= MAX_NODES))
    return printed("vulmar: option '--grid' gives %.15g x %.15g nodes, more than 100000000.",
                   ncols, nrows);
  out.map.west = west;
  out.map.south = south;
  out.map.spacing = spacing;
  out.map.ncols = (int32_t)ncols;
  out.map.nrows = (int32_t)nrows;
  // Tells an elevation given as 0 from one not given at all.
  out.has_elevation = fields.size() == 6;
  if (out.has_elevation) out.map.elevation = v[5];
  return std::string();
}

// Reads a LIST of --thresholds (above 0) or --probabilities (between 0 and 100) into *out:
// finite numbers, increasing, each with a name of its own under "%g". Returns an empty string,
// or the refusal's line.
std::string read_list(const char* option, const char* text, bool percent, std::vector<double>* out) {
  std::vector<std::string> fields;
  std::string rest = text;
  for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
    fields.push_back(rest.substr(0, comma));
  fields.push_back(rest);
  // Drops the defaults, so a given list replaces them; when the option is repeated, the later list
  // replaces the earlier one.
  out->clear();
  for (const std::string& f : fields) {
    double v;
    // finite_field comes first because it sets v. Both ends are excluded for percentages: 0 and
    // 100 are refused.
    bool ok = finite_field(f, &v) && v > 0.0 && (!percent || v < 100.0);
    if (!ok)
      return percent ? printed("vulmar: option '--%s': '%s' is not a number above 0 and below 100.",
                               option, f.c_str())
                     : printed("vulmar: option '--%s': '%s' is not a finite number above 0.",
                               option, f.c_str());
    if (!out->empty()) {
      // "%g" keeps six significant digits, so 1000000 and 1000001 both print as 1e+06. Such a pair
      // is refused although it increases, because the two would share one name.
      char a[32], b[32];
      snprintf(a, sizeof a, "%g", out->back());
      snprintf(b, sizeof b, "%g", v);
      if (!(v > out->back()) || strcmp(a, b) == 0)
        return printed("vulmar: option '--%s': %s after %s; give increasing values, distinct as "
                       "%%g prints them.",
                       option, f.c_str(), a);
    }
    out->push_back(v);
  }
  return std::string();
}

}  // namespace

OptionsOutcome read_options(int argc, char** argv, Options& out) {
  // Back to the defaults, so nothing from an earlier call is left.
  out = Options();
  std::vector<Refusal> refusals;
  int help_at = -1, version_at = -1;
  // Indexed by OptionId, with entry 0 unused. The combination checks use it both to see whether an
  // option was given and to place their refusals.
  int first_at[OPT_VERSION + 1];  // where each option is first given; -1 while not given
  for (int& at : first_at) at = -1;

  opterr = 0;  // the refusals below are this program's own
  optind = 0;  // start afresh: a fresh scan of this argv
  for (;;) {
    // The argument about to be scanned, noted before getopt_long moves optind past it and its
    // value. The scan begins at 1 while optind is still 0.
    const int at = optind == 0 ? 1 : optind;
    // Options are "--name"; an argument of one "-" and more is the first file.
    if (at < argc && argv[at][0] == '-' && argv[at][1] != '-' && argv[at][1] != '\0') {
      // Leaves optind on this argument, so that the count of files starts here.
      optind = at;
      break;
    }
    int index = -1;
    // "+": never reorder, stop at the first argument that is not an option; ":": a missing
    // value is told apart from an unknown option.
    int c = getopt_long(argc, argv, "+:", LONG_OPTIONS, &index);
    // Reached at the end of argv, at the first argument that is not an option, or after "--",
    // which getopt_long steps over.
    if (c == -1) break;
    const std::string given = up_to_equals(argv[at]);
    // On an error c holds only the kind of error, and optopt holds the option's id, or 0 when no
    // name matched.
    int id = c == '?' || c == ':' ? optopt : c;
    // getopt_long takes an unambiguous abbreviation for the whole name; here a name is exact.
    if (id == 0 || given != std::string("--") + name_of(id)) {
      // The scan goes on after a refusal, so that later options still get their positions. For
      // example "--for" is matched to --forward by getopt_long but refused here, as the text
      // differs from the full name.
      refusals.push_back(
          {at, printed("vulmar: unknown option '%s'; see vulmar --help.", given.c_str())});
      continue;
    }
    // A repeated option keeps its first position.
    if (first_at[id] < 0) first_at[id] = at;
    if (c == ':') {
      refusals.push_back({at, id == OPT_GRID
                                  ? printed("vulmar: option '--grid' needs its value %s.", GRID_FORM)
                                  : printed("vulmar: option '--%s' needs its value.", name_of(id))});
      continue;
    }
    // An exact, known name gets here only with a value it does not take, as in "--forward=1".
    if (c == '?') {
      refusals.push_back({at, printed("vulmar: option '--%s' takes no value.", name_of(id))});
      continue;
    }
    switch (id) {
      case OPT_FORWARD: out.forward = true; break;
      case OPT_CLASSES: out.classes = true; break;
      case OPT_GRID: {
        std::string refused = read_grid(optarg, out);
        if (!refused.empty()) refusals.push_back({at, refused});
        // Set even when the value was refused: the option was given, so --grid-file is not also
        // refused for lack of it.
        out.grid = true;
        break;
      }
      case OPT_GRID_FILE:
        // An empty value can come from "--grid-file=" or from an empty argument; getopt_long
        // accepts both.
        if (optarg[0] == '\0')
          refusals.push_back({at, "vulmar: option '--grid-file' needs a file name."});
        out.grid_file = optarg;
        break;
      case OPT_REPORT:
        if (optarg[0] == '\0')
          refusals.push_back({at, "vulmar: option '--report' needs a directory name."});
        out.report_dir = optarg;
        break;
      case OPT_HAZARD:
        if (optarg[0] == '\0')
          refusals.push_back({at, "vulmar: option '--hazard' needs a directory name."});
        out.hazard_dir = optarg;
        break;
      case OPT_THRESHOLDS:
      case OPT_PROBABILITIES: {
        // Picks both the range check and the list to fill.
        const bool percent = id == OPT_PROBABILITIES;
        std::string refused = read_list(name_of(id), optarg, percent,
                                        percent ? &out.probabilities : &out.thresholds);
        if (!refused.empty()) refusals.push_back({at, refused});
        break;
      }
      case OPT_SAMPLES:
        if (optarg[0] == '\0')
          refusals.push_back({at, "vulmar: option '--samples' needs a file name."});
        out.samples = optarg;
        break;
      case OPT_WIND_PROFILE: out.wind_profile = true; break;
      case OPT_GRAIN_SIZES:
        if (optarg[0] == '\0')
          refusals.push_back({at, "vulmar: option '--grain-sizes' needs a file name."});
        out.grain_sizes = optarg;
        break;
      case OPT_HELP: if (help_at < 0) help_at = at; break;
      case OPT_VERSION: if (version_at < 0) version_at = at; break;
    }
  }
  // Index of the first file, when there is one.
  const int options_end = optind;

  // --help and --version ask for no run: they stand unless an argument before them is refused.
  int asked_at = help_at < 0 ? version_at : (version_at < 0 ? help_at : std::min(help_at, version_at));
  // The scan adds refusals in argument order, so the first entry is the earliest. "--help --bogus"
  // prints the help, while "--bogus --help" is refused.
  if (asked_at >= 0 && (refusals.empty() || refusals[0].at > asked_at)) {
    // When both are asked for, the one given first is answered.
    if (asked_at == help_at) fputs(HELP, stdout);
    else printf("vulmar %s\n", VULMAR_VERSION);
    // Output may still sit in the buffer; flushing here brings out a write error, such as a full
    // disk, while the status can still be changed to a failure.
    if (fflush(stdout) == 0 && !ferror(stdout)) return OPTIONS_DONE;
    fprintf(stderr, "vulmar: cannot write to standard output:[%s].\n", strerror(errno));
    return OPTIONS_REFUSED;
  }

  const bool hazard = out.hazard_dir != nullptr;
  if (hazard) {
    // A hazard maps its own products: no other mode, no other grid file.
    for (int id : {OPT_FORWARD, OPT_REPORT, OPT_GRID_FILE, OPT_CLASSES, OPT_WIND_PROFILE,
                   OPT_GRAIN_SIZES})
      if (first_at[id] >= 0)
        refusals.push_back({first_at[id], printed("vulmar: option '--%s' does not go with --hazard.",
                                                  name_of(id))});
  } else {
    // Without --hazard these values would be read and then have no effect, so they are refused.
    for (int id : {OPT_THRESHOLDS, OPT_PROBABILITIES, OPT_SAMPLES})
      if (first_at[id] >= 0)
        refusals.push_back({first_at[id], printed("vulmar: option '--%s' needs --hazard.", name_of(id))});
  }
  // A conflict is placed at the later of the two options, where it arises: with --grid at 1 and
  // --wind-profile at 3 the refusal stands at 3. With --hazard the pair was already refused above.
  if (out.wind_profile && !hazard) {
    // The profile alone: nothing that a run computes or writes goes with it.
    for (int id : {OPT_FORWARD, OPT_CLASSES, OPT_GRID, OPT_GRID_FILE, OPT_REPORT, OPT_GRAIN_SIZES})
      if (first_at[id] >= 0)
        refusals.push_back({std::max(first_at[id], first_at[OPT_WIND_PROFILE]),
                            printed("vulmar: option '--%s' does not go with --wind-profile.",
                                    name_of(id))});
  } else if (!hazard && !out.forward) {
    // No --forward and no --hazard means the inversion, which takes --report but no grid and no
    // class columns.
    for (int id : {OPT_CLASSES, OPT_GRID, OPT_GRID_FILE})
      if (first_at[id] >= 0)
        refusals.push_back({first_at[id], printed("vulmar: option '--%s' needs --forward.", name_of(id))});
  } else if (!hazard) {
    if (first_at[OPT_GRID_FILE] >= 0 && !out.grid)
      refusals.push_back({first_at[OPT_GRID_FILE], "vulmar: option '--grid-file' needs --grid."});
    if (first_at[OPT_REPORT] >= 0)
      refusals.push_back({first_at[OPT_REPORT],
                          "vulmar: option '--report' goes with the inversion, not with --forward."});
  }
  // Placed at the end of the options, so a refusal of an option comes before a wrong count of
  // files.
  if (argc - options_end != 3)
    refusals.push_back({options_end, printed("vulmar: give CONFIG POINTS WIND after the options (got %d).",
                                             argc - options_end)});

  if (!refusals.empty()) {
    // The combination checks add refusals out of argument order, so the lowest position is
    // searched for. The strict comparison keeps the one added first on a tie.
    const Refusal* first = &refusals[0];
    for (const Refusal& r : refusals)
      if (r.at < first->at) first = &r;
    fprintf(stderr, "%s\n", first->message.c_str());
    return OPTIONS_REFUSED;
  }
  out.first_file = options_end;
  return OPTIONS_RUN;
}

OptionsOutcome read_command_line(int argc, char** argv, Options& out) {
  // An argv[1] of "--" alone takes this way too. Otherwise out is left untouched, and its default
  // first_file of 1 fits the plain form, where argc is 4 with the program's name counted.
  if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') return read_options(argc, argv, out);
  if (argc == 4) return OPTIONS_RUN;
  fprintf(stderr,
          "Missing comand line arguments,\nUSAGE: <program name> <config file> <points file> "
          "<wind file>\n\n");
  return OPTIONS_REFUSED;
}
