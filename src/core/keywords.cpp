/*
 * Keeps the table of configuration keys and the functions that go from a key's text to its row and
 * from the row to its field. A row ties a name to an offset in Configuration, the kind of value
 * there, its check, and how it is echoed, reported and documented. Whole numbers go in through
 * set_whole_as_read and come back through whole_as_read; one that its field cannot hold is kept in
 * the configuration's unfit record instead, under the row's position in the table. That position
 * is what the functions share, so they need references to the table's own rows and not copies.
 */
#include "core/keywords.hpp"

#include <cstring>

#include "core/draw_settings.hpp"
#include "core/run_sample.hpp"

namespace {

// The offset lets one loop over the rows reach fields of different types, nested records and array
// elements included, as in draws.parameter[DRAWN_ALPHA].mean. An offset carries no type, so the
// compiler cannot tell when a row's kind disagrees with its member. The functions below rely on
// that agreement: a SWITCH row must point at a bool, a TIME row at a ConfigTime, and a row whose
// whole number they read or write at an int32_t.
#define FIELD(member) offsetof(Configuration, member)

using enum KeyKind;
using enum CheckWhen;
using enum Rule;
using enum SummarySection;

// MIN_MEDIAN_PHI and MIN_PLUME_HEIGHT give this where MIN_ERUPTION_MASS and MIN_ALPHA give 0. A
// phi is negative for grains coarser than 1 mm, so a limit of 0 would shut out ordinary medians; a
// plume height is bounded by the vent instead, through the check in VENT_ELEVATION's row.
constexpr double NONE_BELOW = -std::numeric_limits<double>::infinity();  // BOUNDS: no least value
// This is the greatest int32_t, 2^31 - 1, which a double holds exactly, so the limit is not
// rounded. COL_STEPS and MAX_ITERATIONS use it; a greater number in the input does not reach their
// fields at all, because fits turns it away first.
constexpr double OPEN = 2147483647.0;            // WHOLE_RANGE: no greatest value but the field's

// The checks' places (KeyCheck::place) run in the program's order: the model (10 to 50), how the
// inputs give coordinates and wind (60 to 100), the searched or sampled box (110 to 150), the
// annealing (160 to 200), the misfit and the switches (210 to 240), the hazard (250 to 270), its
// draws (271 to 276: the months, the mass from the height, then parameter after parameter its
// normal's keys, its list and its distribution), the aggregates (280 to 310), the aggregated
// fraction's bounds (315), CLASS_WEIGHT (320), the posterior (330 to 420). The model's check of
// the grains' falls comes after every row's.
const Keyword KEYS[] = {
    {.name = "DIFFUSION_COEFFICIENT", .kind = REAL, .field = FIELD(eruption.diffusion_coefficient),
     .echo = "DIFFUSION_COEFFICIENT=%.0f\n", .raised_to = 1.0,
     .report = {CONFIGURATION, 160}, .unit = "m2/s",
     .doc = "diffusion coefficient of the linear law, for fall times below FALL_TIME_THRESHOLD; "
            "a value below 1 is taken as 1"},
    {.name = "EDDY_CONST", .kind = REAL, .field = FIELD(eruption.eddy_const),
     .echo = "EDDY_CONST=%.2f\n", .report = {CONFIGURATION, 180},
     .doc = "constant of the eddy diffusion law, for fall times from FALL_TIME_THRESHOLD on"},
    {.name = "FALL_TIME_THRESHOLD", .kind = REAL, .field = FIELD(eruption.fall_time_threshold),
     .echo = "FALL_TIME_THRESHOLD=%.0f\n", .report = {CONFIGURATION, 170}, .unit = "s",
     .doc = "fall time from which the eddy law replaces the linear law"},
    {.name = "LITHIC_DENSITY", .kind = REAL, .field = FIELD(eruption.lithic_density),
     .echo = "LITHIC_DENSITY=%.0f\n", .report = {CONFIGURATION, 140}, .unit = "kg/m3",
     .doc = "particle density of grains of phi 7 and finer (linear in phi from phi -1 to 7); "
            "the classes' grains must fall"},
    {.name = "PUMICE_DENSITY", .kind = REAL, .field = FIELD(eruption.pumice_density),
     .echo = "PUMICE_DENSITY=%.0f\n", .report = {CONFIGURATION, 130}, .unit = "kg/m3",
     .doc = "particle density of grains of phi -1 and coarser; the classes' grains must fall"},
    {.name = "PART_STEPS", .kind = WHOLE, .field = FIELD(eruption.part_steps),
     .echo = "PART_STEPS = %lld\n", .check = {10, EVERY_RUN, WHOLE_RANGE, 1, MAX_PART_STEPS},
     .report = {CONFIGURATION, 100}, .hazard = {MODEL, 50},
     .doc = "grain-size classes, of equal width in phi from MAX_GRAINSIZE towards MIN_GRAINSIZE"},
    {.name = "COL_STEPS", .kind = WHOLE, .field = FIELD(eruption.col_steps),
     .echo = "COL_STEPS = %lld\n", .check = {20, EVERY_RUN, WHOLE_RANGE, 1, OPEN},
     .report = {CONFIGURATION, 150}, .hazard = {MODEL, 60},
     .doc = "release heights between the vent and the top of the column; the wind has one level "
            "more"},
    {.name = "PLUME_MODEL", .kind = CHOICE, .field = FIELD(eruption.plume_model), .echo = nullptr,
     .choices = ChoiceTable::PLUME_MODELS, .check = {30, EVERY_RUN, TABLE_ROW},
     .report = {CONFIGURATION, 10}, .hazard = {MODEL, 10},
     .doc = "how the column releases its mass; required. A number of no model leaves the model "
            "selected before"},
    {.name = "PLUME_RATIO", .kind = REAL, .field = FIELD(eruption.plume_ratio),
     .echo = "PLUME_RATIO = %.2f\n", .model_parameter = true, .report = {CONFIGURATION, 20},
     .hazard = {MODEL, 30},
     .doc = "uniform model: the fraction of the column above the vent below which nothing is "
            "released"},
    {.name = "ALPHA", .kind = REAL, .field = FIELD(eruption.alpha), .echo = "ALPHA = %g\n",
     .model_parameter = true, .report = {CONFIGURATION, 40},
     .doc = "the plume model's first parameter (the beta model's first shape); searched and "
            "sampled from MIN_ALPHA to MAX_ALPHA"},
    {.name = "BETA", .kind = REAL, .field = FIELD(eruption.beta), .echo = "BETA = %g\n",
     .model_parameter = true, .report = {CONFIGURATION, 50}, .hazard = {MODEL, 20},
     .doc = "beta model: the second shape parameter, as given"},
    {.name = "PLUME_HEIGHT", .kind = REAL, .field = FIELD(eruption.plume_height),
     .echo = "PLUME_HEIGHT = %.0f\n",
     .check = {50, EVERY_RUN, ABOVE_KEY, 0, 0, "VENT_ELEVATION"},
     .report = {CONFIGURATION, 60}, .unit = "m above sea level",
     .doc = "top of the column; it lays the wind's levels out at start-up; searched and sampled "
            "from MIN_PLUME_HEIGHT to MAX_PLUME_HEIGHT"},
    {.name = "ERUPTION_MASS", .kind = REAL, .field = FIELD(eruption.eruption_mass),
     .echo = "ERUPTION_MASS = %g\n", .report = {CONFIGURATION, 70}, .unit = "kg",
     .doc = "total erupted mass; searched and sampled from MIN_ERUPTION_MASS to MAX_ERUPTION_MASS"},
    {.name = "MAX_GRAINSIZE", .kind = REAL, .field = FIELD(eruption.max_grainsize),
     .echo = "MAX_GRAINSIZE = %g (phi)\n", .report = {CONFIGURATION, 80}, .hazard = {MODEL, 70},
     .unit = "phi", .doc = "size of the first, coarsest class; its grains must fall"},
    {.name = "MIN_GRAINSIZE", .kind = REAL, .field = FIELD(eruption.min_grainsize),
     .echo = "MIN_GRAINSIZE = %g (phi)\n", .report = {CONFIGURATION, 90}, .hazard = {MODEL, 80},
     .unit = "phi", .doc = "fine end of the classes' range; their grains must fall"},
    {.name = "MEDIAN_GRAINSIZE", .kind = REAL, .field = FIELD(eruption.median_grainsize),
     .echo = "MEDIAN_GRAINSIZE = %g (phi)\n", .report = {CONFIGURATION, 110}, .unit = "phi",
     .doc = "median of the grain-size distribution; searched and sampled from MIN_MEDIAN_PHI to "
            "MAX_MEDIAN_PHI"},
    {.name = "STD_GRAINSIZE", .kind = REAL, .field = FIELD(eruption.std_grainsize),
     .echo = "STD_GRAINSIZE = %g (phi)\n", .check = {40, EVERY_RUN, NOT_ZERO},
     .report = {CONFIGURATION, 120}, .hazard = {MODEL, 90}, .unit = "phi",
     .doc = "standard deviation of the grain-size distribution"},
    {.name = "VENT_EASTING", .kind = REAL, .field = FIELD(eruption.vent_easting),
     .echo = "VENT_EASTING = %.0f\n", .check = {90, EVERY_RUN, LONGITUDE},
     .report = {CONFIGURATION, 190}, .hazard = {MODEL, 100}, .unit = "m, or degrees",
     .doc = "the vent's easting in the points' grid, or its longitude under LONLAT 1"},
    {.name = "VENT_NORTHING", .kind = REAL, .field = FIELD(eruption.vent_northing),
     .echo = "VENT_NORTHING = %.0f\n", .check = {100, EVERY_RUN, LATITUDE},
     .report = {CONFIGURATION, 200}, .hazard = {MODEL, 110}, .unit = "m, or degrees",
     .doc = "the vent's northing in the points' grid, or its latitude under LONLAT 1"},
    {.name = "VENT_ELEVATION", .kind = REAL, .field = FIELD(eruption.vent_elevation),
     .echo = "VENT_ELEVATION = %.0f\n",
     .check = {110, SEARCHES_OR_HAZARD, BELOW_LOWEST_HEIGHT, 0, 0, "MIN_PLUME_HEIGHT"},
     .report = {CONFIGURATION, 210}, .hazard = {MODEL, 120}, .unit = "m above sea level",
     .doc = "elevation of the vent, where the wind's level 0 is"},
    {.name = "COLUMN_BETA", .kind = REAL, .field = FIELD(eruption.column_beta),
     .echo = "COLUMN_BETA = %g\n", .model_parameter = true, .report = {CONFIGURATION, 30},
     .hazard = {MODEL, 40}, .doc = "log-normal model: the spread of the distribution"},
    // The search settings.
    {.name = "MIN_ERUPTION_MASS", .kind = REAL, .field = FIELD(search.box.min_eruption_mass),
     .echo = "MIN_ERUPTION_MASS = %g\n",
     .check = {120, SEARCHES_OR_HAZARD, BOUNDS, 0, 0, "MAX_ERUPTION_MASS"},
     .report = {SEARCH, 10, "min_eruption_mass"}, .hazard = {SAMPLING, 10, "min_eruption_mass"},
     .unit = "kg", .doc = "least erupted mass searched or sampled"},
    {.name = "MAX_ERUPTION_MASS", .kind = REAL, .field = FIELD(search.box.max_eruption_mass),
     .echo = "MAX_ERUPTION_MASS = %g\n", .report = {SEARCH, 20, "max_eruption_mass"},
     .hazard = {SAMPLING, 20, "max_eruption_mass"}, .unit = "kg",
     .doc = "greatest erupted mass searched or sampled"},
    {.name = "MIN_ALPHA", .kind = REAL, .field = FIELD(search.box.min_alpha),
     .echo = "MIN_ALPHA = %g\n", .check = {130, SEARCHES_OR_HAZARD, BOUNDS, 0, 0, "MAX_ALPHA"},
     .report = {SEARCH, 30, "min_alpha"}, .hazard = {SAMPLING, 40, "min_alpha"},
     .doc = "least ALPHA searched or sampled"},
    {.name = "MAX_ALPHA", .kind = REAL, .field = FIELD(search.box.max_alpha),
     .echo = "MAX_ALPHA = %g\n", .report = {SEARCH, 40, "max_alpha"},
     .hazard = {SAMPLING, 50, "max_alpha"}, .doc = "greatest ALPHA searched or sampled"},
    {.name = "MIN_MEDIAN_PHI", .kind = REAL, .field = FIELD(search.box.min_median_grainsize),
     .echo = "MIN_MEDIAN_PHI = %g\n",
     .check = {140, SEARCHES_OR_HAZARD, BOUNDS, NONE_BELOW, 0, "MAX_MEDIAN_PHI"},
     .report = {SEARCH, 50, "min_median_grainsize"},
     .hazard = {SAMPLING, 60, "min_median_grainsize"}, .unit = "phi",
     .doc = "least MEDIAN_GRAINSIZE searched or sampled"},
    {.name = "MAX_MEDIAN_PHI", .kind = REAL, .field = FIELD(search.box.max_median_grainsize),
     .echo = "MAX_MEDIAN_PHI = %g\n", .report = {SEARCH, 60, "max_median_grainsize"},
     .hazard = {SAMPLING, 70, "max_median_grainsize"}, .unit = "phi",
     .doc = "greatest MEDIAN_GRAINSIZE searched or sampled"},
    {.name = "MIN_PLUME_HEIGHT", .kind = REAL, .field = FIELD(search.box.min_plume_height),
     .echo = "MIN_PLUME_HEIGHT = %g\n",
     .check = {150, SEARCHES_OR_HAZARD, BOUNDS, NONE_BELOW, 0, "MAX_PLUME_HEIGHT"},
     .report = {SEARCH, 70, "min_plume_height"}, .hazard = {SAMPLING, 80, "min_plume_height"},
     .unit = "m above sea level", .doc = "least PLUME_HEIGHT searched or sampled"},
    {.name = "MAX_PLUME_HEIGHT", .kind = REAL, .field = FIELD(search.box.max_plume_height),
     .echo = "MAX_PLUME_HEIGHT = %g\n", .report = {SEARCH, 80, "max_plume_height"},
     .hazard = {SAMPLING, 90, "max_plume_height"}, .unit = "m above sea level",
     .doc = "greatest PLUME_HEIGHT searched or sampled"},
    {.name = "SEARCHES", .kind = WHOLE, .field = FIELD(search.searches),
     .echo = "SEARCHES = %lld\n", .check = {160, SEARCHES, WHOLE_RANGE, 1, 1000000},
     .report = {SEARCH, 90, "searches"},
     .doc = "searches, each from its own seed: one result line each"},
    {.name = "INITIAL_TEMPERATURE", .kind = REAL, .field = FIELD(search.initial_temperature),
     .echo = "INITIAL_TEMPERATURE = %g\n", .check = {170, SEARCHES, FINITE_ABOVE, 0},
     .report = {SEARCH, 100, "initial_temperature"},
     .doc = "the annealing's first temperature, in the misfit's units"},
    {.name = "MINIMUM_TEMPERATURE", .kind = REAL, .field = FIELD(search.minimum_temperature),
     .echo = "MINIMUM_TEMPERATURE = %g\n",
     .check = {180, SEARCHES, ABOVE_ZERO_BELOW_KEY, 0, 0, "INITIAL_TEMPERATURE"},
     .report = {SEARCH, 110, "minimum_temperature"},
     .doc = "the annealing stops once the temperature is no longer above it"},
    {.name = "COOLING_FACTOR", .kind = REAL, .field = FIELD(search.cooling_factor),
     .echo = "COOLING_FACTOR = %g\n", .check = {190, SEARCHES, BETWEEN, 0, 1},
     .report = {SEARCH, 120, "cooling_factor"},
     .doc = "the temperature is multiplied by it after every iteration"},
    {.name = "MAX_ITERATIONS", .kind = WHOLE, .field = FIELD(search.max_iterations),
     .echo = "MAX_ITERATIONS = %lld\n", .check = {200, SEARCHES, WHOLE_RANGE, 1, OPEN},
     .report = {SEARCH, 130, "max_iterations"}, .doc = "most iterations of one search"},
    {.name = "LOG_MASS", .kind = SWITCH, .field = FIELD(search.log_mass),
     .echo = "LOG_MASS = %lld\n", .check = {240, EVERY_RUN, ZERO_OR_ONE},
     .report = {SEARCH, 180, "log_mass"}, .hazard = {SAMPLING, 30, "log_mass"},
     .doc = "1: the search moves, and the hazard draws, log10 of the mass"},
    {.name = "RANDOM_START", .kind = SWITCH, .field = FIELD(search.random_start),
     .echo = "RANDOM_START = %lld\n", .check = {230, EVERY_RUN, ZERO_OR_ONE},
     .report = {SEARCH, 170, "random_start"},
     .doc = "1: each search starts at a point drawn in the box, else at its lower corner"},
    {.name = "WIND_FOLLOWS_PLUME", .kind = SWITCH, .field = FIELD(search.wind_follows_plume),
     .echo = "WIND_FOLLOWS_PLUME = %lld\n", .check = {220, EVERY_RUN, ZERO_OR_ONE},
     .report = {SEARCH, 160, "wind_follows_plume"},
     .doc = "1: every candidate lays the wind out to its own plume height"},
    {.name = "MISFIT", .kind = CHOICE, .field = FIELD(search.misfit), .echo = "MISFIT = %lld\n",
     .choices = ChoiceTable::MISFIT_KINDS, .check = {210, EVERY_RUN, TABLE_ROW},
     .report = {SEARCH, 140, "misfit"},
     .doc = "the misfit between observed and computed loads (the summary names the kind)"},
    {.name = "LOAD_FLOOR", .kind = REAL, .field = FIELD(search.load_floor),
     .echo = "LOAD_FLOOR = %g\n", .report = {SEARCH, 150, "load_floor"}, .unit = "kg/m2",
     .doc = "the least load a misfit other than rmse divides by, or adds"},
    // How the input files give their coordinates and wind.
    {.name = "LONLAT", .kind = SWITCH, .field = FIELD(lonlat), .echo = "LONLAT = %lld\n",
     .check = {60, EVERY_RUN, ZERO_OR_ONE}, .report = {CONFIGURATION, 220, nullptr, Shown::WHEN_ON},
     .doc = "1: the points' first two columns and the vent are longitude and latitude (WGS 84)"},
    {.name = "WIND_FROM", .kind = SWITCH, .field = FIELD(wind_from), .echo = "WIND_FROM = %lld\n",
     .check = {70, EVERY_RUN, ZERO_OR_ONE}, .report = {CONFIGURATION, 230, nullptr, Shown::WHEN_ON},
     .doc = "1: the wind file gives where the wind blows from, else where it blows towards"},
    {.name = "PROJECTION", .kind = TEXT, .field = FIELD(projection), .echo = "PROJECTION = %s\n",
     .check = {80, EVERY_RUN, TEXT_LENGTH},
     .doc = "the projected coordinate system of the points' metres, as PROJ names it "
            "(AUTHORITY:CODE)"},
    // The aggregates of fine ash.
    {.name = "AGGREGATE_FRACTION", .kind = REAL, .field = FIELD(eruption.aggregation.fraction),
     .echo = "AGGREGATE_FRACTION = %g\n", .check = {280, DEPOSIT, FROM_TO, 0, 1},
     .report = {AGGREGATION, 10}, .hazard = {AGGREGATION, 10},
     .doc = "the share of each aggregating class's mass that falls as aggregates; 0 forms none"},
    {.name = "AGGREGATE_FROM_PHI", .kind = REAL, .field = FIELD(eruption.aggregation.from_phi),
     .echo = "AGGREGATE_FROM_PHI = %g\n", .check = {290, DEPOSIT, FINITE},
     .report = {AGGREGATION, 20}, .hazard = {AGGREGATION, 20}, .unit = "phi",
     .doc = "a class aggregates when its phi is at least this"},
    {.name = "AGGREGATE_PHI", .kind = REAL, .field = FIELD(eruption.aggregation.phi),
     .echo = "AGGREGATE_PHI = %g\n", .check = {300, DEPOSIT, FINITE},
     .report = {AGGREGATION, 30}, .hazard = {AGGREGATION, 30}, .unit = "phi",
     .doc = "the aggregates' size; when they form, they must fall"},
    {.name = "AGGREGATE_DENSITY", .kind = REAL, .field = FIELD(eruption.aggregation.density),
     .echo = "AGGREGATE_DENSITY = %g\n", .check = {310, DEPOSIT, FINITE_ABOVE, 0},
     .report = {AGGREGATION, 40}, .hazard = {AGGREGATION, 40}, .unit = "kg/m3",
     .doc = "the aggregates' particle density; when they form, they must fall"},
    // The hazard mode's runs and the span of times their winds are drawn from.
    {.name = "HAZARD_RUNS", .kind = WHOLE, .field = FIELD(hazard_runs),
     .echo = "HAZARD_RUNS = %lld\n",
     .check = {250, HAZARD_RUNS_DRAWN, WHOLE_RANGE, 1, MAX_HAZARD_RUNS},
     .doc = "runs the hazard draws (a samples file gives its own)"},
    {.name = "WIND_START", .kind = TIME, .field = FIELD(wind_start), .echo = "WIND_START = %s\n",
     .check = {260, HAZARD, UTC_TIME}, .hazard = {WIND, 10, nullptr, Shown::WHEN_GIVEN},
     .unit = "UTC", .doc = "hazard: the first wind time a run may draw"},
    {.name = "WIND_END", .kind = TIME, .field = FIELD(wind_end), .echo = "WIND_END = %s\n",
     .check = {270, HAZARD, UTC_TIME_NOT_BEFORE, 0, 0, "WIND_START"},
     .hazard = {WIND, 20, nullptr, Shown::WHEN_GIVEN}, .unit = "UTC",
     .doc = "hazard: the last wind time a run may draw"},
    // When a reanalysis wind file's profile is taken; checked where such a file is read.
    {.name = "WIND_TIME", .kind = TIME, .field = FIELD(wind_time), .echo = "WIND_TIME = %s\n",
     .unit = "UTC",
     .doc = "when to take a reanalysis wind's profile (a netCDF or GRIB file, or a directory of "
            "them; required with one, but in the hazard); refused when such a wind is read"},
    // The hazard's draws: the months of its winds, the mass from the plume height, and each
    // drawn parameter's distribution.
    {.name = "WIND_MONTHS", .kind = MONTHS, .field = FIELD(wind_months),
     .echo = "WIND_MONTHS = %s\n", .check = {271, EVERY_RUN, MONTH_LIST},
     .hazard = {WIND, 30, nullptr, Shown::WHEN_GIVEN}, .unit = "UTC",
     .doc = "hazard: the months (as 6,7,8) a drawn run's wind may blow in, within WIND_START and "
            "WIND_END"},
    {.name = "HAZARD_MASS_FROM_HEIGHT", .kind = SWITCH, .field = FIELD(draws.mass_from_height),
     .echo = "HAZARD_MASS_FROM_HEIGHT = %lld\n", .check = {272, EVERY_RUN, ZERO_OR_ONE},
     .hazard = {SAMPLING, 100, nullptr, Shown::WHEN_ON},
     .doc = "1: each drawn run's mass from its plume height and duration (Mastin et al. 2009); "
            "the mass's bounds then bound nothing"},
    {.name = "MIN_DURATION", .kind = REAL, .field = FIELD(draws.min_duration),
     .echo = "MIN_DURATION = %g\n", .check = {273, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 110, nullptr, Shown::WITH_MASS_FROM_HEIGHT}, .unit = "s",
     .doc = "hazard: the least duration drawn, under HAZARD_MASS_FROM_HEIGHT 1"},
    {.name = "MAX_DURATION", .kind = REAL, .field = FIELD(draws.max_duration),
     .echo = "MAX_DURATION = %g\n", .check = {273, EVERY_RUN, DURATIONS, 0, 0, "MIN_DURATION"},
     .hazard = {SAMPLING, 120, nullptr, Shown::WITH_MASS_FROM_HEIGHT}, .unit = "s",
     .doc = "hazard: the greatest duration drawn, under HAZARD_MASS_FROM_HEIGHT 1"},
    {.name = "DRE_DENSITY", .kind = REAL, .field = FIELD(draws.dre_density),
     .echo = "DRE_DENSITY = %g\n", .check = {274, EVERY_RUN, FINITE_ABOVE, 0},
     .hazard = {SAMPLING, 130, nullptr, Shown::WITH_MASS_FROM_HEIGHT}, .unit = "kg/m3",
     .doc = "hazard: the density of the magma as dense rock, under HAZARD_MASS_FROM_HEIGHT 1"},
    {.name = "MEAN_PLUME_HEIGHT", .kind = REAL,
     .field = FIELD(draws.parameter[DRAWN_PLUME_HEIGHT].mean),
     .echo = "MEAN_PLUME_HEIGHT = %g\n", .check = {275, EVERY_RUN, FINITE_WHEN_GIVEN},
     .hazard = {SAMPLING, 140, nullptr, Shown::WHEN_GIVEN}, .unit = "m above sea level",
     .doc = "hazard: the mean of a normal HAZARD_DRAW_PLUME_HEIGHT"},
    {.name = "SD_PLUME_HEIGHT", .kind = REAL,
     .field = FIELD(draws.parameter[DRAWN_PLUME_HEIGHT].sd),
     .echo = "SD_PLUME_HEIGHT = %g\n", .check = {275, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 141, nullptr, Shown::WHEN_GIVEN}, .unit = "m",
     .doc = "hazard: the standard deviation of a normal HAZARD_DRAW_PLUME_HEIGHT"},
    {.name = "LIST_PLUME_HEIGHT", .kind = TEXT,
     .field = FIELD(draws.parameter[DRAWN_PLUME_HEIGHT].list),
     .echo = "LIST_PLUME_HEIGHT = %s\n", .check = {275, EVERY_RUN, TEXT_LENGTH},
     .hazard = {SAMPLING, 142, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: the file of the plume heights a list HAZARD_DRAW_PLUME_HEIGHT draws from, "
            "one a line"},
    {.name = "HAZARD_DRAW_PLUME_HEIGHT", .kind = NAME,
     .field = FIELD(draws.parameter[DRAWN_PLUME_HEIGHT].kind),
     .echo = "HAZARD_DRAW_PLUME_HEIGHT = %s\n", .choices = ChoiceTable::DISTRIBUTIONS,
     .check = {276, EVERY_RUN, DISTRIBUTION},
     .hazard = {SAMPLING, 143, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: how the drawn runs draw the plume height: uniform, normal or list"},
    {.name = "MEAN_ALPHA", .kind = REAL, .field = FIELD(draws.parameter[DRAWN_ALPHA].mean),
     .echo = "MEAN_ALPHA = %g\n", .check = {275, EVERY_RUN, FINITE_WHEN_GIVEN},
     .hazard = {SAMPLING, 150, nullptr, Shown::WHEN_GIVEN}, .unit = "",
     .doc = "hazard: the mean of a normal HAZARD_DRAW_ALPHA"},
    {.name = "SD_ALPHA", .kind = REAL, .field = FIELD(draws.parameter[DRAWN_ALPHA].sd),
     .echo = "SD_ALPHA = %g\n", .check = {275, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 151, nullptr, Shown::WHEN_GIVEN}, .unit = "",
     .doc = "hazard: the standard deviation of a normal HAZARD_DRAW_ALPHA"},
    {.name = "LIST_ALPHA", .kind = TEXT, .field = FIELD(draws.parameter[DRAWN_ALPHA].list),
     .echo = "LIST_ALPHA = %s\n", .check = {275, EVERY_RUN, TEXT_LENGTH},
     .hazard = {SAMPLING, 152, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: the file of the values of ALPHA a list HAZARD_DRAW_ALPHA draws from, one a "
            "line"},
    {.name = "HAZARD_DRAW_ALPHA", .kind = NAME, .field = FIELD(draws.parameter[DRAWN_ALPHA].kind),
     .echo = "HAZARD_DRAW_ALPHA = %s\n", .choices = ChoiceTable::DISTRIBUTIONS,
     .check = {276, EVERY_RUN, DISTRIBUTION},
     .hazard = {SAMPLING, 153, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: how the drawn runs draw ALPHA: uniform, normal or list"},
    {.name = "MEAN_MEDIAN_PHI", .kind = REAL,
     .field = FIELD(draws.parameter[DRAWN_MEDIAN_PHI].mean),
     .echo = "MEAN_MEDIAN_PHI = %g\n", .check = {275, EVERY_RUN, FINITE_WHEN_GIVEN},
     .hazard = {SAMPLING, 160, nullptr, Shown::WHEN_GIVEN}, .unit = "phi",
     .doc = "hazard: the mean of a normal HAZARD_DRAW_MEDIAN_PHI"},
    {.name = "SD_MEDIAN_PHI", .kind = REAL, .field = FIELD(draws.parameter[DRAWN_MEDIAN_PHI].sd),
     .echo = "SD_MEDIAN_PHI = %g\n", .check = {275, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 161, nullptr, Shown::WHEN_GIVEN}, .unit = "phi",
     .doc = "hazard: the standard deviation of a normal HAZARD_DRAW_MEDIAN_PHI"},
    {.name = "LIST_MEDIAN_PHI", .kind = TEXT,
     .field = FIELD(draws.parameter[DRAWN_MEDIAN_PHI].list),
     .echo = "LIST_MEDIAN_PHI = %s\n", .check = {275, EVERY_RUN, TEXT_LENGTH},
     .hazard = {SAMPLING, 162, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: the file of the medians a list HAZARD_DRAW_MEDIAN_PHI draws from, one a line"},
    {.name = "HAZARD_DRAW_MEDIAN_PHI", .kind = NAME,
     .field = FIELD(draws.parameter[DRAWN_MEDIAN_PHI].kind),
     .echo = "HAZARD_DRAW_MEDIAN_PHI = %s\n", .choices = ChoiceTable::DISTRIBUTIONS,
     .check = {276, EVERY_RUN, DISTRIBUTION},
     .hazard = {SAMPLING, 163, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: how the drawn runs draw the median (MEDIAN_GRAINSIZE): uniform, normal or "
            "list"},
    {.name = "MEAN_LOG10_MASS", .kind = REAL,
     .field = FIELD(draws.parameter[DRAWN_ERUPTION_MASS].mean),
     .echo = "MEAN_LOG10_MASS = %g\n", .check = {275, EVERY_RUN, FINITE_WHEN_GIVEN},
     .hazard = {SAMPLING, 170, nullptr, Shown::WHEN_GIVEN}, .unit = "log10 of kg",
     .doc = "hazard: the mean of a normal HAZARD_DRAW_ERUPTION_MASS"},
    {.name = "SD_LOG10_MASS", .kind = REAL, .field = FIELD(draws.parameter[DRAWN_ERUPTION_MASS].sd),
     .echo = "SD_LOG10_MASS = %g\n", .check = {275, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 171, nullptr, Shown::WHEN_GIVEN}, .unit = "log10 of kg",
     .doc = "hazard: the standard deviation of a normal HAZARD_DRAW_ERUPTION_MASS"},
    {.name = "LIST_ERUPTION_MASS", .kind = TEXT,
     .field = FIELD(draws.parameter[DRAWN_ERUPTION_MASS].list),
     .echo = "LIST_ERUPTION_MASS = %s\n", .check = {275, EVERY_RUN, TEXT_LENGTH},
     .hazard = {SAMPLING, 172, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: the file of the masses in kg a list HAZARD_DRAW_ERUPTION_MASS draws from, "
            "one a line"},
    {.name = "HAZARD_DRAW_ERUPTION_MASS", .kind = NAME,
     .field = FIELD(draws.parameter[DRAWN_ERUPTION_MASS].kind),
     .echo = "HAZARD_DRAW_ERUPTION_MASS = %s\n", .choices = ChoiceTable::DISTRIBUTIONS,
     .check = {276, EVERY_RUN, DISTRIBUTION},
     .hazard = {SAMPLING, 173, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: how the drawn runs draw the mass, unless HAZARD_MASS_FROM_HEIGHT 1: uniform "
            "(as LOG_MASS says), log_uniform, normal (of log10 of the mass) or list"},
    {.name = "MEAN_DURATION", .kind = REAL, .field = FIELD(draws.parameter[DRAWN_DURATION].mean),
     .echo = "MEAN_DURATION = %g\n", .check = {275, EVERY_RUN, FINITE_WHEN_GIVEN},
     .hazard = {SAMPLING, 180, nullptr, Shown::WHEN_GIVEN}, .unit = "s",
     .doc = "hazard: the mean of a normal HAZARD_DRAW_DURATION"},
    {.name = "SD_DURATION", .kind = REAL, .field = FIELD(draws.parameter[DRAWN_DURATION].sd),
     .echo = "SD_DURATION = %g\n", .check = {275, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 181, nullptr, Shown::WHEN_GIVEN}, .unit = "s",
     .doc = "hazard: the standard deviation of a normal HAZARD_DRAW_DURATION"},
    {.name = "LIST_DURATION", .kind = TEXT, .field = FIELD(draws.parameter[DRAWN_DURATION].list),
     .echo = "LIST_DURATION = %s\n", .check = {275, EVERY_RUN, TEXT_LENGTH},
     .hazard = {SAMPLING, 182, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: the file of the durations in s a list HAZARD_DRAW_DURATION draws from, one "
            "a line"},
    {.name = "HAZARD_DRAW_DURATION", .kind = NAME,
     .field = FIELD(draws.parameter[DRAWN_DURATION].kind),
     .echo = "HAZARD_DRAW_DURATION = %s\n", .choices = ChoiceTable::DISTRIBUTIONS,
     .check = {276, EVERY_RUN, DISTRIBUTION},
     .hazard = {SAMPLING, 183, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: how the drawn runs draw the duration, under HAZARD_MASS_FROM_HEIGHT 1: "
            "log_uniform, uniform, normal or list"},
    {.name = "MEAN_AGGREGATE_FRACTION", .kind = REAL,
     .field = FIELD(draws.parameter[DRAWN_AGGREGATE_FRACTION].mean),
     .echo = "MEAN_AGGREGATE_FRACTION = %g\n", .check = {275, EVERY_RUN, FINITE_WHEN_GIVEN},
     .hazard = {SAMPLING, 190, nullptr, Shown::WHEN_GIVEN}, .unit = "",
     .doc = "hazard: the mean of a normal HAZARD_DRAW_AGGREGATE_FRACTION"},
    {.name = "SD_AGGREGATE_FRACTION", .kind = REAL,
     .field = FIELD(draws.parameter[DRAWN_AGGREGATE_FRACTION].sd),
     .echo = "SD_AGGREGATE_FRACTION = %g\n", .check = {275, EVERY_RUN, FINITE_ABOVE_WHEN_GIVEN, 0},
     .hazard = {SAMPLING, 191, nullptr, Shown::WHEN_GIVEN}, .unit = "",
     .doc = "hazard: the standard deviation of a normal HAZARD_DRAW_AGGREGATE_FRACTION"},
    {.name = "LIST_AGGREGATE_FRACTION", .kind = TEXT,
     .field = FIELD(draws.parameter[DRAWN_AGGREGATE_FRACTION].list),
     .echo = "LIST_AGGREGATE_FRACTION = %s\n", .check = {275, EVERY_RUN, TEXT_LENGTH},
     .hazard = {SAMPLING, 192, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: the file of the aggregated fractions a list HAZARD_DRAW_AGGREGATE_FRACTION "
            "draws from, one a line"},
    {.name = "HAZARD_DRAW_AGGREGATE_FRACTION", .kind = NAME,
     .field = FIELD(draws.parameter[DRAWN_AGGREGATE_FRACTION].kind),
     .echo = "HAZARD_DRAW_AGGREGATE_FRACTION = %s\n", .choices = ChoiceTable::DISTRIBUTIONS,
     .check = {276, EVERY_RUN, DISTRIBUTION},
     .hazard = {SAMPLING, 193, nullptr, Shown::WHEN_GIVEN},
     .doc = "hazard: how the drawn runs draw the aggregated fraction, when MIN_AGGREGATE_FRACTION "
            "is below MAX_AGGREGATE_FRACTION: uniform, normal or list"},
    // The sieved grain sizes' share of the misfit.
    {.name = "CLASS_WEIGHT", .kind = REAL, .field = FIELD(search.class_weight),
     .echo = "CLASS_WEIGHT = %g\n", .check = {320, DEPOSIT, FINITE_AT_LEAST, 0},
     .report = {SEARCH, 190, "class_weight", Shown::WITH_GRAIN_SIZES},
     .doc = "what the misfit of the sieved grain sizes counts for beside the loads'"},
    // The aggregated fraction as a searched and sampled parameter.
    {.name = "MIN_AGGREGATE_FRACTION", .kind = REAL,
     .field = FIELD(search.box.min_aggregate_fraction), .echo = "MIN_AGGREGATE_FRACTION = %g\n",
     .check = {315, DEPOSIT, FRACTION_BOUNDS, 0, 1, "MAX_AGGREGATE_FRACTION"},
     .report = {SEARCH, 82, "min_aggregate_fraction", Shown::WHEN_SEARCHED},
     .hazard = {SAMPLING, 92, "min_aggregate_fraction", Shown::WHEN_SEARCHED},
     .doc = "least aggregated fraction searched, sampled and drawn, a fifth parameter, in place "
            "of AGGREGATE_FRACTION (which then takes this value); see [the posterior]"
            "(posterior.md)",
     .default_doc = "none"},
    {.name = "MAX_AGGREGATE_FRACTION", .kind = REAL,
     .field = FIELD(search.box.max_aggregate_fraction), .echo = "MAX_AGGREGATE_FRACTION = %g\n",
     .report = {SEARCH, 84, "max_aggregate_fraction", Shown::WHEN_SEARCHED},
     .hazard = {SAMPLING, 94, "max_aggregate_fraction", Shown::WHEN_SEARCHED},
     .doc = "greatest aggregated fraction searched, sampled and drawn; equal bounds search "
            "nothing",
     .default_doc = "none"},
    // The posterior's sampler, error scales and priors.
    {.name = "POSTERIOR_WALKERS", .kind = WHOLE, .field = FIELD(posterior.walkers),
     .echo = "POSTERIOR_WALKERS = %lld\n", .check = {330, POSTERIOR, WALKERS, 0, 100000},
     .doc = "the walkers of [the posterior](posterior.md)'s ensemble sampler"},
    {.name = "POSTERIOR_STEPS", .kind = WHOLE, .field = FIELD(posterior.steps),
     .echo = "POSTERIOR_STEPS = %lld\n", .check = {340, POSTERIOR, WHOLE_RANGE, 1, 10000000},
     .doc = "the posterior's steps: the moves of every walker"},
    {.name = "POSTERIOR_BURN", .kind = WHOLE, .field = FIELD(posterior.burn),
     .echo = "POSTERIOR_BURN = %lld\n", .check = {350, POSTERIOR, BURN},
     .doc = "the posterior's first steps, left out of its statistics and samples",
     .default_doc = "half of POSTERIOR_STEPS, rounded down"},
    {.name = "LOAD_ERROR", .kind = REAL, .field = FIELD(posterior.load_error),
     .echo = "LOAD_ERROR = %g\n", .check = {360, POSTERIOR, FINITE_AT_LEAST, 0},
     .unit = "the misfit's units",
     .doc = "the posterior's error scale of the loads' misfit terms (log10 under MISFIT 3); 0: "
            "unknown, inferred from the data"},
    {.name = "CLASS_ERROR", .kind = REAL, .field = FIELD(posterior.class_error),
     .echo = "CLASS_ERROR = %g\n", .check = {370, POSTERIOR, FINITE_AT_LEAST, 0},
     .unit = "the misfit's units",
     .doc = "the same for the sieved grain sizes' (point, bin) pairs, with --grain-sizes; 0: "
            "unknown"},
    {.name = "PRIOR_LOG10_MASS_MEAN", .kind = REAL, .field = FIELD(posterior.log10_mass.mean),
     .echo = "PRIOR_LOG10_MASS_MEAN = %g\n",
     .check = {380, POSTERIOR, PRIOR, 0, 0, "PRIOR_LOG10_MASS_SD"}, .unit = "log10 of kg",
     .doc = "the posterior's normal prior on log10 of the erupted mass (also under LOG_MASS 0): "
            "its mean",
     .default_doc = "none"},
    {.name = "PRIOR_LOG10_MASS_SD", .kind = REAL, .field = FIELD(posterior.log10_mass.sd),
     .echo = "PRIOR_LOG10_MASS_SD = %g\n", .unit = "log10 of kg",
     .doc = "the sd of that prior", .default_doc = "none"},
    {.name = "PRIOR_ALPHA_MEAN", .kind = REAL, .field = FIELD(posterior.alpha.mean),
     .echo = "PRIOR_ALPHA_MEAN = %g\n", .check = {390, POSTERIOR, PRIOR, 0, 0, "PRIOR_ALPHA_SD"},
     .doc = "the posterior's normal prior on ALPHA: its mean", .default_doc = "none"},
    {.name = "PRIOR_ALPHA_SD", .kind = REAL, .field = FIELD(posterior.alpha.sd),
     .echo = "PRIOR_ALPHA_SD = %g\n", .doc = "the sd of that prior", .default_doc = "none"},
    {.name = "PRIOR_MEDIAN_PHI_MEAN", .kind = REAL, .field = FIELD(posterior.median_phi.mean),
     .echo = "PRIOR_MEDIAN_PHI_MEAN = %g\n",
     .check = {400, POSTERIOR, PRIOR, 0, 0, "PRIOR_MEDIAN_PHI_SD"}, .unit = "phi",
     .doc = "the posterior's normal prior on the median grain size: its mean",
     .default_doc = "none"},
    {.name = "PRIOR_MEDIAN_PHI_SD", .kind = REAL, .field = FIELD(posterior.median_phi.sd),
     .echo = "PRIOR_MEDIAN_PHI_SD = %g\n", .unit = "phi", .doc = "the sd of that prior",
     .default_doc = "none"},
    {.name = "PRIOR_PLUME_HEIGHT_MEAN", .kind = REAL, .field = FIELD(posterior.plume_height.mean),
     .echo = "PRIOR_PLUME_HEIGHT_MEAN = %g\n",
     .check = {410, POSTERIOR, PRIOR, 0, 0, "PRIOR_PLUME_HEIGHT_SD"}, .unit = "m above sea level",
     .doc = "the posterior's normal prior on the plume height (a radar or satellite height): "
            "its mean",
     .default_doc = "none"},
    {.name = "PRIOR_PLUME_HEIGHT_SD", .kind = REAL, .field = FIELD(posterior.plume_height.sd),
     .echo = "PRIOR_PLUME_HEIGHT_SD = %g\n", .unit = "m", .doc = "the sd of that prior",
     .default_doc = "none"},
    {.name = "PRIOR_AGGREGATE_FRACTION_MEAN", .kind = REAL,
     .field = FIELD(posterior.aggregate_fraction.mean),
     .echo = "PRIOR_AGGREGATE_FRACTION_MEAN = %g\n",
     .check = {420, POSTERIOR, PRIOR, 0, 0, "PRIOR_AGGREGATE_FRACTION_SD"},
     .doc = "the posterior's normal prior on the aggregated fraction: its mean",
     .default_doc = "none"},
    {.name = "PRIOR_AGGREGATE_FRACTION_SD", .kind = REAL,
     .field = FIELD(posterior.aggregate_fraction.sd),
     .echo = "PRIOR_AGGREGATE_FRACTION_SD = %g\n", .doc = "the sd of that prior",
     .default_doc = "none"},
};

// The count follows the table, so a new row needs no number changed here. Where the row goes still
// matters in two ways: it shifts the index of the rows after it, so an index means nothing outside
// the build that made it, and keyword_of_token takes the first row that matches. The order in
// which the checks run does not depend on it, since each check carries its own place.
constexpr int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];
// set_whole_as_read and read_unfit use a row's index directly as a position in the configuration's
// unfit record, without a test of their own. This one test at compile time stands for all of them:
// a table that outgrows the room stops the build, and CONFIG_KEYWORD_ROOM has to grow with it.
static_assert(KEY_COUNT <= CONFIG_KEYWORD_ROOM, "UnfitWholes has a bit for every row");

#undef FIELD

}  // namespace

// Together with keyword_at this lets other files walk the table, from 0 to one less than the
// count, without seeing the array itself.
int keyword_count() { return KEY_COUNT; }
// The index is not checked: k must be from 0 to keyword_count() - 1. The reference is to the
// table's own row, which lives as long as the program, so it may be kept and handed to
// keyword_index or to the functions that read and set fields.
const Keyword& keyword_at(int k) { return KEYS[k]; }
// The index comes from the distance between the row's address and the start of the table, with no
// search. So `key` must be a row obtained from keyword_at, find_keyword or keyword_of_token. A
// copy of a row has the same contents but another address, and the subtraction would then be
// undefined. It undoes keyword_at: keyword_index(keyword_at(5)) is 5.
int keyword_index(const Keyword& key) { return (int)(&key - KEYS); }

// Finds the row whose name is exactly `name`, letter case included: "ALPHA" finds a row, while
// "alpha" and "ALPHA=3.5" find none. For a token that may have more text joined to the name,
// keyword_of_token is the one to use. `name` must be a terminated string, not null, since strcmp
// reads it at once.
const Keyword* find_keyword(const char* name) {
  // The loop binds each row by reference, which matters beyond saving a copy: the address returned
  // must be that of the row in the table, or it would dangle and keyword_index could not use it.
  for (const Keyword& key : KEYS)
    if (strcmp(name, key.name) == 0) return &key;
  // An unknown name is an ordinary result here and gives no message, so the caller has to test the
  // pointer before it uses the row.
  return nullptr;
}

// Finds the row whose name the token begins with, whatever follows the name. "PART_STEPS=20" gives
// PART_STEPS, which find_keyword would not find, and so does "PART_STEPSX", because what comes
// after the name is not looked at. The match starts at the token's first character: "MIN_ALPHA"
// does not match ALPHA, although it ends with it. A token cut short, such as "ALPH", and an empty
// one match nothing.
const Keyword* keyword_of_token(const char* token) {
  // The first match wins, not the longest. If one key's name were the beginning of another's, the
  // shorter one standing earlier would take the tokens of both, so a new key with such a name must
  // have its row placed so that the longer name is tried first.
  for (const Keyword& key : KEYS)
    if (strncmp(token, key.name, strlen(key.name)) == 0) return &key;
  // Reached when no name begins the token; as in find_keyword, the null pointer is the only sign
  // of it.
  return nullptr;
}

namespace {

// Whether the field of a whole-number row can hold `value`.
bool fits(const Keyword& key, int64_t value) {
  // A switch's field is a bool, and converting 2 or -1 to bool would give true and lose the number
  // that was written. Only 0 and 1 survive the conversion, so any other number counts as not
  // fitting.
  if (key.kind == SWITCH) return value == 0 || value == 1;
  // This asks only whether the number survives the cast to int32_t, with both ends included. It
  // does not ask whether the number makes sense for the key: 0 fits COL_STEPS, and it is the row's
  // check, whose range starts at 1, that is there to object.
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

// Stores a whole number as it was read, without losing one that is out of range. A number that
// fits goes to the field; any other goes to the unfit record and the field keeps what it held.
// COL_STEPS 3000000000, cast to int32_t, would wrap to -1294967296; here it is kept whole, so that
// whole_as_read can give it back. The function reports nothing to its caller: read_unfit tells
// afterwards. The row must be one whose field is a bool switch or an int32_t, since the value is
// written there without another look at the kind.
void set_whole_as_read(Configuration& c, const Keyword& key, int64_t value) {
  // The same index serves the bit and the kept number below, and read_unfit and whole_as_read work
  // it out again from the same row, which is how they find what is left here.
  const int k = keyword_index(key);
  // The test has to come before any write to the field. After the cast, a wrapped number could
  // look like a valid one: 4294967297 would become 1 and pass a range that starts at 1.
  if (!fits(key, value)) {
    // The bit is what marks the field as out of date. Without it the readers below would take the
    // field's earlier value for the one last given.
    c.unfit.rows.set(k);
    // The number is kept in its full 64 bits, so that it can be shown as it was given and judged
    // against the key's range.
    c.unfit.value[k] = value;
    // The field is left alone on purpose of this path: code that reads the field directly still
    // sees the earlier value, and has to ask read_unfit to know that a later one was turned away.
    return;
  }
  // When a key is set more than once, the last value counts. After COL_STEPS 3000000000 and then
  // COL_STEPS 100, the bit set by the first must go, or whole_as_read would still return
  // 3000000000. The number in unfit.value stays behind, which does no harm because it is read only
  // while the bit is set.
  c.unfit.rows.clear(k);
  // The kind chooses the type written through the offset. Writing an int32_t into a switch would
  // run over the bytes after its bool, and writing a bool into a whole number would change only
  // part of it. After fits, comparing with 1 loses nothing: the value is 0 or 1.
  if (key.kind == SWITCH)
    keyword_field<bool>(c, key) = value == 1;
  else
    keyword_field<int32_t>(c, key) = (int32_t)value;
}

// Turns a word into its row in a table of choices, or -1 when it has none. "uniform" is 0,
// "log_uniform" 1, "normal" 2 and "list" 3, and the comparison is exact, so "Normal" gives -1. The
// header of the distributions casts such a row to Distribution, so the order of the names must
// stay that of the enumeration.
int32_t name_row(ChoiceTable table, const char* word) {
  // Of the tables that a row can refer to, only the distributions are chosen by word here. The
  // plume models and the misfits are whole numbers in their rows (CHOICE, not NAME), so a word for
  // them is answered as unknown.
  if (table != ChoiceTable::DISTRIBUTIONS) return -1;
  // The whole word must match, not just its beginning: otherwise "normal_x" would be taken for
  // "normal".
  for (int32_t k = 0; k < DISTRIBUTIONS; k++)
    if (strcmp(word, DISTRIBUTION_NAMES[k]) == 0) return k;
  // -1 can be stored as a row and passed on, since row_name accepts it; as an index into
  // DISTRIBUTION_NAMES it would read before the array.
  return -1;
}

// The reverse of name_row: row 2 of the distributions gives "normal", and name_row of "normal"
// gives 2 again. A row that names nothing gives an empty text and not a null pointer, so the
// result can go straight to a %s format such as the echo of the HAZARD_DRAW_ keys.
const char* row_name(ChoiceTable table, int32_t row) {
  // Both ends are tested because a row can be -1, which name_row returns for an unknown word. The
  // empty text does not say which of the three conditions failed, nor what the unknown word was.
  if (table != ChoiceTable::DISTRIBUTIONS || row < 0 || row >= DISTRIBUTIONS) return "";
  // Names come from constant strings, so the pointer stays valid for the whole run and must not be
  // freed.
  return DISTRIBUTION_NAMES[row];
}

// Tells whether the number last given for this row did not fit its field, in which case the field
// holds an earlier value. A false answer says only that no unfit number is recorded: the key may
// never have been set, and a number that fits can still lie outside the range its check allows.
bool read_unfit(const Configuration& c, const Keyword& key) {
  // The bit is looked up by the row's place in the table, so here too `key` must be the table's
  // own row.
  return c.unfit.rows.has(keyword_index(key));
}

// Checks, before anyone reads them as bools, that the bytes behind the switches and the times'
// is_time flags are 0 or 1. That matters for a Configuration whose bytes were copied in as a
// block: reading a bool whose byte is, say, 7 is undefined behaviour, and a program may then act
// as if it were both true and false. It should therefore run before whole_as_read or any other use
// of those flags. Only bools that the table's rows lead to are covered; a bool added to
// Configuration without a row would go unseen.
bool bools_hold_bits(const Configuration& c) {
  // The lambda takes an offset and not a row, because the flag of a time lies inside the field and
  // not at its start. It captures the configuration by reference and is used only within this
  // function.
  auto bit_at = [&c](size_t offset) {
    // An unsigned char may hold any bit pattern, so no value of the byte is invalid while it is
    // being tested.
    unsigned char byte;
    // The byte is copied rather than read through a bool, which would already be the undefined
    // read that this function exists to prevent. One byte is enough as long as a bool takes one
    // byte. The cast to const char* makes the offset count in bytes and not in whole
    // Configurations.
    memcpy(&byte, reinterpret_cast<const char*>(&c) + offset, 1);
    // 0 stands for false and 1 for true; anything from 2 to 255 is no bool.
    return byte <= 1;
  };
  // Going over the table means that a new SWITCH or TIME row is covered without a change here,
  // provided its kind is right.
  for (const Keyword& key : KEYS) {
    // For a switch the row's offset is the bool itself. LOG_MASS, for one, points straight at
    // search.log_mass. The first bad byte settles the answer, and the caller does not learn which
    // key it belonged to.
    if (key.kind == SWITCH && !bit_at(key.field)) return false;
    // A time's row points at a whole ConfigTime, so the offset of is_time within that record is
    // added to reach the flag. For WIND_START this is the byte of wind_start.is_time. The rest of
    // the record is not examined, so a true answer says nothing about the time or its text.
    if (key.kind == TIME && !bit_at(key.field + offsetof(ConfigTime, is_time))) return false;
  }
  // Reached only when every such byte passed. It vouches for the bools alone: numbers, choices and
  // texts in the same configuration can still be out of range.
  return true;
}

// Returns the number last given for a row, whether or not its field could hold it, and so undoes
// set_whole_as_read: after COL_STEPS 3000000000 it returns 3000000000, and after LOG_MASS 2 it
// returns 2, while the fields still hold what they did before. Checks and messages that must speak
// of the user's own number need this and not the field. As with the setter, the row must be a
// switch or lead to an int32_t; a REAL row would have its double read as an integer.
int64_t whole_as_read(const Configuration& c, const Keyword& key) {
  const int k = keyword_index(key);
  // The unfit record must be asked first. The field holds a valid but older number then, and
  // nothing in the field itself shows that it was passed over.
  if (read_unfit(c, key)) return c.unfit.value[k];
  // The bool comes back as 1 or 0, the same numbers that fits accepts for a switch, so the value
  // can be handed to set_whole_as_read again unchanged.
  if (key.kind == SWITCH) return keyword_field<bool>(c, key) ? 1 : 0;
  // Rows of the other whole-number kinds, WHOLE and CHOICE, end here. Widening from 32 to 64 bits
  // keeps the value and its sign.
  return keyword_field<int32_t>(c, key);
}
