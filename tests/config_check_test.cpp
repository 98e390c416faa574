// The configuration check: which configurations are refused before any input file is opened,
// and that each refusal is one line naming the key and the value read.
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "scenario.hpp"

namespace {

// strtod turns the text into a quiet NaN, and the cases expect it back in the refusal line as
// plain "nan", without a sign. NaN compares false with any number, so a check written as "refuse
// if value <= 0" would let it through.
double nan_value() { return strtod("nan", nullptr); }

// One row of the table. The rows fill the members by position, so their order here is part of the
// table's format. Since must comes last and defaults to null, a row names it only when
// requirement() would give the wrong text.
struct CheckCase {
  const char* name;
  std::function<void(Configuration&)> change;  // applied to the sound configuration
  // Looked for as a substring, so a short value also matches a longer one: "VENT_ELEVATION = 5000"
  // would be found in "VENT_ELEVATION = 5000.0001". A row that needs the exact value carries on
  // into the text after it, as ", must".
  const char* names;  // the key and value the refusal line names, or null: it passes
  const char* must = nullptr;  // what the line says the value must be, if not the key's usual
};

// What the refusal line says the value must be, by the key it names.
std::string requirement(const std::string& names) {
  if (names.find("PART_STEPS") != std::string::npos) return "from 1 to 100";
  if (names.find("COL_STEPS") != std::string::npos) return "at least 1";
  if (names.find("PLUME_MODEL") != std::string::npos) return "0, 1 or 2";
  if (names.find("COLUMN_BETA") != std::string::npos) return "above 0";
  if (names.find("STD_GRAINSIZE") != std::string::npos) return "other than 0";
  // Tested before the fallback because a plume height refusal names VENT_ELEVATION too.
  // "PLUME_HEIGHT = 1200.00001, must be above VENT_ELEVATION = 1200.00004." has to end up here.
  if (names.find("PLUME_HEIGHT") != std::string::npos) return "above VENT_ELEVATION";
  // What is left are the VENT_ELEVATION rows, and 5000 holds only while the search box keeps its
  // usual lowest height.
  return "below 5000";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in CheckCase's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const CheckCase CHECK_CASES[] = {
    {"SoundConfigurationPasses", [](Configuration&) {}, nullptr},

    {"PartStepsZero", [](Configuration& c) { c.eruption.part_steps = 0; }, "PART_STEPS = 0"},
    {"PartStepsNegative", [](Configuration& c) { c.eruption.part_steps = -1; }, "PART_STEPS = -1"},
    {"PartStepsAboveCapacity", [](Configuration& c) { c.eruption.part_steps = 101; },
     "PART_STEPS = 101"},
    {"PartStepsOnePasses", [](Configuration& c) { c.eruption.part_steps = 1; }, nullptr},
    {"PartStepsHundredPasses", [](Configuration& c) { c.eruption.part_steps = 100; }, nullptr},

    {"ColStepsZero", [](Configuration& c) { c.eruption.col_steps = 0; }, "COL_STEPS = 0"},
    {"ColStepsNegative", [](Configuration& c) { c.eruption.col_steps = -1; }, "COL_STEPS = -1"},
    {"ColStepsOnePasses", [](Configuration& c) { c.eruption.col_steps = 1; }, nullptr},

    {"NoPlumeModelLine",
     [](Configuration& c) {
       // A 0 read with no model selected stands for a file without the line. UniformModelPasses
       // has the same 0 read but model 0 selected, so the number read cannot tell the two apart
       // alone.
       c.plume_model_read = 0;
       c.eruption.plume_model = NO_PLUME_MODEL;
     },
     "no PLUME_MODEL line, PLUME_MODEL must"},
    {"OnlyModelSeven",
     [](Configuration& c) {
       c.plume_model_read = 7;
       c.eruption.plume_model = NO_PLUME_MODEL;
     },
     "PLUME_MODEL = 7"},
    {"TwoThenSevenPasses", [](Configuration& c) { c.plume_model_read = 7; }, nullptr},
    {"UniformModelPasses",
     [](Configuration& c) {
       c.plume_model_read = 0;
       c.eruption.plume_model = 0;
     },
     nullptr},

    {"LogNormalWithoutColumnBeta",
     [](Configuration& c) {
       // COLUMN_BETA is left at the sound configuration's 0, which only this model refuses.
       c.plume_model_read = 1;
       c.eruption.plume_model = 1;
     },
     "COLUMN_BETA = 0"},
    {"LogNormalNegativeColumnBeta",
     [](Configuration& c) {
       c.plume_model_read = 1;
       c.eruption.plume_model = 1;
       c.eruption.column_beta = -0.5;
     },
     "COLUMN_BETA = -0.5"},
    {"LogNormalNanColumnBeta",
     [](Configuration& c) {
       c.plume_model_read = 1;
       c.eruption.plume_model = 1;
       c.eruption.column_beta = nan_value();
     },
     "COLUMN_BETA = nan"},
    {"OneThenSevenStillNeedsColumnBeta",
     [](Configuration& c) {
       // The 7 read last leaves model 1 selected, so the check has to follow the selected model
       // and not the number read.
       c.plume_model_read = 7;
       c.eruption.plume_model = 1;
     },
     "COLUMN_BETA = 0"},
    {"LogNormalWithColumnBetaPasses",
     [](Configuration& c) {
       c.plume_model_read = 1;
       c.eruption.plume_model = 1;
       c.eruption.column_beta = 0.5;
     },
     nullptr},
    {"ColumnBetaNotNeededByOtherModels", [](Configuration& c) { c.eruption.column_beta = 0.0; },
     nullptr},

    {"StdGrainsizeZero", [](Configuration& c) { c.eruption.std_grainsize = 0.0; },
     "STD_GRAINSIZE = 0"},
    {"StdGrainsizeNegativeZero", [](Configuration& c) { c.eruption.std_grainsize = -0.0; },
     "STD_GRAINSIZE = -0"},
    {"StdGrainsizeNan", [](Configuration& c) { c.eruption.std_grainsize = nan_value(); },
     "STD_GRAINSIZE = nan"},
    {"StdGrainsizeNegativePasses", [](Configuration& c) { c.eruption.std_grainsize = -1.6; },
     nullptr},

    {"PlumeHeightAtVent", [](Configuration& c) { c.eruption.plume_height = 750.0; },
     "PLUME_HEIGHT = 750"},
    {"PlumeHeightBelowVent", [](Configuration& c) { c.eruption.plume_height = 500.0; },
     "PLUME_HEIGHT = 500"},
    {"PlumeHeightNan", [](Configuration& c) { c.eruption.plume_height = nan_value(); },
     "PLUME_HEIGHT = nan"},
    {"VentElevationNan", [](Configuration& c) { c.eruption.vent_elevation = nan_value(); },
     "PLUME_HEIGHT = 7500"},

    {"VentAtLowestSearchedHeight", [](Configuration& c) { c.eruption.vent_elevation = 5000.0; },
     "VENT_ELEVATION = 5000"},
    {"VentAboveLowestSearchedHeight", [](Configuration& c) { c.eruption.vent_elevation = 6000.0; },
     "VENT_ELEVATION = 6000"},
    // A value just off a bound is named as read, not rounded onto the bound.
    {"VentJustAboveLowestSearchedHeight",
     [](Configuration& c) { c.eruption.vent_elevation = 5000.0001; },
     "VENT_ELEVATION = 5000.0001, must"},
    {"PlumeHeightJustBelowVent",
     [](Configuration& c) {
       // The two heights differ by 0.00003. At six significant digits both would print as 1200 and
       // the line would contradict itself.
       c.eruption.vent_elevation = 1200.00004;
       c.eruption.plume_height = 1200.00001;
     },
     "PLUME_HEIGHT = 1200.00001, must be above VENT_ELEVATION = 1200.00004."},
    {"VentJustBelowPasses", [](Configuration& c) { c.eruption.vent_elevation = 4999.5; }, nullptr},
    {"VentBelowSeaLevelPasses", [](Configuration& c) { c.eruption.vent_elevation = -100.0; },
     nullptr},
    // The lowest searched height is the search box's, whatever it is set to.
    {"VentAboveLoweredLowestSearchedHeight",
     [](Configuration& c) {
       // A vent at 4000 would pass against the usual 5000 and fails only against 3000. The plume
       // height stays at 7500, above the vent, so its earlier check does not answer first.
       c.search.box.min_plume_height = 3000.0;
       c.eruption.vent_elevation = 4000.0;
     },
     "VENT_ELEVATION = 4000", "below 3000, the lowest plume height searched"},
    {"VentBelowRaisedLowestSearchedHeightPasses",
     [](Configuration& c) {
       // The opposite case: 6000 is refused at the usual 5000 but passes below 8000, and it still
       // lies under the 7500 plume height.
       c.search.box.min_plume_height = 8000.0;
       c.eruption.vent_elevation = 6000.0;
     },
     nullptr},

    // The first check that fails is the one reported.
    {"PartStepsBeforeColSteps",
     [](Configuration& c) {
       c.eruption.part_steps = 0;
       c.eruption.col_steps = 0;
     },
     "PART_STEPS = 0"},
    {"ColStepsBeforeModel",
     [](Configuration& c) {
       c.eruption.col_steps = 0;
       c.eruption.plume_model = NO_PLUME_MODEL;
     },
     "COL_STEPS = 0"},
    {"ModelBeforeStdGrainsize",
     [](Configuration& c) {
       // plume_model_read keeps the sound configuration's 2, so the line names 2 although no model
       // is selected.
       c.eruption.plume_model = NO_PLUME_MODEL;
       c.eruption.std_grainsize = 0.0;
     },
     "PLUME_MODEL = 2"},
    {"ColumnBetaBeforeStdGrainsize",
     [](Configuration& c) {
       c.eruption.plume_model = 1;
       c.eruption.std_grainsize = 0.0;
     },
     "COLUMN_BETA = 0"},
    {"StdGrainsizeBeforePlumeHeight",
     [](Configuration& c) {
       c.eruption.std_grainsize = 0.0;
       c.eruption.plume_height = 0.0;
     },
     "STD_GRAINSIZE = 0"},
    {"PlumeHeightBeforeVent",
     [](Configuration& c) {
       // Both rules are broken: 6000 is not below 5000, and the plume height of 5500 is not above
       // 6000.
       c.eruption.vent_elevation = 6000.0;
       c.eruption.plume_height = 5500.0;
     },
     "PLUME_HEIGHT = 5500"},
};

class ConfigurationCheck : public ::testing::TestWithParam<CheckCase> {};

// Each case changes a fresh sound configuration, so no row can affect another. The check writes
// its refusal to stderr, which is captured and compared by parts: key and value first, then the
// requirement.
TEST_P(ConfigurationCheck, RefusesWithOneLineOrPasses) {
  const CheckCase& c = GetParam();
  Configuration config = sound_configuration();
  c.change(config);
  // Capture starts after the change and is ended by GetCapturedStderr just after the check, so err
  // holds only what the check wrote. GoogleTest allows one capture at a time.
  testing::internal::CaptureStderr();
  Status status = check_configuration(config, ConfigScope{}, config_rules());
  std::string err = testing::internal::GetCapturedStderr();
  if (c.names == nullptr) {
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_EQ(err, "");
    // Leaving here keeps a null names from reaching find() and requirement(), which both need a
    // real string.
    return;
  }
  EXPECT_EQ(status, STATUS_FAILED);
  // This has to stop the test. On empty text size() - 1 wraps round to npos, which is also what
  // find() returns, so the next comparison would pass.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line, ending in a newline
  EXPECT_NE(err.find(c.names), std::string::npos) << err;
  EXPECT_NE(err.find(c.must != nullptr ? c.must : requirement(c.names)), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Configurations, ConfigurationCheck, ::testing::ValuesIn(CHECK_CASES),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
