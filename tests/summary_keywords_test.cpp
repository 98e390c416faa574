// The members both summary.json files write of the configuration, in their order: what scripts
// reading a summary see, from the keyword table's places.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/summary_keywords.hpp"
#include "scenario.hpp"

namespace {

using nlohmann::ordered_json;

// Joins the keys of one section with single spaces. ordered_json keeps insertion order, where
// plain json would sort the keys, so comparing the string checks both which members are written
// and their order. A section that writes nothing gives "".
std::string members(const Configuration& c, SummaryOf summary, SummarySection section,
                    bool grain_sizes = false) {
  ordered_json j = ordered_json::object();
  put_keywords(j, c, summary, section, grain_sizes);
  std::string names;
  for (const auto& item : j.items()) names += (names.empty() ? "" : " ") + item.key();
  return names;
}

TEST(SummaryKeywords, MembersInTheirOrder) {
  Configuration c = sound_configuration();
  EXPECT_EQ(members(c, SummaryOf::INVERSION, SummarySection::CONFIGURATION),
            "PLUME_MODEL PLUME_RATIO COLUMN_BETA ALPHA BETA PLUME_HEIGHT ERUPTION_MASS "
            "MAX_GRAINSIZE MIN_GRAINSIZE PART_STEPS MEDIAN_GRAINSIZE STD_GRAINSIZE PUMICE_DENSITY "
            "LITHIC_DENSITY COL_STEPS DIFFUSION_COEFFICIENT FALL_TIME_THRESHOLD EDDY_CONST "
            "VENT_EASTING VENT_NORTHING VENT_ELEVATION");
  // `grain_sizes` is false here, so class_weight is missing from the list; the next test passes
  // true and finds it last.
  EXPECT_EQ(members(c, SummaryOf::INVERSION, SummarySection::SEARCH),
            "min_eruption_mass max_eruption_mass min_alpha max_alpha min_median_grainsize "
            "max_median_grainsize min_plume_height max_plume_height searches initial_temperature "
            "minimum_temperature cooling_factor max_iterations misfit load_floor "
            "wind_follows_plume random_start log_mass");
  EXPECT_EQ(members(c, SummaryOf::INVERSION, SummarySection::AGGREGATION),
            "AGGREGATE_FRACTION AGGREGATE_FROM_PHI AGGREGATE_PHI AGGREGATE_DENSITY");
  EXPECT_EQ(members(c, SummaryOf::HAZARD, SummarySection::SAMPLING),
            "min_eruption_mass max_eruption_mass log_mass min_alpha max_alpha "
            "min_median_grainsize max_median_grainsize min_plume_height max_plume_height");
  // The order belongs to each summary, not to the keyword: BETA comes straight after PLUME_MODEL
  // here, but after ALPHA in the inversion's configuration.
  EXPECT_EQ(members(c, SummaryOf::HAZARD, SummarySection::MODEL),
            "PLUME_MODEL BETA PLUME_RATIO COLUMN_BETA PART_STEPS COL_STEPS MAX_GRAINSIZE "
            "MIN_GRAINSIZE STD_GRAINSIZE VENT_EASTING VENT_NORTHING VENT_ELEVATION");
  EXPECT_EQ(members(c, SummaryOf::HAZARD, SummarySection::AGGREGATION),
            "AGGREGATE_FRACTION AGGREGATE_FROM_PHI AGGREGATE_PHI AGGREGATE_DENSITY");
  EXPECT_EQ(members(c, SummaryOf::HAZARD, SummarySection::WIND), "");
}

// What is written only when on, given or fitted, and the values as their kinds give them.
TEST(SummaryKeywords, ShownWhenOnGivenOrFitted) {
  Configuration c = sound_configuration();
  c.wind_from = true;
  c.search.log_mass = true;
  snprintf(c.wind_end.text.text, sizeof c.wind_end.text.text, "2024-05-01T18:00Z");
  // The length is kept beside the characters and must match them: 10 for the date, 1 for the T, 5
  // for the time and 1 for the Z make 17.
  c.wind_end.text.length = 17;
  ordered_json configuration = ordered_json::object(), search = ordered_json::object(),
               wind = ordered_json::object();
  put_keywords(configuration, c, SummaryOf::INVERSION, SummarySection::CONFIGURATION);
  put_keywords(search, c, SummaryOf::INVERSION, SummarySection::SEARCH, true);
  put_keywords(wind, c, SummaryOf::HAZARD, SummarySection::WIND);
  // Asked with contains, because operator[] on a non-const object would add the missing key as
  // null.
  EXPECT_FALSE(configuration.contains("LONLAT"));
  // Compared as JSON text because a numeric comparison would take 7500 and 7500.0 as equal. The
  // text also shows that a flag that is on is written as 1, not true.
  EXPECT_EQ(configuration["WIND_FROM"].dump(), "1");
  EXPECT_EQ(configuration["PART_STEPS"].dump(), "9");
  EXPECT_EQ(configuration["PLUME_HEIGHT"].dump(), "7500.0");
  EXPECT_EQ(search["log_mass"].dump(), "1");
  EXPECT_EQ(search["misfit"].dump(), "0");
  EXPECT_EQ(search.items().begin().key(), "min_eruption_mass");
  EXPECT_EQ((--search.end()).key(), "class_weight");
  EXPECT_EQ(wind.dump(), "{\"WIND_END\":\"2024-05-01T18:00Z\"}");
}

}  // namespace
