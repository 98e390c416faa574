// A reanalysis's profile taken as the run's wind without its text form: the lines, the levels
// laid out from them and the log are bit for bit what the profile printed as a text wind file
// and read back gives, for every step and times between them of each committed layout, and for
// the values that "%.17g" prints in a form of their own (NaN with a payload and a sign, -0,
// infinities, subnormals, the extremes).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/reanalysis.hpp"
#include "input/wind.hpp"
#include "input/wind_choice.hpp"
#include "reanalysis_fixtures.hpp"

namespace {

// What reading the profile's text form back gives: its lines, and the levels of `er` with the
// log that reading them writes.
struct ReadBack {
  WindLines lines;
  WindProfile levels;
  std::string log;
};

ReadBack through_text(const ReanalysisWind& w, const ReanalysisProfile& p, const Eruption& er) {
  std::string text = format_profile_text(w, p);
  FILE* in = fmemopen(text.data(), text.size(), "r");
  FILE* log = tmpfile();
  ReadBack r;
  EXPECT_EQ(read_wind(in, er, log, r.levels), STATUS_OK);
  EXPECT_EQ(read_wind_lines(in, r.lines), STATUS_OK);
  fclose(in);
  r.log = stream_text(log);
  fclose(log);
  return r;
}

ReadBack held(const ReanalysisProfile& p, const Eruption& er) {
  WindChoice choice;
  choice.source.reanalysis = true;
  EXPECT_EQ(profile_wind_lines(p, choice.lines), STATUS_OK);
  FILE* log = tmpfile();
  ReadBack r;
  EXPECT_EQ(read_chosen_wind(nullptr, choice, er, log, WIND_BLOWS_TOWARDS, r.levels), STATUS_OK);
  EXPECT_EQ(chosen_wind_lines(nullptr, choice, WIND_BLOWS_TOWARDS, r.lines), STATUS_OK);
  r.log = stream_text(log);
  fclose(log);
  return r;
}

void expect_same_bits(const ReadBack& text, const ReadBack& direct) {
  ASSERT_EQ(direct.lines.count, text.lines.count);
  EXPECT_EQ(memcmp(direct.lines.lines, text.lines.lines, sizeof(WindLine) * (size_t)text.lines.count), 0);
  ASSERT_EQ(direct.levels.count, text.levels.count);
  EXPECT_EQ(memcmp(direct.levels.levels, text.levels.levels, sizeof(WindLevel) * (size_t)text.levels.count), 0);
  EXPECT_EQ(direct.log, text.log);
}

// A column from below the lowest level of the fixtures to above their highest.
Eruption column(double vent, double top) {
  Eruption er;
  er.vent_elevation = vent;
  er.plume_height = top;
  er.col_steps = 40;
  return er;
}

TEST(WindChoice, ProfileLinesAreTheTextReadBackAtEveryStepAndBetween) {
  const struct {
    const char* fixture;
    bool nc4;
    LonLat vent;
  } layouts[] = {{"era5_old", false, {14.426, 40.821}},
                 {"era5_2024", true, {14.426, 40.821}},
                 {"ncep", false, {-59.5, -15.3}}};
  for (const auto& f : layouts) {
    SCOPED_TRACE(f.fixture);
    TempDir dir;
    ASSERT_TRUE(make_netcdf(dir, fixture_cdl(f.fixture), "wind.nc", f.nc4));
    ReanalysisWind w;
    ASSERT_EQ(read_reanalysis(dir.file("wind.nc").c_str(), f.vent, w), STATUS_OK);
    std::vector<ReanalysisProfile> profiles;
    for (int32_t s = 0; s < reanalysis_step_count(w); s++) {
      profiles.emplace_back();
      ASSERT_EQ(reanalysis_profile_at_step(w, s, profiles.back()), STATUS_OK);
      if (s + 1 < reanalysis_step_count(w)) {
        profiles.emplace_back();
        double t = w.step_seconds[s] + (w.step_seconds[s + 1] - w.step_seconds[s]) / 3.0;
        ASSERT_EQ(reanalysis_profile_at_time(w, t, profiles.back()), STATUS_OK);
      }
    }
    // The vent below, between and above the levels; the top below and above the highest.
    for (const Eruption& er : {column(0, 20000), column(4000, 12000), column(17000, 18000)}) {
      for (const ReanalysisProfile& p : profiles) {
        SCOPED_TRACE(p.seconds);
        expect_same_bits(through_text(w, p, er), held(p, er));
      }
    }
  }
}

TEST(WindChoice, ValuesOfAFormOfTheirOwnReadBackAsTheirText) {
  auto with_bits = [](uint64_t bits) {
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
  };
  const double inf = std::numeric_limits<double>::infinity();
  ReanalysisWind w;
  w.path = "wind.nc";
  w.step_seconds = {0.0};
  ReanalysisProfile p;
  p.lines = {
      {with_bits(0x7ff0000000000123ull), -0.0, with_bits(0xfff8000000000456ull)},  // NaN payloads
      {std::numeric_limits<double>::denorm_min(), 5e-324 * 3, -inf},
      {100.0, std::numeric_limits<double>::min(), 0.1},
      {1000.0 / 3.0, std::numeric_limits<double>::epsilon(), 359.99999999999994},
      {std::numeric_limits<double>::max(), inf, -std::numeric_limits<double>::max()},
  };
  const Eruption er = column(50, 500);
  const ReadBack text = through_text(w, p, er), direct = held(p, er);
  expect_same_bits(text, direct);
  // A NaN comes back without its payload, with its sign.
  EXPECT_TRUE(std::isnan(direct.lines.lines[0].height));
  EXPECT_TRUE(std::signbit(direct.lines.lines[0].direction));
  EXPECT_NE(memcmp(&direct.lines.lines[0].height, &p.lines[0].height, sizeof(double)), 0);
}

}  // namespace
