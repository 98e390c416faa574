// The search settings in the configuration: their keywords beside the eruption's, how each is
// read and echoed, and the refusals that follow the eruption's checks.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "model/plume.hpp"
#include "scenario.hpp"
#include "support.hpp"

namespace {

// No keyword may begin with another: a token matches the first keyword it begins with, so
// such a pair would hand one keyword's lines to the other (or, in the other order, let a
// longer name reach a keyword it was not written for).
TEST(SearchKeywords, NoKeywordBeginsWithAnother) {
  // The loops visit each pair in both orders, since the prefix rule is not symmetric.
  const int n = config_keyword_count();
  // Without this floor a short or empty keyword table would let the loops pass with little or
  // nothing compared. Adding keywords keeps it true.
  ASSERT_GE(n, 39);  // the eruption's 21 and the search's 18
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      // A name begins with itself, so the diagonal is left out; two separate entries with the same
      // name still fail.
      if (i == j) continue;
      const char* a = config_keyword(i);
      const char* b = config_keyword(j);
      // Comparing strlen(a) characters gives 0 exactly when b begins with a. ALPHA against
      // MIN_ALPHA passes, as the first characters already differ; a shorter b differs at its
      // terminator.
      EXPECT_NE(strncmp(b, a, strlen(a)), 0) << b << " begins with " << a;
    }
}

// One configuration text with what reading it must leave behind: the echo is compared as text, and
// check then looks at the stored settings. Both are needed, because a value can be echoed and yet
// not stored, as the SEARCHES value beyond 32 bits shows.
struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string content;  // after a PLUME_MODEL 2 line
  std::string echo;     // on standard error, after the model's line
  // Expectations inside the function count against the running test, so a failure is reported
  // under the row's name.
  std::function<void(const SearchSettings&)> check;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name when it
// describes the parameter, instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Echoes follow the order of the lines in the content but show the value as parsed, not as typed:
// 2e11 comes back as 2e+11 and 0x10 as 16.
const ReadCase READ_CASES[] = {
    {"Defaults", "", "",
     [](const SearchSettings& s) {
       // With no search keyword given, these are the values a new configuration starts with. Other
       // rows lean on them: the untouched fields below are compared with the same numbers, and the
       // refusal table names several in its messages, such as MAX_ALPHA = 5. A changed default
       // therefore has to be followed through both tables.
       EXPECT_EQ(s.box.min_eruption_mass, 1e10);
       EXPECT_EQ(s.box.max_eruption_mass, 1e11);
       EXPECT_EQ(s.box.min_alpha, 2.0);
       EXPECT_EQ(s.box.max_alpha, 5.0);
       EXPECT_EQ(s.box.min_median_grainsize, -1.0);
       EXPECT_EQ(s.box.max_median_grainsize, 1.0);
       EXPECT_EQ(s.box.min_plume_height, 5000.0);
       EXPECT_EQ(s.box.max_plume_height, 10000.0);
       EXPECT_EQ(s.searches, 100);
       EXPECT_EQ(s.initial_temperature, 100.0);
       EXPECT_EQ(s.minimum_temperature, 0.0001);
       EXPECT_EQ(s.cooling_factor, 0.9);
       EXPECT_EQ(s.max_iterations, 1000);
       EXPECT_EQ(s.misfit, 0);
       EXPECT_EQ(s.load_floor, 0.01);
       EXPECT_EQ(s.wind_follows_plume, false);
       EXPECT_EQ(s.random_start, false);
       EXPECT_EQ(s.log_mass, false);
     }},
    {"BoxBounds",
     "MIN_ERUPTION_MASS 2e11\nMAX_ERUPTION_MASS 5e12\nMIN_ALPHA 1.5\nMAX_ALPHA 6\n"
     "MIN_MEDIAN_PHI -2\nMAX_MEDIAN_PHI 5.6\nMIN_PLUME_HEIGHT 13700\nMAX_PLUME_HEIGHT 26000.5\n",
     "MIN_ERUPTION_MASS = 2e+11\nMAX_ERUPTION_MASS = 5e+12\nMIN_ALPHA = 1.5\nMAX_ALPHA = 6\n"
     "MIN_MEDIAN_PHI = -2\nMAX_MEDIAN_PHI = 5.6\nMIN_PLUME_HEIGHT = 13700\n"
     "MAX_PLUME_HEIGHT = 26000.5\n",
     [](const SearchSettings& s) {
       // All eight bounds differ from their defaults and from each other, so a keyword tied to the
       // wrong field, or one that stores nothing, shows up here. The MEDIAN_PHI keywords fill the
       // median_grainsize fields.
       EXPECT_EQ(s.box.min_eruption_mass, 2e11);
       EXPECT_EQ(s.box.max_eruption_mass, 5e12);
       EXPECT_EQ(s.box.min_alpha, 1.5);
       EXPECT_EQ(s.box.max_alpha, 6.0);
       EXPECT_EQ(s.box.min_median_grainsize, -2.0);
       EXPECT_EQ(s.box.max_median_grainsize, 5.6);
       EXPECT_EQ(s.box.min_plume_height, 13700.0);
       EXPECT_EQ(s.box.max_plume_height, 26000.5);
     }},
    {"Schedule",
     "SEARCHES 7\nINITIAL_TEMPERATURE 0.25\nMINIMUM_TEMPERATURE 1e-7\nCOOLING_FACTOR 0.95\n"
     "MAX_ITERATIONS 2500\n",
     "SEARCHES = 7\nINITIAL_TEMPERATURE = 0.25\nMINIMUM_TEMPERATURE = 1e-07\n"
     "COOLING_FACTOR = 0.95\nMAX_ITERATIONS = 2500\n",
     [](const SearchSettings& s) {
       EXPECT_EQ(s.searches, 7);
       EXPECT_EQ(s.initial_temperature, 0.25);
       // The echo pads the exponent to 1e-07, while the stored value must be the very double that
       // 1e-7 gives.
       EXPECT_EQ(s.minimum_temperature, 1e-7);
       EXPECT_EQ(s.cooling_factor, 0.95);
       EXPECT_EQ(s.max_iterations, 2500);
     }},
    {"MisfitAndSwitches",
     "MISFIT 3\nLOAD_FLOOR 0.5\nWIND_FOLLOWS_PLUME 1\nRANDOM_START 1\nLOG_MASS 1\n",
     "MISFIT = 3\nLOAD_FLOOR = 0.5\nWIND_FOLLOWS_PLUME = 1\nRANDOM_START = 1\nLOG_MASS = 1\n",
     [](const SearchSettings& s) {
       // Each value is different from its default, so a keyword that was echoed but not stored
       // would fail.
       EXPECT_EQ(s.misfit, 3);
       EXPECT_EQ(s.load_floor, 0.5);
       EXPECT_EQ(s.wind_follows_plume, true);
       EXPECT_EQ(s.random_start, true);
       EXPECT_EQ(s.log_mass, true);
     }},
    // Integers as PART_STEPS reads them: strtoll, wide; one beyond 32 bits leaves the field as
    // it was (and is refused, below).
    {"IntegersReadWide", "SEARCHES 4294967298\nMAX_ITERATIONS 12.9\nMISFIT 1e1\n",
     "SEARCHES = 4294967298\nMAX_ITERATIONS = 12\nMISFIT = 1\n",
     [](const SearchSettings& s) {
       // 4294967298 is 2^32 + 2. Narrowed to 32 bits it would become 2, a believable number of
       // searches, so the field keeps its default of 100 while the echo shows the number as read.
       EXPECT_EQ(s.searches, 100);
       // Whole-number parsing stops at the first character that cannot belong to an integer: 12.9
       // gives 12, and 1e1 below gives 1, not 10.
       EXPECT_EQ(s.max_iterations, 12);
       EXPECT_EQ(s.misfit, 1);
     }},
    // A value is stored as read, with no floor of its own: the checks refuse what cannot run.
    {"RealsAsStrtodReadsThem", "MIN_PLUME_HEIGHT -inf\nLOAD_FLOOR 0x10\nCOOLING_FACTOR cold\n",
     "MIN_PLUME_HEIGHT = -inf\nLOAD_FLOOR = 16\nCOOLING_FACTOR = 0\n",
     [](const SearchSettings& s) {
       // An infinite bound gets through the reader; it is check_configuration that demands finite
       // ones.
       EXPECT_EQ(s.box.min_plume_height, -INFINITY);
       EXPECT_EQ(s.load_floor, 16.0);
       // No number can be parsed from cold, so 0 is stored over the default 0.9. The checks then
       // refuse it, as a cooling factor must be above 0.
       EXPECT_EQ(s.cooling_factor, 0.0);
     }},
    // A token that continues past a keyword is that keyword; one that stops short is nothing.
    {"PrefixRuleForNewKeys", "SEARCHESX 5\nMISFIT_KIND 2\nMAX_ALPH 9\nLOG_MAS 1\n",
     "SEARCHES = 5\nMISFIT = 2\n",
     [](const SearchSettings& s) {
       // SEARCHESX begins with SEARCHES, so its 5 is taken, and MISFIT_KIND sets the misfit in the
       // same way.
       EXPECT_EQ(s.searches, 5);
       EXPECT_EQ(s.misfit, 2);
       // MAX_ALPH is one letter short and matches nothing: the 9 is dropped without an echo and
       // the default stays. LOG_MAS fares the same.
       EXPECT_EQ(s.box.max_alpha, 5.0);
       EXPECT_EQ(s.log_mass, 0);
     }},
    // The eruption's own keys stay theirs: MAX_GRAINSIZE is not MAX_ALPHA's, ALPHA is not
    // MIN_ALPHA's, ERUPTION_MASS does not move the box.
    {"EruptionKeysLeaveTheBox", "ALPHA 4\nERUPTION_MASS 3e10\nPLUME_HEIGHT 9000\n",
     "ALPHA = 4\nERUPTION_MASS = 3e+10\nPLUME_HEIGHT = 9000\n",
     [](const SearchSettings& s) {
       // The three lines are echoed as eruption values, yet the bounds with similar names still
       // hold their defaults.
       EXPECT_EQ(s.box.min_alpha, 2.0);
       EXPECT_EQ(s.box.max_eruption_mass, 1e11);
       EXPECT_EQ(s.box.min_plume_height, 5000.0);
     }},
};

// Holds no state of its own; it only ties the table's rows to the test below.
class SearchKeywordRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SearchKeywordRead, StoresAndEchoes) {
  const ReadCase& c = GetParam();
  TempDir dir;
  // The content comes after the model line, so a row with empty content still reads a file with
  // one keyword in it.
  write_file(dir.file("c.txt"), "PLUME_MODEL 2\n" + c.content);
  // The reader needs an open stream for its log. A temporary file takes those lines and keeps them
  // out of the captured standard error.
  FILE* log = tmpfile();
  Configuration config;
  testing::internal::CaptureStderr();
  // Asserted so that a failed read ends the row here, before settings that may be half filled are
  // checked.
  ASSERT_EQ(read_config(dir.file("c.txt").c_str(), PLUME_MODELS, log, config), STATUS_OK);
  // All of standard error is compared, so an unexpected extra line fails too. The Defaults row
  // expects nothing at all, which means that the PLUME_MODEL line must leave no text there.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.echo);
  c.check(config.search);
  fclose(log);
}

// The generator names each test after its row, for example
// Rows/SearchKeywordRead.StoresAndEchoes/Defaults, so one row can be run by a filter and adding a
// row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Rows, SearchKeywordRead, ::testing::ValuesIn(READ_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One departure from sound_configuration and the verdict expected for it. The line is kept without
// the "Configuration refused: " prefix and the newline, which the test adds.
struct RefusalCase {
  const char* name;
  // Edits the configuration in place. Assigning a field tests a value that fits it; give_whole is
  // used where the number as read matters, since the field could not hold it.
  std::function<void(Configuration&)> change;
  const char* line;  // the refusal, or null: the configuration passes
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Since sound_configuration leaves the search settings alone, rows start from the search defaults,
// a vent at 750 and a plume height of 7500. SoundPasses proves that this base is accepted; without
// it, a refusal could come from the base and not from the change.
const RefusalCase REFUSAL_CASES[] = {
    {"SoundPasses", [](Configuration&) {}, nullptr},

    // The vent check compares with MIN_PLUME_HEIGHT and prints it as read.
    {"VentAtDefaultMinimum", [](Configuration& c) { c.eruption.vent_elevation = 5000; },
     "VENT_ELEVATION = 5000, must be below 5000, the lowest plume height searched."},
    {"VentJustUnderRaisedMinimumPasses",
     [](Configuration& c) {
       // 13699.5 passes only against the raised minimum of 13700; the default 5000 would refuse
       // it. The other values move along with it: the eruption's own plume height of 7500 would
       // lie below this vent, and the default maximum of 10000 would lie below the new minimum.
       c.eruption.vent_elevation = 13699.5;
       c.eruption.plume_height = 20000;
       c.search.box.min_plume_height = 13700;
       c.search.box.max_plume_height = 26000;
     },
     nullptr},
    {"VentAboveLoweredMinimum", [](Configuration& c) { c.search.box.min_plume_height = 700.25; },
     "VENT_ELEVATION = 750, must be below 700.25, the lowest plume height searched."},
    {"VentJustOffMinimumPrintedExactly",
     [](Configuration& c) { c.search.box.min_plume_height = nextafter(750.0, 0.0); },
     "VENT_ELEVATION = 750, must be below 749.9999999999999, the lowest plume height "
     "searched."},
    // Today's checks keep their place before the new ones.
    {"TodaysCheckComesFirst",
     [](Configuration& c) {
       // Both values are refused when they stand alone, so the single line expected shows which
       // check runs first.
       c.eruption.col_steps = 0;
       c.search.searches = 0;
     },
     "COL_STEPS = 0, must be at least 1."},

    // The box: finite bounds, in order, and a mass and an alpha above 0.
    {"MassMinimumNan", [](Configuration& c) { c.search.box.min_eruption_mass = NAN; },
     "MIN_ERUPTION_MASS = nan, must be a finite number."},
    {"MassMaximumInfinite", [](Configuration& c) { c.search.box.max_eruption_mass = INFINITY; },
     "MAX_ERUPTION_MASS = inf, must be a finite number."},
    {"MassMinimumAboveMaximum", [](Configuration& c) { c.search.box.min_eruption_mass = 2e11; },
     "MIN_ERUPTION_MASS = 2e+11, must not be above MAX_ERUPTION_MASS = 1e+11."},
    {"MassMinimumZero",
     [](Configuration& c) { c.search.box.min_eruption_mass = 0.0; },
     "MIN_ERUPTION_MASS = 0, must be above 0."},
    {"MassFixedPasses",
     [](Configuration& c) {
       // Equal bounds fix the mass and are allowed. Both must be set, because a minimum of 3e11
       // alone would be above the default maximum of 1e11.
       c.search.box.min_eruption_mass = 3e11;
       c.search.box.max_eruption_mass = 3e11;
     },
     nullptr},
    {"AlphaMinimumNegative", [](Configuration& c) { c.search.box.min_alpha = -1.0; },
     "MIN_ALPHA = -1, must be above 0."},
    {"AlphaMaximumNan", [](Configuration& c) { c.search.box.max_alpha = NAN; },
     "MAX_ALPHA = nan, must be a finite number."},
    {"AlphaMinimumJustAboveMaximum",
     [](Configuration& c) { c.search.box.min_alpha = nextafter(5.0, 6.0); },
     "MIN_ALPHA = 5.000000000000001, must not be above MAX_ALPHA = 5."},
    {"MedianMayBeNegative",
     [](Configuration& c) {
       // The median has no sign rule, unlike mass and alpha. Both bounds move, since a maximum of
       // -3 alone would fall below the default minimum of -1.
       c.search.box.min_median_grainsize = -3;
       c.search.box.max_median_grainsize = -3;
     },
     nullptr},
    {"MedianMinimumAboveMaximum", [](Configuration& c) { c.search.box.min_median_grainsize = 2; },
     "MIN_MEDIAN_PHI = 2, must not be above MAX_MEDIAN_PHI = 1."},
    {"MedianMaximumMinusInfinity",
     [](Configuration& c) { c.search.box.max_median_grainsize = -INFINITY; },
     "MAX_MEDIAN_PHI = -inf, must be a finite number."},
    {"HeightMaximumBelowMinimum", [](Configuration& c) { c.search.box.max_plume_height = 4000; },
     "MIN_PLUME_HEIGHT = 5000, must not be above MAX_PLUME_HEIGHT = 4000."},
    {"HeightMaximumNan", [](Configuration& c) { c.search.box.max_plume_height = NAN; },
     "MAX_PLUME_HEIGHT = nan, must be a finite number."},
    // The parameters in turn: the mass is named before the alpha.
    {"MassBeforeAlpha",
     [](Configuration& c) {
       // Two parameters are wrong at once: alpha's minimum is not above 0, and the mass maximum of
       // 1 is below the default minimum of 1e10. Only the mass is reported.
       c.search.box.min_alpha = 0;
       c.search.box.max_eruption_mass = 1;
     },
     "MIN_ERUPTION_MASS = 1e+10, must not be above MAX_ERUPTION_MASS = 1."},

    // The schedule.
    {"SearchesZero", [](Configuration& c) { c.search.searches = 0; },
     "SEARCHES = 0, must be from 1 to 1000000."},
    {"SearchesAboveAMillion", [](Configuration& c) { c.search.searches = 1000001; },
     "SEARCHES = 1000001, must be from 1 to 1000000."},
    {"SearchesOneAndAMillionPass",
     [](Configuration& c) { c.search.searches = 1000000; }, nullptr},
    // Whole numbers are checked as read, before they are narrowed to the field's 32 bits.
    {"SearchesOf2To32PlusTwo", [](Configuration& c) { give_whole(c, "SEARCHES", 4294967298); },
     "SEARCHES = 4294967298, must be from 1 to 1000000."},
    {"IterationsOf2To31", [](Configuration& c) { give_whole(c, "MAX_ITERATIONS", 2147483648); },
     "MAX_ITERATIONS = 2147483648, must be at most 2147483647."},
    {"IterationsOfLlongMin", [](Configuration& c) { give_whole(c, "MAX_ITERATIONS", INT64_MIN); },
     "MAX_ITERATIONS = -9223372036854775808, must be at least 1."},
    {"MisfitOf2To32", [](Configuration& c) { give_whole(c, "MISFIT", 4294967296); },
     "MISFIT = 4294967296, must be 0, 1, 2 or 3."},
    {"InitialTemperatureZero", [](Configuration& c) { c.search.initial_temperature = 0.0; },
     "INITIAL_TEMPERATURE = 0, must be a finite number above 0."},
    {"InitialTemperatureInfinite",
     [](Configuration& c) { c.search.initial_temperature = INFINITY; },
     "INITIAL_TEMPERATURE = inf, must be a finite number above 0."},
    {"MinimumTemperatureZero", [](Configuration& c) { c.search.minimum_temperature = 0.0; },
     "MINIMUM_TEMPERATURE = 0, must be above 0 and below INITIAL_TEMPERATURE = 100."},
    {"MinimumTemperatureEqualsInitial",
     [](Configuration& c) {
       // Equality is refused because the minimum must be strictly below the start. The initial 0.5
       // is itself valid, so the blame falls on the minimum, and the message prints the changed
       // initial temperature, not the default 100.
       c.search.initial_temperature = 0.5;
       c.search.minimum_temperature = 0.5;
     },
     "MINIMUM_TEMPERATURE = 0.5, must be above 0 and below INITIAL_TEMPERATURE = 0.5."},
    {"MinimumTemperatureNan", [](Configuration& c) { c.search.minimum_temperature = NAN; },
     "MINIMUM_TEMPERATURE = nan, must be above 0 and below INITIAL_TEMPERATURE = 100."},
    {"CoolingOne", [](Configuration& c) { c.search.cooling_factor = 1.0; },
     "COOLING_FACTOR = 1, must be above 0 and below 1."},
    {"CoolingZero", [](Configuration& c) { c.search.cooling_factor = 0.0; },
     "COOLING_FACTOR = 0, must be above 0 and below 1."},
    {"CoolingNan", [](Configuration& c) { c.search.cooling_factor = NAN; },
     "COOLING_FACTOR = nan, must be above 0 and below 1."},
    {"IterationsZero", [](Configuration& c) { c.search.max_iterations = 0; },
     "MAX_ITERATIONS = 0, must be at least 1."},
    {"IterationsOnePasses", [](Configuration& c) { c.search.max_iterations = 1; }, nullptr},

    // The misfit and its floor.
    {"MisfitFour", [](Configuration& c) { c.search.misfit = 4; },
     "MISFIT = 4, must be 0, 1, 2 or 3."},
    {"MisfitNegative", [](Configuration& c) { c.search.misfit = -1; },
     "MISFIT = -1, must be 0, 1, 2 or 3."},
    {"FloorZeroUnderMisfitTwo",
     [](Configuration& c) {
       // The floor is checked only when the misfit is 1, 2 or 3, so these rows set both fields.
       // The message ends with the misfit that made the floor matter.
       c.search.misfit = 2;
       c.search.load_floor = 0.0;
     },
     "LOAD_FLOOR = 0, must be a finite number above 0 for MISFIT = 2."},
    {"FloorInfiniteUnderMisfitThree",
     [](Configuration& c) {
       c.search.misfit = 3;
       c.search.load_floor = INFINITY;
     },
     "LOAD_FLOOR = inf, must be a finite number above 0 for MISFIT = 3."},
    {"FloorNanUnderMisfitOne",
     [](Configuration& c) {
       // NaN compares false with everything, so a check written as "refuse if not above 0" catches
       // it, while "refuse if at or below 0" would let it through. The NaN rows guard that form.
       c.search.misfit = 1;
       c.search.load_floor = NAN;
     },
     "LOAD_FLOOR = nan, must be a finite number above 0 for MISFIT = 1."},
    {"FloorUnusedUnderMisfitZero", [](Configuration& c) { c.search.load_floor = -1.0; },
     nullptr},

    // The switches, in the order WIND_FOLLOWS_PLUME, RANDOM_START, LOG_MASS.
    {"WindFollowsTwo", [](Configuration& c) { give_whole(c, "WIND_FOLLOWS_PLUME", 2); },
     "WIND_FOLLOWS_PLUME = 2, must be 0 or 1."},
    {"RandomStartNegative",
     [](Configuration& c) {
       // Both switches are wrong, and only the earlier one in the order is named. give_whole keeps
       // the -1 as read, so that the message can print it.
       give_whole(c, "RANDOM_START", -1);
       give_whole(c, "LOG_MASS", 5);
     },
     "RANDOM_START = -1, must be 0 or 1."},
    {"LogMassTwo", [](Configuration& c) { give_whole(c, "LOG_MASS", 2); },
     "LOG_MASS = 2, must be 0 or 1."},
    {"LogMassOf2To32PlusOne", [](Configuration& c) { give_whole(c, "LOG_MASS", 4294967297); },
     "LOG_MASS = 4294967297, must be 0 or 1."},
    {"AllSwitchesOnPass",
     [](Configuration& c) {
       c.search.wind_follows_plume = true;
       c.search.random_start = true;
       c.search.log_mass = true;
       // Needs a valid floor as well; the default of 0.01 supplies it.
       c.search.misfit = 3;
     },
     nullptr},
};

// A separate fixture from SearchKeywordRead, which lets both tables use the instantiation name
// Rows without their test names clashing.
class SearchRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SearchRefusal, FirstFailingCheckOnly) {
  const RefusalCase& c = GetParam();
  // Built anew for each row, so one row's change cannot reach the next.
  Configuration config = sound_configuration();
  c.change(config);
  testing::internal::CaptureStderr();
  // Called directly on the records, with no file read, so a row can hold values without spelling
  // them as text.
  Status status = check_configuration(config, ConfigScope{}, config_rules());
  std::string err = testing::internal::GetCapturedStderr();
  // An accepted configuration must also be silent: any text on standard error fails the row even
  // when the status is OK.
  if (c.line == nullptr) {
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(status, STATUS_FAILED);
    // Equality with the whole text, not a search within it, is what proves that the checks stop at
    // the first refusal. A second line after the expected one would fail the row.
    EXPECT_EQ(err, std::string("Configuration refused: ") + c.line + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchRefusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
