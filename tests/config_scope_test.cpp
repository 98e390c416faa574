// The configuration's checks as each mode makes them: which rows a scope checks and in which
// order, whole numbers checked before they are narrowed, the model's check of the grains' falls
// after every row's, and the choices' checks taken from their tables' rows.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/keywords.hpp"
#include "core/wind_time.hpp"
#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "model/deposit.hpp"
#include "scenario.hpp"
#include "support.hpp"

namespace {

// The default scope. The rows below show it checking the searches while leaving out HAZARD_RUNS,
// the wind times and the posterior's keys. The other scopes name only what differs from it, and
// designated initializers must follow the members' declared order.
const ConfigScope INVERSION{};
const ConfigScope FORWARD{.search = false};
const ConfigScope HAZARD{.search = false, .hazard = true};
// A hazard whose runs come from a samples file: HAZARD_RUNS is not checked, but the wind times
// still are.
const ConfigScope HAZARD_SAMPLES{.search = false, .hazard = true, .hazard_runs_drawn = false};
// Neither searches nor a deposit, so the aggregates, CLASS_WEIGHT and the falls are passed over
// while PART_STEPS, the model and MISFIT are still checked.
const ConfigScope PROFILE{.search = false, .deposit = false};
const ConfigScope POSTERIOR{.posterior = true};

// The aggregated fraction's bounds given.
void fraction_bounds(Configuration& c, double min, double max) {
  give_real(c, "MIN_AGGREGATE_FRACTION", min);
  give_real(c, "MAX_AGGREGATE_FRACTION", max);
}

// Fills a time as if read from a file: the text as written, for the refusal to quote, beside the
// result of parsing it. "noon" keeps its text and fails to parse. The text must fit the array,
// since the length is taken from the whole of it.
void set_time(ConfigTime& t, const char* text) {
  snprintf(t.text.text, sizeof t.text.text, "%s", text);
  t.text.length = (int32_t)strlen(text);
  t.is_time = parse_wind_time(text, &t.at);
}

// A drawn parameter's distribution named as a file would name it.
void set_word(ConfigWord& w, const char* text) {
  // The text is kept whether or not it names a row, so that a refusal can quote "gaussian" or
  // "Uniform" exactly as given. It must fit the array, as in set_time.
  snprintf(w.text.text, sizeof w.text.text, "%s", text);
  w.text.length = (int32_t)strlen(text);
  // Looked up in the table of distributions with its case kept, so "Uniform" is not taken for
  // "uniform".
  w.row = name_row(ChoiceTable::DISTRIBUTIONS, text);
}

// The aggregates forming, of the given size and density.
void aggregates(Configuration& c, double phi, double density) {
  // Any fraction above 0 makes the aggregates form, and so makes their fall worth checking. A case
  // that wants another fraction must set it after this call, or 0.5 overwrites it.
  c.eruption.aggregation.fraction = 0.5;
  c.eruption.aggregation.phi = phi;
  c.eruption.aggregation.density = density;
}

// One row: a change to the sound configuration, the scope that checks it, and the line expected.
// The same change often appears under two scopes, refused in one and passed in the other, which
// pins the scope and not just the rule.
struct ScopeCase {
  const char* name;
  std::function<void(Configuration&)> change;  // applied to the sound configuration
  ConfigScope scope;
  std::string line;  // the refusal after "Configuration refused: ", or empty: it passes; a line
                     // ending in "..." is the refusal's beginning
};

// Lets GoogleTest print a case by its name. It is found through ScopeCase's namespace.
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

// The end of the refusals whose expected line stops at "...". It includes the newline, so matching
// it also shows that nothing follows.
const std::string FALL_TAIL = ", longer than the eddy diffusion law can spread.\n";

// The large whole numbers are chosen to look sound once cut to 32 bits: 4294967297 is 2^32 + 1 and
// would become 1, 4294967306 would become 10, and 4294967328 walkers would become 32. Each is
// refused only if the check sees the number as read, before it is narrowed.
const ScopeCase SCOPE_CASES[] = {
    // The annealing is the searches' alone; the box is the searches' and the hazard's.
    {"SearchesInTheInversion", [](Configuration& c) { c.search.searches = 0; }, INVERSION,
     "SEARCHES = 0, must be from 1 to 1000000."},
    {"SearchesNotInForwardMode", [](Configuration& c) { c.search.searches = 0; }, FORWARD, ""},
    {"SearchesNotInTheHazard", [](Configuration& c) { c.search.searches = 0; }, HAZARD, ""},
    {"BoxInTheHazard", [](Configuration& c) { c.search.box.min_alpha = 6; }, HAZARD,
     "MIN_ALPHA = 6, must not be above MAX_ALPHA = 5."},
    {"BoxNotInForwardMode", [](Configuration& c) { c.search.box.min_alpha = 6; }, FORWARD, ""},
    {"VentBelowTheSearchedHeights", [](Configuration& c) { c.eruption.vent_elevation = 6000; },
     INVERSION, "VENT_ELEVATION = 6000, must be below 5000, the lowest plume height searched."},
    {"VentBelowTheSampledHeights", [](Configuration& c) { c.eruption.vent_elevation = 6000; },
     HAZARD, "VENT_ELEVATION = 6000, must be below 5000, the lowest plume height sampled."},
    // HAZARD_RUNS draws the runs: checked as read, before its 32 bits, when no samples file does.
    {"HazardRunsBeyond32Bits", [](Configuration& c) { give_whole(c, "HAZARD_RUNS", 4294967297); },
     HAZARD, "HAZARD_RUNS = 4294967297, must be from 1 to 10000000."},
    {"HazardRunsOf2To32PlusTen", [](Configuration& c) { give_whole(c, "HAZARD_RUNS", 4294967306); },
     HAZARD, "HAZARD_RUNS = 4294967306, must be from 1 to 10000000."},
    {"HazardRunsZero", [](Configuration& c) { c.hazard_runs = 0; }, HAZARD,
     "HAZARD_RUNS = 0, must be from 1 to 10000000."},
    {"HazardRunsNotReadWithSamples",
     [](Configuration& c) { give_whole(c, "HAZARD_RUNS", 4294967297); }, HAZARD_SAMPLES, ""},
    {"HazardRunsNotTheInversions",
     [](Configuration& c) { give_whole(c, "HAZARD_RUNS", 4294967297); }, INVERSION, ""},
    {"WindStartInTheHazard", [](Configuration& c) { set_time(c.wind_start, "noon"); }, HAZARD,
     "WIND_START = noon, must be a UTC time YYYY-MM-DDTHH:MM[:SS][Z]."},
    {"WindStartNotTheInversions", [](Configuration& c) { set_time(c.wind_start, "noon"); },
     INVERSION, ""},
    {"WindStartAfterWindEnd",
     [](Configuration& c) {
       // The start is six hours after the end. One text has a Z and the other has none, yet both
       // are UTC and compare directly, and the line quotes each as it was written.
       set_time(c.wind_start, "2024-05-02T00:00");
       set_time(c.wind_end, "2024-05-01T18:00Z");
     },
     HAZARD_SAMPLES,
     "WIND_START = 2024-05-02T00:00, must not be after WIND_END = 2024-05-01T18:00Z."},
    {"WindEndNotATimeBeforeTheOrder",
     [](Configuration& c) {
       // The start is a sound time but the end is a date alone. With no time to compare, the end
       // must be refused for its form before the order is looked at.
       set_time(c.wind_start, "2024-05-02T00:00");
       set_time(c.wind_end, "2024-05-01");
     },
     HAZARD, "WIND_END = 2024-05-01, must be a UTC time YYYY-MM-DDTHH:MM[:SS][Z]."},
    // What only a deposit needs, and what every run checks.
    {"AggregatesInForwardMode", [](Configuration& c) { c.eruption.aggregation.fraction = 2; },
     FORWARD, "AGGREGATE_FRACTION = 2, must be from 0 to 1."},
    {"AggregatesNotForAProfile", [](Configuration& c) { c.eruption.aggregation.fraction = 2; },
     PROFILE, ""},
    {"ClassWeightNotForAProfile", [](Configuration& c) { c.search.class_weight = -1; }, PROFILE,
     ""},
    {"MisfitForAProfile", [](Configuration& c) { c.search.misfit = 7; }, PROFILE,
     "MISFIT = 7, must be 0, 1, 2 or 3."},
    // The program's order: each scope's checks from the least place up.
    {"VentBeforeHazardRuns",
     [](Configuration& c) {
       // Both values are refused in this scope, so the line shows which is checked first. The
       // other rows of this group work in the same way.
       c.eruption.vent_elevation = 6000;
       c.hazard_runs = 0;
     },
     HAZARD, "VENT_ELEVATION = 6000, must be below 5000, the lowest plume height sampled."},
    {"SearchesBeforeMisfit",
     [](Configuration& c) {
       c.search.searches = 0;
       c.search.misfit = 7;
     },
     INVERSION, "SEARCHES = 0, must be from 1 to 1000000."},
    {"MisfitWhenSearchesAreNotChecked",
     [](Configuration& c) {
       // The same two faults as in the row before. Forward mode does not check SEARCHES, so the
       // first fault it meets is the misfit.
       c.search.searches = 0;
       c.search.misfit = 7;
     },
     FORWARD, "MISFIT = 7, must be 0, 1, 2 or 3."},
    {"SwitchesBeforeHazardRuns",
     [](Configuration& c) {
       give_whole(c, "LOG_MASS", 2);
       c.hazard_runs = 0;
     },
     HAZARD, "LOG_MASS = 2, must be 0 or 1."},
    {"PartStepsBeyond32BitsFirst",
     [](Configuration& c) {
       // 4294967300 is 2^32 + 4 and would narrow to 4, inside 1 to 100. The check would then pass
       // it and report COL_STEPS instead.
       give_whole(c, "PART_STEPS", 4294967300);
       c.eruption.col_steps = 0;
     },
     PROFILE, "PART_STEPS = 4294967300, must be from 1 to 100."},
    // A number of no model leaves the model selected before, unless it lies beyond 32 bits.
    {"PlumeModelSevenAfterAModel", [](Configuration& c) { c.plume_model_read = 7; }, PROFILE, ""},
    {"PlumeModelBeyond32BitsAfterAModel", [](Configuration& c) { c.plume_model_read = 4294967298; },
     PROFILE, "PLUME_MODEL = 4294967298, must be 0, 1 or 2."},
    {"ColStepsOf2To31", [](Configuration& c) { give_whole(c, "COL_STEPS", 2147483648); }, PROFILE,
     "COL_STEPS = 2147483648, must be at most 2147483647."},

    // The model's check of the falls: a row's diameter, its density, and a fall of one metre.
    {"AggregatesTooFine", [](Configuration& c) { aggregates(c, 400, 600); }, FORWARD,
     "AGGREGATE_PHI = 400, must give the aggregates (phi 400) grains that fall: ..."},
    {"AggregatesTooLight", [](Configuration& c) { aggregates(c, 2.4, 1e-200); }, HAZARD,
     "AGGREGATE_DENSITY = 1e-200, must give the aggregates (phi 2.4) grains that fall: ..."},
    {"AggregatesThatDoNotFormAreNotChecked",
     [](Configuration& c) {
       // The size and density are both hopeless, but a fraction of 0 set after the helper means no
       // aggregates form, so their fall is not computed.
       aggregates(c, 400, 1e-200);
       c.eruption.aggregation.fraction = 0;
     },
     FORWARD, ""},
    {"FinestClassesTooFine", [](Configuration& c) { c.eruption.min_grainsize = 1100; }, INVERSION,
     "MIN_GRAINSIZE = 1100, must give class 3 (phi 242.1) grains that fall: ..."},
    {"CoarsestClassWithoutADiameter", [](Configuration& c) { c.eruption.max_grainsize = -1100; },
     FORWARD,
     "MAX_GRAINSIZE = -1100, must give class 1 (phi -1100) a finite diameter above 0, "
     "not inf m."},
    {"NoPumiceDensity", [](Configuration& c) { c.eruption.pumice_density = 0; }, FORWARD,
     "PUMICE_DENSITY = 0, must give class 1 (phi -3) a finite density above 0, not 0 kg/m3."},
    {"PumiceTooLight", [](Configuration& c) { c.eruption.pumice_density = 1e-300; }, FORWARD,
     "PUMICE_DENSITY = 1e-300, must give class 1 (phi -3) grains that fall: ..."},
    {"NoLithicDensityForClassesOfPhi7",
     [](Configuration& c) {
       // Class 1 is at phi -3 and class 6 at 7.556, so the classes lie 2.111 apart and class 5 is
       // at 5.444. Class 6 is the first beyond phi 7, where the lithic density begins to count;
       // the next row shows a density of 0 passing when no class gets that far.
       c.eruption.lithic_density = 0;
       c.eruption.min_grainsize = 16;
     },
     FORWARD,
     "LITHIC_DENSITY = 0, must give class 6 (phi 7.556) a finite density above 0, not 0 "
     "kg/m3."},
    {"NoLithicDensityUnderPhi7Passes", [](Configuration& c) { c.eruption.lithic_density = 0; },
     FORWARD, ""},
    {"VentInAirDenserThanAnyNumber",
     [](Configuration& c) {
       c.eruption.vent_elevation = -6e6;
       // The vent at -6e6 is above this lowest height, which the inversion and the hazard would
       // refuse. Forward mode does not check the box, so the refusal comes from the model's air
       // density.
       c.search.box.min_plume_height = -1e7;
     },
     FORWARD,
     "VENT_ELEVATION = -6e+06, must leave the air at the vent a density the model can "
     "compute."},
    {"FallsNotForAProfile", [](Configuration& c) { aggregates(c, 400, 600); }, PROFILE, ""},
    // The fraction's bounds, in every run that computes a deposit, after the aggregates' own
    // checks and before CLASS_WEIGHT's; the aggregates formed at the greatest bound must fall,
    // and so at equal bounds.
    {"FractionBoundsInTheHazard",
     [](Configuration& c) { give_real(c, "MIN_AGGREGATE_FRACTION", 0.2); }, HAZARD,
     "MIN_AGGREGATE_FRACTION = 0.2, must come with MAX_AGGREGATE_FRACTION."},
    {"FractionBoundsNotForAProfile",
     [](Configuration& c) { give_real(c, "MIN_AGGREGATE_FRACTION", 0.2); }, PROFILE, ""},
    {"FractionBoundsAfterTheAggregates",
     [](Configuration& c) {
       // A lone bound is itself refused, as FractionBoundsInTheHazard shows, so the density's line
       // proves that the aggregates' own checks come first.
       give_real(c, "MIN_AGGREGATE_FRACTION", 0.2);
       c.eruption.aggregation.density = 0;
     },
     FORWARD, "AGGREGATE_DENSITY = 0, must be a finite number above 0."},
    {"FractionBoundsBeforeClassWeight",
     [](Configuration& c) {
       fraction_bounds(c, 0.9, 0.1);
       c.search.class_weight = -1;
     },
     INVERSION, "MIN_AGGREGATE_FRACTION = 0.9, must not be above MAX_AGGREGATE_FRACTION = 0.1."},
    {"AggregatesFallAtTheGreatestBound",
     [](Configuration& c) {
       aggregates(c, 400, 600);
       // The eruption's own fraction forms no aggregates. Only the upper bound of 0.5 does, so the
       // check must look at the greatest fraction the run may use.
       c.eruption.aggregation.fraction = 0;
       fraction_bounds(c, 0, 0.5);
     },
     FORWARD, "AGGREGATE_PHI = 400, must give the aggregates (phi 400) grains that fall: ..."},
    {"AggregatesFallAtEqualBounds",
     [](Configuration& c) {
       aggregates(c, 400, 600);
       c.eruption.aggregation.fraction = 0;
       // Equal bounds leave nothing to search, but they still fix the fraction at 0.3, so the
       // aggregates form and must fall.
       fraction_bounds(c, 0.3, 0.3);
     },
     INVERSION, "AGGREGATE_PHI = 400, must give the aggregates (phi 400) grains that fall: ..."},
    {"NoAggregatesAtBoundsOfZero",
     [](Configuration& c) {
       aggregates(c, 400, 600);
       c.eruption.aggregation.fraction = 0;
       // Here the greatest bound is 0, so phi 400 is never tried and the configuration passes.
       fraction_bounds(c, 0, 0);
     },
     FORWARD, ""},
    // The posterior's keys are the posterior's alone, after every other row's.
    {"PosteriorKeysNotTheInversions", [](Configuration& c) { give_whole(c, "POSTERIOR_WALKERS", 7); },
     INVERSION, ""},
    {"PosteriorKeysThePosteriors", [](Configuration& c) { give_whole(c, "POSTERIOR_WALKERS", 7); },
     POSTERIOR, "POSTERIOR_WALKERS = 7, must be even, at least 8 (twice the 4 parameters sampled) "
                "and at most 100000."},
    {"PosteriorAfterClassWeight",
     [](Configuration& c) {
       // 7 walkers are both odd and fewer than 8, so they would be refused if the class weight
       // were not checked first.
       give_whole(c, "POSTERIOR_WALKERS", 7);
       c.search.class_weight = -1;
     },
     POSTERIOR, "CLASS_WEIGHT = -1, must be a finite number, at least 0."},
    {"PosteriorWalkersBeyond32Bits",
     [](Configuration& c) { give_whole(c, "POSTERIOR_WALKERS", 4294967328); }, POSTERIOR,
     "POSTERIOR_WALKERS = 4294967328, must be even, at least 8 (twice the 4 parameters sampled) "
     "and at most 100000."},
    {"PosteriorBurnAfterItsSteps",
     [](Configuration& c) {
       give_whole(c, "POSTERIOR_STEPS", 10);
       // With 10 steps a burn of 10 would leave none to keep; 9 is the most allowed. Whatever is
       // made of a prior with only its SD given, the burn's line must come before it.
       give_whole(c, "POSTERIOR_BURN", 10);
       give_real(c, "PRIOR_ALPHA_SD", 1);
     },
     POSTERIOR, "POSTERIOR_BURN = 10, must be from 0 to 9 (POSTERIOR_STEPS - 1)."},
    {"PosteriorPriorsLast",
     [](Configuration& c) {
       give_real(c, "PRIOR_ALPHA_SD", 1);
       give_real(c, "LOAD_ERROR", -1);
     },
     POSTERIOR, "LOAD_ERROR = -1, must be a finite number, at least 0."},
    {"FallsAfterEveryRow",
     [](Configuration& c) {
       // These aggregates fail the model's check, as AggregatesTooFine shows. The class weight is
       // reported instead because the falls are computed only after the rows have passed.
       aggregates(c, 400, 600);
       c.search.class_weight = -1;
     },
     FORWARD, "CLASS_WEIGHT = -1, must be a finite number, at least 0."},
    // The hazard's draws are checked in every mode; each parameter's keys before its
    // distribution.
    {"DistributionNoneTakes",
     [](Configuration& c) { set_word(c.draws.parameter[DRAWN_ALPHA].kind, "gaussian"); },
     INVERSION, "HAZARD_DRAW_ALPHA = gaussian, must be uniform, normal or list."},
    {"LogUniformMedian",
     [](Configuration& c) { set_word(c.draws.parameter[DRAWN_MEDIAN_PHI].kind, "log_uniform"); },
     FORWARD, "HAZARD_DRAW_MEDIAN_PHI = log_uniform, must be uniform, normal or list."},
    {"NamesAreLowerCase",
     [](Configuration& c) { set_word(c.draws.parameter[DRAWN_ERUPTION_MASS].kind, "Uniform"); },
     HAZARD, "HAZARD_DRAW_ERUPTION_MASS = Uniform, must be uniform, log_uniform, normal or list."},
    {"NormalWithoutItsSd",
     [](Configuration& c) {
       set_word(c.draws.parameter[DRAWN_PLUME_HEIGHT].kind, "normal");
       // Only one of the two values is given, and the line still names both keys the distribution
       // needs.
       give_real(c, "MEAN_PLUME_HEIGHT", 7000);
     },
     HAZARD, "HAZARD_DRAW_PLUME_HEIGHT = normal needs MEAN_PLUME_HEIGHT and SD_PLUME_HEIGHT."},
    {"NormalOfTheMassOnLog10",
     [](Configuration& c) { set_word(c.draws.parameter[DRAWN_ERUPTION_MASS].kind, "normal"); },
     HAZARD, "HAZARD_DRAW_ERUPTION_MASS = normal needs MEAN_LOG10_MASS and SD_LOG10_MASS."},
    {"SdNotAboveZero",
     [](Configuration& c) {
       set_word(c.draws.parameter[DRAWN_PLUME_HEIGHT].kind, "normal");
       give_real(c, "MEAN_PLUME_HEIGHT", 7000);
       // The distribution has both its values, so it is the SD's own range check that refuses the
       // 0. It does so in the inversion too, which draws nothing.
       give_real(c, "SD_PLUME_HEIGHT", 0);
     },
     INVERSION, "SD_PLUME_HEIGHT = 0, must be a finite number above 0."},
    {"MeanNotFinite", [](Configuration& c) { give_real(c, "MEAN_ALPHA", INFINITY); }, FORWARD,
     "MEAN_ALPHA = inf, must be a finite number."},
    // A NaN given for a key whose default (NaN) is none is given, and refused as its key's own
    // check says.
    {"MeanNanGiven",
     [](Configuration& c) {
       set_word(c.draws.parameter[DRAWN_PLUME_HEIGHT].kind, "normal");
       // NaN is also what an unset mean holds. If the check went by the value alone it would take
       // this key as missing and answer that the normal "needs MEAN_PLUME_HEIGHT", so it has to
       // know that the key was given.
       give_real(c, "MEAN_PLUME_HEIGHT", NAN);
       give_real(c, "SD_PLUME_HEIGHT", 1000);
     },
     HAZARD, "MEAN_PLUME_HEIGHT = nan, must be a finite number."},
    {"SdNanGivenWithoutANormal", [](Configuration& c) { give_real(c, "SD_ALPHA", NAN); },
     INVERSION, "SD_ALPHA = nan, must be a finite number above 0."},
    {"ListWithoutItsFile",
     [](Configuration& c) { set_word(c.draws.parameter[DRAWN_DURATION].kind, "list"); }, HAZARD,
     "HAZARD_DRAW_DURATION = list needs LIST_DURATION, the file of its values."},
    {"MassFromHeightWithoutDurations", [](Configuration& c) { c.draws.mass_from_height = true; },
     FORWARD,
     "HAZARD_MASS_FROM_HEIGHT = 1 needs MIN_DURATION and MAX_DURATION, the bounds of the "
     "durations drawn, in seconds."},
    {"DurationNotAboveZero",
     [](Configuration& c) {
       // The bound is refused although the switch that uses the durations is left off.
       give_real(c, "MIN_DURATION", 0);
       give_real(c, "MAX_DURATION", 3600);
     },
     HAZARD, "MIN_DURATION = 0, must be a finite number above 0."},
    {"DurationNotFinite", [](Configuration& c) { give_real(c, "MAX_DURATION", INFINITY); },
     INVERSION, "MAX_DURATION = inf, must be a finite number above 0."},
    {"DurationNanGiven",
     [](Configuration& c) {
       c.draws.mass_from_height = true;
       // As with the mean above, a NaN that was given must be refused as a bad value and not
       // reported as a missing duration.
       give_real(c, "MIN_DURATION", NAN);
       give_real(c, "MAX_DURATION", 10);
     },
     HAZARD, "MIN_DURATION = nan, must be a finite number above 0."},
    {"DurationNanGivenWithoutTheSwitch",
     [](Configuration& c) { give_real(c, "MAX_DURATION", NAN); }, FORWARD,
     "MAX_DURATION = nan, must be a finite number above 0."},
    {"DurationsCrossed",
     [](Configuration& c) {
       c.draws.mass_from_height = true;
       // Each bound is sound alone; only their order, 7200 above 3600, is at fault.
       give_real(c, "MIN_DURATION", 7200);
       give_real(c, "MAX_DURATION", 3600);
     },
     HAZARD, "MIN_DURATION = 7200, must not be above MAX_DURATION = 3600."},
    {"DreDensity", [](Configuration& c) { c.draws.dre_density = -2500; }, PROFILE,
     "DRE_DENSITY = -2500, must be a finite number above 0."},
    {"MonthsRepeated",
     [](Configuration& c) {
       // The text and its length are set together by hand: "6,7,6" is 5 characters. Each month is
       // in range and only the second 6 is refused.
       snprintf(c.wind_months.text.text, sizeof c.wind_months.text.text, "6,7,6");
       c.wind_months.text.length = 5;
     },
     INVERSION,
     "WIND_MONTHS = 6,7,6, must be months from 1 to 12 separated by commas, each at most once, "
     "as 6,7,8."},
    {"DrawsThatPass",
     [](Configuration& c) {
       // The accepting side of this group: equal duration bounds of 600 pass, a normal has both
       // its values, and a list has its file's name. The test creates no such file.
       c.draws.mass_from_height = true;
       give_real(c, "MIN_DURATION", 600);
       give_real(c, "MAX_DURATION", 600);
       set_word(c.draws.parameter[DRAWN_PLUME_HEIGHT].kind, "normal");
       give_real(c, "MEAN_PLUME_HEIGHT", 7000);
       give_real(c, "SD_PLUME_HEIGHT", 500);
       set_word(c.draws.parameter[DRAWN_ALPHA].kind, "list");
       // The 8 limits the copy; "a.txt" needs 6 characters with its terminator, and the length set
       // below leaves the terminator out.
       snprintf(c.draws.parameter[DRAWN_ALPHA].list.text, 8, "a.txt");
       c.draws.parameter[DRAWN_ALPHA].list.length = 5;
     },
     HAZARD, ""},
};

// Carries the parameter's type only; there is no shared state to set up.
class CheckScope : public ::testing::TestWithParam<ScopeCase> {};

// Each row starts from its own sound configuration and is checked through validate_configuration,
// which returns the refusal instead of writing it to stderr, so no capture is needed. The expected
// line is compared whole, or by its beginning and end when it finishes in "...".
TEST_P(CheckScope, FirstRefusalOfTheScope) {
  const ScopeCase& c = GetParam();
  Configuration config = sound_configuration();
  c.change(config);
  const Refusal refusal = validate_configuration(config, c.scope, config_rules());
  const Status status = refusal.status;
  if (c.line.empty()) {
    // The refusal's text is added so that a case refused by mistake shows which rule stopped it.
    EXPECT_EQ(status, STATUS_OK) << refusal.line;
    return;
  }
  EXPECT_EQ(status, STATUS_FAILED);
  const std::string line = refusal.line;
  const std::string expected = "Configuration refused: " + c.line;
  if (ends_with(c.line, "...")) {
    // Drops the three dots, so "... grains that fall: ..." is compared up to and including the
    // space after the colon. The computed figures that follow are left unpinned.
    const std::string head = expected.substr(0, expected.size() - 3);
    EXPECT_EQ(line.substr(0, head.size()), head) << line;
    EXPECT_TRUE(ends_with(line, FALL_TAIL)) << line;
  } else {
    EXPECT_EQ(line, expected + "\n");
  }
  // For a line compared in two pieces this is what rules out a newline in the unpinned middle.
  EXPECT_EQ(count_lines(line), 1) << line;
}

// The generator uses each row's name as the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scopes, CheckScope, ::testing::ValuesIn(SCOPE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Once checked, given bounds put the eruption at the least of them; without them it keeps its
// fraction.
TEST(SettleAggregateFraction, TheLeastBoundIsTheEruptions) {
  // Both halves use the same configuration, so the order matters: the call without bounds has to
  // come before fraction_bounds gives them.
  Configuration c = sound_configuration();
  c.eruption.aggregation.fraction = 0.4;
  settle_aggregate_fraction(c);
  EXPECT_EQ(c.eruption.aggregation.fraction, 0.4);
  // Set back to 0 so that the 0.25 found below can only have come from the lower bound.
  c.eruption.aggregation.fraction = 0;
  fraction_bounds(c, 0.25, 0.8);
  settle_aggregate_fraction(c);
  EXPECT_EQ(c.eruption.aggregation.fraction, 0.25);
  // Bounds that differ, 0.25 and 0.8, leave a fraction to search even after the eruption has been
  // put at the least of them.
  EXPECT_TRUE(aggregate_fraction_searched(c.search.box));
}

// The falls the checks are handed: the ground below the vent is the grid's, checked on its own.
TEST(FallCheck, GroundFarBelowTheVent) {
  const Configuration config = sound_configuration();
  const Eruption& er = config.eruption;
  // With the ground level with the vent there is no height to fall through, and that is not a
  // fault.
  EXPECT_EQ(first_fall_fault(er, er.vent_elevation).cause, FallCause::NONE);
  EXPECT_EQ(first_fall_fault(er, -1e100).cause, FallCause::NONE);
  // The first depth tried here that fails; 1e100 metres below still passes. The cause is then the
  // ground and not a class or the aggregates, since the grains themselves are sound.
  const FallFault f = first_fall_fault(er, -1e150);
  EXPECT_EQ(f.cause, FallCause::GROUND);
  EXPECT_EQ(f.failure, FallFailure::TOO_SLOW);
  // The distance runs from the vent down to the ground. At this size the vent's own height is lost
  // in rounding, so the sum equals 1e150.
  EXPECT_EQ(f.metres, er.vent_elevation + 1e150);
  // Shows why the fall counts as too slow: the eddy law raises the time to this exponent, and the
  // result is no longer a finite number.
  EXPECT_FALSE(std::isfinite(pow(f.seconds, EDDY_LAW_EXPONENT)));
  // Ground above the vent: nothing falls below it.
  EXPECT_EQ(first_fall_fault(er, 1e300).cause, FallCause::NONE);
}

// The choices' checks come from their tables' rows: their numbers, and what a row needs.
double no_density(PlumeConstants&, double, double, double, double, double) { return 0; }
// Fills the term's place in the misfit rows below. None of the expected lines depends on the value
// it returns.
double no_term(double, double, double) { return 0; }

// Hands the checks small tables of its own. The expected lines then hold only if the allowed
// numbers and the keys a choice needs are read from the rows and not written into the checks.
TEST(ChoiceRows, ChecksFromTheirTables) {
  // The gap between 0 and 5 matters: "must be 0 or 5" cannot come from a range or from the
  // program's usual models. Model five also names ALPHA as a key that must be above 0.
  const PlumeModel models[] = {
      {0, "zero", false, no_density, {nullptr, nullptr}, nullptr, "model zero"},
      {5, "five", false, no_density, {"ALPHA", nullptr}, "ALPHA", "model five"},
  };
  // The numbers again leave a gap. Only the row for 7 has its flags set, and only that choice asks
  // for LOAD_FLOOR.
  const MisfitKind kinds[] = {{0, "plain", no_term, false, false},
                              {7, "floored", no_term, true, true}};
  // Each table is passed as a pointer and a count, so the arrays must outlive rules and each count
  // must match its array.
  const ConfigRules rules{{models, 2}, {kinds, 2}, nullptr};
  struct {
    std::function<void(Configuration&)> change;
    // Null when the configuration passes. Unlike the lines in SCOPE_CASES these include the
    // newline, because the test below adds only the prefix.
    const char* line;
  } cases[] = {
      {[](Configuration&) {}, "PLUME_MODEL = 2, must be 0 or 5.\n"},
      {[](Configuration& c) { c.eruption.plume_model = 0; }, nullptr},
      {[](Configuration& c) { c.eruption.plume_model = 5; }, nullptr},
      {[](Configuration& c) {
         c.eruption.plume_model = 5;
         // An ALPHA of 0 is refused only because model five's row names that key, and the line
         // ends with that row's own description.
         c.eruption.alpha = 0;
       },
       "ALPHA = 0, must be above 0 for model five.\n"},
      {[](Configuration& c) {
         c.eruption.plume_model = 0;
         // The program's usual table accepts misfit 3, as the "0, 1, 2 or 3" lines above show, so
         // this refusal must come from the two rows given here.
         c.search.misfit = 3;
       },
       "MISFIT = 3, must be 0 or 7.\n"},
      {[](Configuration& c) {
         c.eruption.plume_model = 0;
         c.search.misfit = 7;
         // A floor of 0 is refused for misfit 7 alone, and the line names the choice that needs
         // it.
         c.search.load_floor = 0;
       },
       "LOAD_FLOOR = 0, must be a finite number above 0 for MISFIT = 7.\n"},
  };
  for (const auto& c : cases) {
    Configuration config = sound_configuration();
    // The sound configuration's model 2 is not in these tables, so the selection is cleared before
    // the change. A case that selects nothing is then refused, with the 2 still held as the number
    // read.
    config.eruption.plume_model = NO_PLUME_MODEL;
    c.change(config);
    // Keeps the number read in step with the model a case selects. When none is selected it must
    // stay 2, which the first case expects to see in its line.
    if (config.eruption.plume_model != NO_PLUME_MODEL)
      config.plume_model_read = config.eruption.plume_model;
    const Refusal refusal = validate_configuration(config, INVERSION, rules);
    const Status status = refusal.status;
    // A null line must not reach the string concatenation below.
    if (c.line == nullptr) {
      EXPECT_EQ(status, STATUS_OK) << refusal.line;
    } else {
      EXPECT_EQ(std::string(refusal.line), std::string("Configuration refused: ") + c.line);
    }
  }
}

}  // namespace
