// The inputs of a search read from text by the program's own readers, for tests that call the
// search and the evaluation directly: the records a run's start-up would hold.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/records.hpp"
#include "core/text_sink.hpp"
#include "core/wind_layout.hpp"
#include "driver/config_rules.hpp"
#include "input/config.hpp"
#include "input/points.hpp"
#include "input/wind.hpp"
#include "model/plume.hpp"
#include "scenario.hpp"
#include "support.hpp"

struct SearchInputs {
  Configuration config;
  PointSet points;
  WindProfile wind;
  WindLines lines;
  FILE* log = tmpfile();  // the readers' log lines

  SearchInputs() = default;
  SearchInputs(const SearchInputs&) = delete;
  ~SearchInputs() {
    if (log != nullptr) fclose(log);
  }

  // Reads the three texts as start-up does, the wind's data lines too; the echoes are dropped.
  // Fails the test when a reader or the configuration check fails.
  void read(const std::string& config_text, const std::string& points_text,
            const std::string& wind_text) {
    TempDir dir;
    write_file(dir.file("config.txt"), config_text);
    write_file(dir.file("points.txt"), points_text);
    write_file(dir.file("wind.txt"), wind_text);
    testing::internal::CaptureStderr();
    Status s = read_config(dir.file("config.txt").c_str(), PLUME_MODELS, log, config);
    if (s == STATUS_OK) s = check_configuration(config, ConfigScope{}, config_rules());
    FILE* p = fopen(dir.file("points.txt").c_str(), "r");
    if (s == STATUS_OK) s = read_points(p, "points.txt", config.eruption.part_steps, log, points);
    fclose(p);
    FILE* w = fopen(dir.file("wind.txt").c_str(), "r");
    if (s == STATUS_OK) s = read_wind(w, config.eruption, log, wind);
    if (s == STATUS_OK) s = read_wind_lines(w, lines);
    fclose(w);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(s, STATUS_OK) << err;
  }
};
