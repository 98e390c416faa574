// The records that flow through a run: the eruption, the points, the wind profile, the
// integration table's cells, the search settings and a search's result. Plain structs, owned by
// whoever makes them and passed down.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <limits>

// The most grain-size classes a run may have.
constexpr int MAX_PART_STEPS = 100;
// Capacity of Point::class_mass: one row of the table per class, and one more for the aggregates
// of fine ash when they form.
constexpr int MAX_TABLE_ROWS = MAX_PART_STEPS + 1;

// Id of "no plume model selected".
constexpr int32_t NO_PLUME_MODEL = -1;

// Fine ash that falls partly as aggregates: which classes aggregate, how much of their mass,
// and the aggregates' size and density. A fraction of 0 forms none.
struct Aggregation {
  double fraction = 0.0;   // of each aggregating class's mass, 0 to 1
  double from_phi = 4.0;   // a class aggregates when its phi is at least this
  double phi = 2.4;        // the aggregates' size, phi
  double density = 600.0;  // the aggregates' particle density, kg/m3
};

// Eruption and model parameters, as configured and as a search moves them.
struct Eruption {
  int32_t plume_model = NO_PLUME_MODEL;  // id of the selected plume model
  double vent_northing = 0;              // m
  double vent_easting = 0;               // m
  double eruption_mass = 0;              // kg, searched
  double max_grainsize = 0;              // phi of the first (coarsest) class
  double min_grainsize = 0;              // phi at the fine end of the range
  double median_grainsize = 0;           // phi, searched
  double std_grainsize = 0;              // phi
  double vent_elevation = 0;             // m above sea level; wind level 0
  double plume_height = 0;               // m above sea level, searched
  double plume_ratio = 0;                // threshold of the uniform model, fraction of the column
  double pumice_density = 0;             // kg/m3 at phi -1 and coarser
  double lithic_density = 0;             // kg/m3 at phi 7 and finer
  double column_beta = 0;                // spread of the log-normal model
  double alpha = 0;                      // first plume model parameter, searched
  double beta = 0;                       // second plume model parameter
  double diffusion_coefficient = 0;      // m2/s, linear diffusion law; at least 1 once read
  double fall_time_threshold = 0;        // s; from here on the eddy law applies
  double eddy_const = 0;                 // as configured; the set-up scales it
  int32_t part_steps = 0;                // grain-size classes
  int32_t col_steps = 0;                 // column steps; the wind profile has one level more
  Aggregation aggregation;               // the aggregates of fine ash
};

// One observation point with its observed and computed deposit (kg/m2).
struct Point {
  double easting;
  double northing;
  double elevation;
  double observed_mass;
  double calculated_mass;
  double class_mass[MAX_TABLE_ROWS];  // per row of the table: the classes, then the aggregates
};

// A position given in longitude and latitude, degrees on WGS 84.
struct LonLat {
  double longitude;
  double latitude;
};

// The observation points of a run, in file order.
struct PointSet {
  Point* points = nullptr;
  int32_t count = 0;
  LonLat* as_read = nullptr;  // where each point was given, when it was projected; else null
};

// Radians in one degree: what a wind level's direction is multiplied by once it is laid out.
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// Wind at one level of the column; direction in degrees while read, radians after.
struct WindLevel {
  double wind_height;
  double wind_speed;
  double wind_direction;
};

// The wind of the column: col_steps + 1 levels, level 0 at the vent.
struct WindProfile {
  WindLevel* levels = nullptr;
  int32_t count = 0;
};

// One grain-size class released at one column step.
struct TableCell {
  double release_height;
  double diameter;  // first cell of a row only
  double density;   // first cell of a row only
  double fall_time;
  double eddy_time_offset;
  double linear_time_offset;
  double total_fall_time;
  double drift_north;
  double drift_east;
  double mass;
};

// Bounds of the searched parameters, in the box's own order.
struct SearchBox {
  double min_alpha;
  double max_alpha;
  double min_eruption_mass;
  double max_eruption_mass;
  double min_plume_height;
  double max_plume_height;
  double min_median_grainsize;
  double max_median_grainsize;
  // The aggregated fraction's, 0 to 1: searched (a fifth parameter) when the least is below the
  // greatest. Not given (NaN): the fraction is the eruption's own, AGGREGATE_FRACTION.
  double min_aggregate_fraction = std::numeric_limits<double>::quiet_NaN();
  double max_aggregate_fraction = std::numeric_limits<double>::quiet_NaN();
};

// Whether the box searches the aggregated fraction.
inline bool aggregate_fraction_searched(const SearchBox& box) {
  return box.min_aggregate_fraction < box.max_aggregate_fraction;
}

// The parameters whose bounds differ: those the posterior samples.
inline int32_t sampled_parameters(const SearchBox& b) {
  return (b.min_eruption_mass < b.max_eruption_mass) + (b.min_alpha < b.max_alpha) +
         (b.min_median_grainsize < b.max_median_grainsize) +
         (b.min_plume_height < b.max_plume_height) + aggregate_fraction_searched(b);
}

// How the searches run. The defaults are the run's standing settings.
struct SearchSettings {
  SearchBox box = {2.0, 5.0, 1e10, 1e11, 5000.0, 10000.0, -1.0, 1.0};
  double initial_temperature = 100.0;
  double minimum_temperature = 0.0001;
  double cooling_factor = 0.9;
  int32_t max_iterations = 1000;
  int32_t searches = 100;
  int32_t misfit = 0;               // the misfit's kind: its MISFIT number in the table of kinds
  double load_floor = 0.01;         // kg/m2: the least load a misfit divides by, or adds
  bool wind_follows_plume = false;  // every evaluation lays the wind out to its own height
  bool random_start = false;        // each search starts at a drawn point, else the lower corner
  bool log_mass = false;            // the search moves log10 of the mass
  double class_weight = 1.0;        // what the misfit of sieved grain sizes counts for, when given
};

// Best set of one search, in the result's own order.
struct SearchResult {
  double eruption_mass;
  double alpha;
  double median_grainsize;
  double plume_height;
  double misfit;  // of the configured kind (MISFIT), at that set
  double aggregate_fraction = 0;  // the aggregated fraction at that set, searched or not
};

// Capacity of a string value of the configuration, its terminating zero included.
constexpr int CONFIG_TEXT_CAPACITY = 64;

// A string value of the configuration: as much of it as fits, and the length it was read with.
struct ConfigText {
  char text[CONFIG_TEXT_CAPACITY] = {};
  int32_t length = 0;  // as read; CONFIG_TEXT_CAPACITY or more is too long, and refused
};

// A normal prior on a source parameter as the configuration gives it: its mean and sd, both or
// neither (NaN: not given).
struct PriorKeys {
  double mean = std::numeric_limits<double>::quiet_NaN();
  double sd = std::numeric_limits<double>::quiet_NaN();
};

// How the posterior (--posterior) is sampled, and its priors and error scales.
struct PosteriorSettings {
  int32_t walkers = 32;    // even, at least twice the sampled parameters, at most 100000
  int32_t steps = 2000;    // moves of every walker, 1 to 10000000
  int32_t burn = -1;       // the first steps left out of the statistics; -1: half the steps
  double load_error = 0;   // the loads' error scale in the misfit's units; 0: unknown
  double class_error = 0;  // the same for the grain sizes' (point, bin) pairs
  PriorKeys log10_mass;    // on log10 of the mass in kg
  PriorKeys alpha;
  PriorKeys median_phi;
  PriorKeys plume_height;  // m above sea level
  PriorKeys aggregate_fraction;
};

// The steps the posterior leaves out as its burn-in.
inline int32_t burn_of(const PosteriorSettings& p) { return p.burn >= 0 ? p.burn : p.steps / 2; }

// Seconds since 1970-01-01T00:00:00Z: the time of a wind, in UTC.
typedef int64_t WindSeconds;

// A time of the configuration ("YYYY-MM-DDTHH:MM[:SS][Z]"), parsed once as it is read: the text
// as written, and the time when the text is one.
struct ConfigTime {
  ConfigText text;      // empty: not given
  bool is_time = false;  // the text is a time, in `at`
  WindSeconds at = 0;
};

// A word of the configuration that names a row of a table of names (a distribution): the row it
// names, and the word as written.
struct ConfigWord {
  int32_t row = 0;  // -1: the word names no row (refused by the checks)
  ConfigText text;  // empty: not given
};

constexpr int MONTHS = 12;
// A set of months as bits: month m (1 to 12) is bit m - 1.
typedef uint16_t MonthSet;

// Months of the configuration ("6,7,8"), parsed once as they are read: the text as written, and
// the months it names when it names each at most once and nothing else.
struct ConfigMonths {
  ConfigText text;      // empty: not given
  MonthSet months = 0;  // 0 with a text given: the text is not such a list
};

// The parameters a hazard's drawn run draws, one row each in DRAWN_PARAMETER_ROWS
// (core/draw_settings.hpp).
enum DrawnParameter : int32_t {
  DRAWN_ERUPTION_MASS,
  DRAWN_ALPHA,
  DRAWN_MEDIAN_PHI,
  DRAWN_PLUME_HEIGHT,
  DRAWN_DURATION,
  DRAWN_AGGREGATE_FRACTION,  // when the box searches it
  DRAWN_PARAMETERS
};

// How a drawn parameter is drawn: the row of DISTRIBUTION_NAMES that its word names.
enum class Distribution : int32_t { UNIFORM, LOG_UNIFORM, NORMAL, LIST };

// One drawn parameter's distribution.
struct ParameterDistribution {
  ConfigWord kind;    // HAZARD_DRAW_<PARAMETER>: the row of a Distribution
  double mean = NAN;  // MEAN_<PARAMETER>, of the value or of its log10; NaN: not given
  double sd = NAN;    // SD_<PARAMETER>; NaN: not given
  ConfigText list;    // LIST_<PARAMETER>: the file of its values, or empty
};

// Every draw of a hazard's drawn run. The defaults draw as the box always has: every parameter
// uniform (the mass as LOG_MASS says), the mass drawn, not taken from the plume height.
struct DrawSettings {
  ParameterDistribution parameter[DRAWN_PARAMETERS] = {
      {}, {}, {}, {}, {{(int32_t)Distribution::LOG_UNIFORM, {}}, NAN, NAN, {}}, {}};
  bool mass_from_height = false;  // the mass from the plume height and the duration
  double min_duration = NAN;      // s, the durations' bounds (under mass_from_height); NaN: none
  double max_duration = NAN;
  double dre_density = 2500.0;    // kg/m3, of the magma as dense rock
};

// Room for every keyword of the configuration's table (core/keywords.hpp), a bit each.
constexpr int CONFIG_KEYWORD_ROOM = 128;

// A bit for each row of the keyword table.
struct KeywordRows {
  uint64_t bits[CONFIG_KEYWORD_ROOM / 64] = {};
  bool has(int k) const { return (bits[k / 64] >> (k % 64)) & 1u; }
  void set(int k) { bits[k / 64] |= (uint64_t)1 << (k % 64); }
  void clear(int k) { bits[k / 64] &= ~((uint64_t)1 << (k % 64)); }
};

// Whole numbers read that the keyword's field cannot hold (a count beyond 32 bits, a switch other
// than 0 or 1), kept as read so that the checks refuse them as written: row k's value is in
// value[k] while row k of `rows` is set.
struct UnfitWholes {
  KeywordRows rows;
  int64_t value[CONFIG_KEYWORD_ROOM] = {};
};

// Everything the configuration file sets, each value in its kind: numbers, switches as bools,
// choices as the number of the table's row they name, times parsed. Its only bools are the
// switches' fields and the times' is_time (what bools_hold_bits checks of a record received as
// bytes).
struct Configuration {
  Eruption eruption;
  SearchSettings search;
  int64_t plume_model_read = 0;  // the number on the last PLUME_MODEL line; steers the echoes
  bool lonlat = false;     // the points' first two columns and the vent are longitude, latitude
  bool wind_from = false;  // the wind file gives the directions the wind blows from
  ConfigText projection;   // the projected coordinate system named, or empty
  // The hazard mode's.
  int32_t hazard_runs = 1000;  // runs drawn, 1 to 10000000
  ConfigTime wind_start;       // first wind time a run may draw, or not given
  ConfigTime wind_end;         // last one, or not given
  ConfigTime wind_time;        // WIND_TIME: when to take a reanalysis file's wind, or not given
  ConfigMonths wind_months;    // the months a drawn run's wind may blow in, or not given
  DrawSettings draws;          // how the drawn runs draw their parameters
  UnfitWholes unfit;           // what the checks refuse before any field could hold it
  PosteriorSettings posterior;  // the posterior's
  KeywordRows given;           // the rows a line of the file gave a value
};
// vulmar-mpi sends the record to other ranks as its bytes.
static_assert(std::is_trivially_copyable_v<Configuration>);

// The projected coordinate system of a run, when the configuration names one or the vent's
// longitude and latitude choose one; the model computes in its metres.
struct CoordinateSystem {
  char name[CONFIG_TEXT_CAPACITY] = {};  // as PROJ is asked for it, e.g. "EPSG:32633"; empty: none
  const char* wkt_esri = nullptr;        // its WKT, ESRI flavour, on one line; null: none known
  int32_t projects_inputs = 0;           // 1: the vent and points were projected into it
  LonLat vent_as_read = {0, 0};          // the vent as configured, when it was projected
};

// A flat map grid: ncols x nrows nodes, node (i, j) at (west + i x spacing, south + j x spacing)
// in the points' grid, every node on the ground at `elevation`.
struct MapGrid {
  double west;
  double south;
  double spacing;
  double elevation;
  int32_t ncols;
  int32_t nrows;
};
