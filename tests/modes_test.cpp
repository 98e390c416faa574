// The table of modes: what the options' refusals are derived from holds for every row (each
// option taken by some mode, each selector by its own mode, the last mode asked for by no
// option), the selectors win in the table's order, and each mode starts up under the rules
// that its options give it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/modes.hpp"

namespace {

TEST(Modes, EveryOptionHasAModeAndEverySelectorItsOwn) {
  ASSERT_GT(MODE_COUNT, 0);
  EXPECT_EQ(MODES[MODE_COUNT - 1].selector, OPT_NONE) << "the last mode is the one of no option";
  for (int id = OPT_NONE + 1; id < OPTION_END; id++) {
    bool taken = false;
    for (int m = 0; m < MODE_COUNT; m++) taken = taken || (MODES[m].takes & option_bit((OptionId)id));
    EXPECT_TRUE(taken) << "option " << id << " is taken by no mode";
  }
  for (int m = 0; m < MODE_COUNT; m++) {
    const Mode& mode = MODES[m];
    SCOPED_TRACE(mode.name);
    if (mode.selector != OPT_NONE) {
      EXPECT_TRUE(mode.takes & option_bit(mode.selector));
    }
    EXPECT_TRUE(mode.takes & option_bit(OPT_HELP));
    EXPECT_TRUE(mode.takes & option_bit(OPT_VERSION));
    // A mode whose refusals stand from its selector has one.
    if (mode.refused_from_selector) {
      EXPECT_NE(mode.selector, OPT_NONE);
    }
  }
}

TEST(Modes, SelectorsWinInTheTablesOrder) {
  const struct {
    std::vector<OptionId> read;
    const char* mode;
  } cases[] = {
      {{}, "inversion"},
      {{OPT_GRAIN_SIZES}, "inversion"},
      {{OPT_REPORT}, "report"},
      {{OPT_REPORT, OPT_FORWARD}, "forward"},
      {{OPT_FORWARD, OPT_WIND_PROFILE}, "wind profile"},
      {{OPT_WIND_PROFILE, OPT_HAZARD, OPT_REPORT, OPT_FORWARD}, "hazard"},
      {{OPT_POSTERIOR, OPT_REPORT, OPT_FORWARD, OPT_GRAIN_SIZES}, "posterior"},
      {{OPT_POSTERIOR, OPT_WIND_PROFILE}, "wind profile"},
  };
  for (const auto& c : cases) {
    bool read[OPTION_END] = {};
    for (OptionId id : c.read) read[id] = true;
    EXPECT_STREQ(mode_asked(read).name, c.mode);
  }
}

// The rules each mode starts up under, as the program has always applied them.
TEST(Modes, StartUpRulesOfEachModeUnderItsOptions) {
  auto mode = [](OptionId selector) -> const Mode& {
    bool asked[OPTION_END] = {};
    if (selector != OPT_NONE) asked[selector] = true;
    return mode_asked(asked);
  };
  Options plain;
  StartUpRules inversion = start_up_rules(mode(OPT_NONE), plain);
  EXPECT_TRUE(inversion.search_checks);
  EXPECT_TRUE(inversion.points_required);
  EXPECT_FALSE(inversion.hazard_checks);
  EXPECT_FALSE(inversion.every_wind_line);
  EXPECT_TRUE(inversion.wind_time_required);
  EXPECT_EQ(inversion.grain_sizes, nullptr);

  Options sieved;
  sieved.grain_sizes = "g.txt";
  EXPECT_STREQ(start_up_rules(mode(OPT_REPORT), sieved).grain_sizes, "g.txt");
  EXPECT_TRUE(start_up_rules(mode(OPT_REPORT), sieved).search_checks);
  // The posterior's searches start up as the inversion's.
  StartUpRules posterior = start_up_rules(mode(OPT_POSTERIOR), sieved);
  EXPECT_TRUE(posterior.search_checks);
  EXPECT_FALSE(posterior.hazard_checks);
  EXPECT_TRUE(posterior.points_required);
  EXPECT_STREQ(posterior.grain_sizes, "g.txt");
  EXPECT_TRUE(mode(OPT_POSTERIOR).seeded);

  Options mapped;
  mapped.grid = true;
  mapped.grain_sizes = "g.txt";
  StartUpRules forward = start_up_rules(mode(OPT_FORWARD), mapped);
  EXPECT_FALSE(forward.search_checks);
  EXPECT_FALSE(forward.hazard_checks);
  EXPECT_FALSE(forward.points_required);  // the grid stands in for points
  EXPECT_TRUE(forward.wind_time_required);
  EXPECT_STREQ(forward.grain_sizes, "g.txt");
  EXPECT_TRUE(start_up_rules(mode(OPT_FORWARD), plain).points_required);

  StartUpRules drawn = start_up_rules(mode(OPT_HAZARD), plain);
  EXPECT_FALSE(drawn.search_checks);
  EXPECT_TRUE(drawn.hazard_checks);
  EXPECT_TRUE(drawn.hazard_runs_drawn);
  EXPECT_TRUE(drawn.every_wind_line);
  EXPECT_FALSE(drawn.wind_time_required);
  EXPECT_TRUE(drawn.points_required);
  Options from_samples;
  from_samples.samples = "s.csv";
  from_samples.grid = true;
  StartUpRules read_runs = start_up_rules(mode(OPT_HAZARD), from_samples);
  EXPECT_FALSE(read_runs.hazard_runs_drawn);
  EXPECT_FALSE(read_runs.points_required);

  // The wind profile reads its configuration and wind itself, and neither it nor the forward
  // mode reads VULMAR_SEED.
  EXPECT_EQ(mode(OPT_WIND_PROFILE).start_up, nullptr);
  EXPECT_FALSE(mode(OPT_WIND_PROFILE).seeded);
  EXPECT_FALSE(mode(OPT_FORWARD).seeded);
  EXPECT_TRUE(mode(OPT_HAZARD).seeded);
  EXPECT_TRUE(mode(OPT_NONE).seeded);
}

}  // namespace
