// The set-up's table filled row by row over lent threads: every byte of every cell, the
// constants and the beta model's reports as the caller alone fills them, at every count of
// threads, for every plume model, with aggregation, at the edges of the table's shape and when
// the density reports NaNs.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/setup.hpp"
#include "parallel/search_team.hpp"
#include "scenario.hpp"

namespace {

// A search's team with `threads` threads in all, helpers joined from the start; it notes how
// the set-up used it.
class Team final : public LentThreads {
 public:
  explicit Team(int threads) {
    team_.open();
    for (int t = 1; t < threads; t++) {
      uint32_t seen = 0;
      int thread = team_.join(&seen);
      helpers_.emplace_back([this, thread, seen] { team_.help(thread, seen); });
    }
  }
  ~Team() {
    team_.close();
    for (auto& h : helpers_) h.join();
  }
  int available() override { return team_.available(); }
  void run(int32_t count, int threads, void (*body)(void*, int32_t, int),
           void* context) override {
    loops++;
    loop_threads = threads;
    team_.run(count, threads, body, context);
  }
  int loops = 0;
  int loop_threads = 0;

 private:
  SearchTeam team_;
  std::vector<std::thread> helpers_;
};

// Everything a set-up computes, table and constants, as bytes.
std::vector<unsigned char> bytes_of(const ModelSetup& s) {
  std::vector<unsigned char> b;
  auto add = [&](const void* p, size_t n) {
    const unsigned char* c = (const unsigned char*)p;
    b.insert(b.end(), c, c + n);
  };
  for (int32_t i = 0; i < s.rows; i++)
    add(s.row(i), sizeof(TableCell) * (size_t)s.col_steps);
  add(&s.rows, sizeof s.rows);
  add(&s.aggregate_row, sizeof s.aggregate_row);
  add(&s.aggregate_weight, sizeof s.aggregate_weight);
  add(&s.class_weight_sum, sizeof s.class_weight_sum);
  add(s.aggregate_share, sizeof s.aggregate_share);
  add(&s.plume.uniform_prob, sizeof s.plume.uniform_prob);
  return b;
}

struct Case {
  const char* name;
  int32_t model;
  int32_t classes;
  int32_t steps;
  double alpha, beta;
  double fraction;  // aggregation, 0 for none
  bool reports;     // the beta model reports NaNs
};

// typical_eruption is the beta model; ALPHA -2000 with BETA 2000 gives NaN in some cells only
// (inf x 0), a NaN BETA in every call.
const Case CASES[] = {
    {"uniform", 0, 30, 100, 3.0, 2.0, 0.0, false},
    {"log_normal", 1, 30, 100, 3.0, 2.0, 0.0, false},
    {"beta", 2, 30, 100, 3.0, 2.0, 0.0, false},
    {"beta_some_cells_report", 2, 30, 100, -2000.0, 2000.0, 0.0, true},
    {"beta_every_call_reports", 2, 6, 10, 3.0, std::numeric_limits<double>::quiet_NaN(), 0.0,
     true},
    {"aggregation", 2, 30, 100, 3.0, 2.0, 0.4, false},
    {"aggregation_uniform", 0, 12, 20, 3.0, 2.0, 0.4, false},
    {"one_class", 2, 1, 100, 3.0, 2.0, 0.0, false},
    {"one_class_and_the_aggregates", 2, 1, 100, 3.0, 2.0, 0.4, false},
    {"hundred_classes", 2, 100, 100, 3.0, 2.0, 0.0, false},
    {"hundred_classes_and_the_aggregates", 1, 100, 10, 3.0, 2.0, 0.4, false},
    {"one_step", 2, 30, 1, 3.0, 2.0, 0.0, false},
    {"one_step_uniform", 0, 30, 1, 3.0, 2.0, 0.0, false},
};

Eruption eruption_of(const Case& c) {
  Eruption er = typical_eruption();
  er.plume_model = c.model;
  er.part_steps = c.classes;
  er.col_steps = c.steps;
  er.alpha = c.alpha;
  er.beta = c.beta;
  er.aggregation.fraction = c.fraction;
  er.aggregation.from_phi = 1.0;
  er.aggregation.phi = 0.5;
  er.aggregation.density = 800.0;
  return er;
}

// A wind that changes with height, so that each row's drift sums differ from step to step.
std::vector<WindLevel> wind_for(int32_t steps) {
  std::vector<WindLevel> wind;
  for (int32_t j = 0; j <= steps; j++)
    wind.push_back(WindLevel{1000.0 + 50.0 * j, 3.0 + 0.25 * j, 0.1 + 0.03 * j});
  return wind;
}

TEST(SetupRows, LentThreadsFillTheTableAsTheCallerAlone) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const Eruption er = eruption_of(c);
    const std::vector<WindLevel> wind = wind_for(c.steps);
    ModelSetup serial;
    KeptText serial_reports;
    ASSERT_EQ(build_setup(serial, er, wind.data(), serial_reports), STATUS_OK);
    ASSERT_EQ(c.reports, !serial_reports.text_.empty());
    ASSERT_EQ(serial.aggregate_row >= 0, c.fraction > 0.0);
    const std::vector<unsigned char> want = bytes_of(serial);

    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      Team team(threads);
      ModelSetup lent;
      KeptText lent_reports;
      ASSERT_EQ(build_setup(lent, er, wind.data(), lent_reports, SetupThreads{&team, 0}),
                STATUS_OK);
      EXPECT_TRUE(bytes_of(lent) == want);
      EXPECT_EQ(lent_reports.text_, serial_reports.text_);
      EXPECT_EQ(lent_reports.flushes, serial_reports.flushes);
      // The rows went over the team whenever there were two of them to share.
      bool shared = threads > 1 && serial.rows >= 2;
      EXPECT_EQ(team.loops, shared ? 1 : 0);
      if (shared) {
        EXPECT_EQ(team.loop_threads, threads);
      }
    }
  }
}

// Below the smallest table worth sharing, and without lent threads, the caller fills it alone.
TEST(SetupRows, SmallTablesStayOnTheCaller) {
  Eruption er = typical_eruption();  // 6 classes of 10 steps
  const std::vector<WindLevel> wind = wind_for(er.col_steps);
  KeptText reports;
  Team team(4);
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports, SetupThreads{&team}), STATUS_OK);
  EXPECT_EQ(team.loops, 0);
  ASSERT_EQ(build_setup(s, er, wind.data(), reports, SetupThreads{&team, 60}), STATUS_OK);
  EXPECT_EQ(team.loops, 1);
  ASSERT_EQ(build_setup(s, er, wind.data(), reports, SetupThreads{&team, 61}), STATUS_OK);
  EXPECT_EQ(team.loops, 1);
  ASSERT_EQ(build_setup(s, er, wind.data(), reports, SetupThreads{nullptr, 0}), STATUS_OK);
  EXPECT_EQ(team.loops, 1);
}

}  // namespace
