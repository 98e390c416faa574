// The wind that follows the candidate's plume: the layout from lines held in memory gives the
// reader's levels bit for bit, and an evaluation under it equals one over the start-up levels at the configured
// height and a run configured at the candidate's height at any other.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/evaluate.hpp"
#include "search_inputs.hpp"
#include "small_run.hpp"

namespace {

// CONFIG with its PLUME_HEIGHT, VENT_ELEVATION or COL_STEPS line replaced.
std::string config_with(const std::string& key, const std::string& value) {
  std::string c = CONFIG;
  size_t at = c.find("\n" + key + " ");
  EXPECT_NE(at, std::string::npos) << key;
  size_t end = c.find('\n', at + 1);
  return c.substr(0, at + 1) + key + " " + value + c.substr(end);
}

struct LayoutCase {
  const char* name;
  std::string vent, plume, steps;  // in the configuration
  std::string wind;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const LayoutCase LAYOUT_CASES[] = {
    {"Bracketing", "750", "7500", "5", WIND},
    // The level at 0 m takes the line before the first at or above it: the virtual sea level.
    {"VentAtSeaLevel", "0", "7500", "5", WIND},
    // 2100 m is level 1 exactly: that line's own values.
    {"LineOnALevel", "750", "7500", "5", "1000 4 230\n2100 6 350\n9000 10 20\n"},
    // Above the last line, the last line's wind; the turn through north the short way.
    {"TopAboveEveryLineAndThroughNorth", "750", "12000", "8",
     "# sounding\n500 2 340\n3000 8 20\n6000 12 350\n"},
    // No line reaches the vent: level 0 keeps no wind, the others the last line's.
    {"VentAboveEveryLine", "3000", "7500", "3", "1000 4 230\n2000 6 240\n"},
    // No data line at all.
    {"OnlyComments", "750", "7500", "4", "# nothing measured\n"},
};

class WindLayoutFromLines : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WindLayoutFromLines, GivesTheReadersLevelsBitForBit) {
  const LayoutCase& c = GetParam();
  SearchInputs in;
  in.read(config_with("COL_STEPS", c.steps) + "VENT_ELEVATION " + c.vent + "\nPLUME_HEIGHT " +
              c.plume + "\n",
          POINTS, c.wind);
  const Eruption& er = in.config.eruption;
  std::vector<WindLevel> levels(er.col_steps + 1, WindLevel{7.0, 7.0, 7.0});  // not zero
  lay_out_wind_lines(in.lines, er.vent_elevation, er.plume_height, er.col_steps, levels.data());
  ASSERT_EQ(in.wind.count, er.col_steps + 1);
  for (int32_t k = 0; k <= er.col_steps; k++)
    EXPECT_EQ(memcmp(&levels[k], &in.wind.levels[k], sizeof(WindLevel)), 0)
        << "level " << k << ": " << levels[k].wind_height << " " << levels[k].wind_speed << " "
        << levels[k].wind_direction << " against " << in.wind.levels[k].wind_speed << " "
        << in.wind.levels[k].wind_direction;
}

INSTANTIATE_TEST_SUITE_P(Rows, WindLayoutFromLines, ::testing::ValuesIn(LAYOUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// What an evaluation leaves: every point's total and per-class values, and the misfit.
struct Outcome {
  std::vector<Point> points;
  double misfit;
};

bool same_bits(const Outcome& a, const Outcome& b, int32_t classes) {
  if (memcmp(&a.misfit, &b.misfit, sizeof(double)) != 0) return false;
  for (size_t i = 0; i < a.points.size(); i++) {
    if (memcmp(&a.points[i].calculated_mass, &b.points[i].calculated_mass, sizeof(double)) != 0)
      return false;
    if (memcmp(a.points[i].class_mass, b.points[i].class_mass, classes * sizeof(double)) != 0)
      return false;
  }
  return true;
}

class WindFollowsPlume : public ::testing::Test {
 protected:
  // Evaluates `er` at the inputs' points over their start-up levels, or with the wind laid out
  // from `follow` when given; the fast or the straightforward computation.
  Outcome evaluate_on(SearchInputs& in, const Eruption& er, const WindLines* follow,
                      bool reference) {
    ModelSetup setup(in.log);
    DepositScratch scratch;
    Evaluator ev{setup, scratch, reports, in.wind.levels};
    ev.reference = reference;
    ev.follow_lines = follow;
    Outcome out;
    EXPECT_EQ(evaluate(ev, er, in.points.points, in.points.count, &out.misfit), STATUS_OK);
    out.points.assign(in.points.points, in.points.points + in.points.count);
    return out;
  }
  KeptText reports;
};

TEST_F(WindFollowsPlume, AtTheConfiguredHeightTheEvaluationIsTodays) {
  SearchInputs in;
  in.read(CONFIG, POINTS, WIND);
  Eruption er = in.config.eruption;
  er.eruption_mass = 4e10;
  er.alpha = 3.7;
  er.median_grainsize = 0.2;
  for (bool reference : {false, true}) {
    Outcome start_up = evaluate_on(in, er, nullptr, reference);
    Outcome follows = evaluate_on(in, er, &in.lines, reference);
    EXPECT_TRUE(same_bits(start_up, follows, er.part_steps)) << reference;
  }
}

// At any other height the evaluation equals one of a run configured at that height, whose
// start-up laid the levels out to it; and the levels laid out to the configured height give
// another deposit there, which the key is there to avoid.
TEST_F(WindFollowsPlume, AtAnotherHeightItEqualsARunConfiguredThere) {
  SearchInputs in;
  in.read(CONFIG, POINTS, WIND);
  const long heights[] = {5000, 6333, 9750, 10000};
  for (long h : heights) {
    SearchInputs there;
    there.read(config_with("PLUME_HEIGHT", std::to_string(h)), POINTS, WIND);
    Eruption er = in.config.eruption;
    er.plume_height = (double)h;
    for (bool reference : {false, true}) {
      Outcome follows = evaluate_on(in, er, &in.lines, reference);
      Outcome configured = evaluate_on(there, er, nullptr, reference);
      Outcome stale = evaluate_on(in, er, nullptr, reference);
      EXPECT_TRUE(same_bits(follows, configured, er.part_steps)) << h << " " << reference;
      EXPECT_FALSE(same_bits(follows, stale, er.part_steps)) << h << " " << reference;
    }
  }
  EXPECT_EQ(reports.text_, "");
}

// A layout for an evaluation writes nothing (the readers' log stays as start-up left it) and
// lays the levels out into the evaluator's own buffer, made once and reused.
TEST_F(WindFollowsPlume, LayoutWritesNothingAndReusesItsLevels) {
  SearchInputs in;
  in.read(CONFIG, POINTS, WIND);
  std::string log_before = stream_text(in.log);
  ModelSetup setup(in.log);
  DepositScratch scratch;
  Evaluator ev{setup, scratch, reports, in.wind.levels};
  ev.follow_lines = &in.lines;
  Eruption er = in.config.eruption;
  double misfit;
  er.plume_height = 6000.0;
  ASSERT_EQ(evaluate(ev, er, in.points.points, in.points.count, &misfit), STATUS_OK);
  const WindLevel* buffer = ev.own_levels.data();
  er.plume_height = 9000.0;
  ASSERT_EQ(evaluate(ev, er, in.points.points, in.points.count, &misfit), STATUS_OK);
  EXPECT_EQ(ev.own_levels.data(), buffer);
  EXPECT_EQ(ev.own_levels.back().wind_height, 9000.0);
  EXPECT_EQ(stream_text(in.log), log_before);
  EXPECT_EQ(reports.text_, "");
  // The start-up levels are not touched.
  EXPECT_EQ(in.wind.levels[5].wind_height, 7500.0);
}

}  // namespace
