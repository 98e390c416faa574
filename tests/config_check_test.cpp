// The configuration check: which configurations are refused before any input file is opened,
// and that each refusal is one line naming the key and the value read.
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "driver/state.hpp"
#include "input/readers.hpp"
#include "model/plume.hpp"

namespace {

double nan_value() { return strtod("nan", nullptr); }

// A configuration that can run: the beta model, a vent below every searched plume height.
void set_sound_configuration() {
  e = Eruption{};
  e.plume_model = 2;
  e.pdf = plume_pdf2;
  e.alpha = 3.0;
  e.beta = 2.0;
  e.std_grainsize = 1.6;
  e.vent_elevation = 750.0;
  e.plume_height = 7500.0;
  PART_STEPS = 9;
  COL_STEPS = 16;
}

struct CheckCase {
  const char* name;
  std::function<void()> change;  // applied to the sound configuration
  const char* names;             // the key and value the refusal line names, or null: it passes
};

// What the refusal line says the value must be, by the key it names.
std::string requirement(const std::string& names) {
  if (names.find("PART_STEPS") != std::string::npos) return "from 1 to 100";
  if (names.find("COL_STEPS") != std::string::npos) return "at least 1";
  if (names.find("PLUME_MODEL") != std::string::npos) return "0, 1 or 2";
  if (names.find("COLUMN_BETA") != std::string::npos) return "above 0";
  if (names.find("STD_GRAINSIZE") != std::string::npos) return "other than 0";
  if (names.find("PLUME_HEIGHT") != std::string::npos) return "above VENT_ELEVATION";
  return "below 5000";
}

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const CheckCase CHECK_CASES[] = {
    {"SoundConfigurationPasses", [] {}, nullptr},

    {"PartStepsZero", [] { PART_STEPS = 0; }, "PART_STEPS = 0"},
    {"PartStepsNegative", [] { PART_STEPS = -1; }, "PART_STEPS = -1"},
    {"PartStepsAboveCapacity", [] { PART_STEPS = 101; }, "PART_STEPS = 101"},
    {"PartStepsOnePasses", [] { PART_STEPS = 1; }, nullptr},
    {"PartStepsHundredPasses", [] { PART_STEPS = 100; }, nullptr},

    {"ColStepsZero", [] { COL_STEPS = 0; }, "COL_STEPS = 0"},
    {"ColStepsNegative", [] { COL_STEPS = -1; }, "COL_STEPS = -1"},
    {"ColStepsOnePasses", [] { COL_STEPS = 1; }, nullptr},

    {"NoPlumeModelLine",
     [] {
       e.plume_model = 0;
       e.pdf = nullptr;
     },
     "no PLUME_MODEL line, PLUME_MODEL must"},
    {"OnlyModelSeven",
     [] {
       e.plume_model = 7;
       e.pdf = nullptr;
     },
     "PLUME_MODEL = 7"},
    {"TwoThenSevenPasses", [] { e.plume_model = 7; }, nullptr},
    {"UniformModelPasses",
     [] {
       e.plume_model = 0;
       e.pdf = plume_pdf0;
     },
     nullptr},

    {"LogNormalWithoutColumnBeta",
     [] {
       e.plume_model = 1;
       e.pdf = plume_pdf1;
     },
     "COLUMN_BETA = 0"},
    {"LogNormalNegativeColumnBeta",
     [] {
       e.plume_model = 1;
       e.pdf = plume_pdf1;
       e.column_beta = -0.5;
     },
     "COLUMN_BETA = -0.5"},
    {"LogNormalNanColumnBeta",
     [] {
       e.plume_model = 1;
       e.pdf = plume_pdf1;
       e.column_beta = nan_value();
     },
     "COLUMN_BETA = nan"},
    {"OneThenSevenStillNeedsColumnBeta",
     [] {
       e.plume_model = 7;
       e.pdf = plume_pdf1;
     },
     "COLUMN_BETA = 0"},
    {"LogNormalWithColumnBetaPasses",
     [] {
       e.plume_model = 1;
       e.pdf = plume_pdf1;
       e.column_beta = 0.5;
     },
     nullptr},
    {"ColumnBetaNotNeededByOtherModels", [] { e.column_beta = 0.0; }, nullptr},

    {"StdGrainsizeZero", [] { e.std_grainsize = 0.0; }, "STD_GRAINSIZE = 0"},
    {"StdGrainsizeNegativeZero", [] { e.std_grainsize = -0.0; }, "STD_GRAINSIZE = -0"},
    {"StdGrainsizeNan", [] { e.std_grainsize = nan_value(); }, "STD_GRAINSIZE = nan"},
    {"StdGrainsizeNegativePasses", [] { e.std_grainsize = -1.6; }, nullptr},

    {"PlumeHeightAtVent", [] { e.plume_height = 750.0; }, "PLUME_HEIGHT = 750"},
    {"PlumeHeightBelowVent", [] { e.plume_height = 500.0; }, "PLUME_HEIGHT = 500"},
    {"PlumeHeightNan", [] { e.plume_height = nan_value(); }, "PLUME_HEIGHT = nan"},
    {"VentElevationNan", [] { e.vent_elevation = nan_value(); }, "PLUME_HEIGHT = 7500"},

    {"VentAtLowestSearchedHeight", [] { e.vent_elevation = 5000.0; }, "VENT_ELEVATION = 5000"},
    {"VentAboveLowestSearchedHeight", [] { e.vent_elevation = 6000.0; }, "VENT_ELEVATION = 6000"},
    // A value just off a bound is named as read, not rounded onto the bound.
    {"VentJustAboveLowestSearchedHeight", [] { e.vent_elevation = 5000.0001; },
     "VENT_ELEVATION = 5000.0001, must"},
    {"PlumeHeightJustBelowVent",
     [] {
       e.vent_elevation = 1200.00004;
       e.plume_height = 1200.00001;
     },
     "PLUME_HEIGHT = 1200.00001, must be above VENT_ELEVATION = 1200.00004."},
    {"VentJustBelowPasses", [] { e.vent_elevation = 4999.5; }, nullptr},
    {"VentBelowSeaLevelPasses", [] { e.vent_elevation = -100.0; }, nullptr},

    // The first check that fails is the one reported.
    {"PartStepsBeforeColSteps",
     [] {
       PART_STEPS = 0;
       COL_STEPS = 0;
     },
     "PART_STEPS = 0"},
    {"ColStepsBeforeModel",
     [] {
       COL_STEPS = 0;
       e.pdf = nullptr;
     },
     "COL_STEPS = 0"},
    {"ModelBeforeStdGrainsize",
     [] {
       e.pdf = nullptr;
       e.std_grainsize = 0.0;
     },
     "PLUME_MODEL = 2"},
    {"ColumnBetaBeforeStdGrainsize",
     [] {
       e.pdf = plume_pdf1;
       e.std_grainsize = 0.0;
     },
     "COLUMN_BETA = 0"},
    {"StdGrainsizeBeforePlumeHeight",
     [] {
       e.std_grainsize = 0.0;
       e.plume_height = 0.0;
     },
     "STD_GRAINSIZE = 0"},
    {"PlumeHeightBeforeVent",
     [] {
       e.vent_elevation = 6000.0;
       e.plume_height = 5500.0;
     },
     "PLUME_HEIGHT = 5500"},
};

class ConfigurationCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ConfigurationCheck, RefusesWithOneLineOrPasses) {
  const CheckCase& c = GetParam();
  set_sound_configuration();
  c.change();
  testing::internal::CaptureStderr();
  int ret = check_configuration();
  std::string err = testing::internal::GetCapturedStderr();
  if (c.names == nullptr) {
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(err, "");
    return;
  }
  EXPECT_EQ(ret, 1);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line, ending in a newline
  EXPECT_NE(err.find(c.names), std::string::npos) << err;
  EXPECT_NE(err.find(requirement(c.names)), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Configurations, ConfigurationCheck, ::testing::ValuesIn(CHECK_CASES),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
