// Model set-up: the grid, the plume model's calls, the class values, the masses, the reuse of
// a set-up record and the failure to make its table.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alloc.hpp"
#include "model/grain.hpp"
#include "model/plume.hpp"
#include "model/setup.hpp"
#include "scenario.hpp"
#include "support.hpp"

#if defined(__SANITIZE_ADDRESS__)
// A block of SIZE_MAX bytes is refused as an allocation that returns null, as the C library
// refuses it, rather than as an error of the sanitizer's own.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// A plume model that records how the set-up calls it: 4 for the normaliser, 1 per cell.
struct PlumeCall { double x_norm, step, alpha, beta, sum_prob; };
std::vector<PlumeCall> calls;
double recording_model(PlumeConstants&, double x_norm, double step, double alpha, double beta,
                       double sum_prob) {
  calls.push_back({x_norm, step, alpha, beta, sum_prob});
  return sum_prob == 0.0 ? 4.0 : 1.0;
}

// The cells of a set-up's table, row after row.
std::vector<TableCell> cells_of(const ModelSetup& setup) {
  std::vector<TableCell> cells;
  for (int32_t i = 0; i < setup.rows; i++)
    cells.insert(cells.end(), setup.row(i), setup.row(i) + setup.col_steps);
  return cells;
}

// Whether two lists of cells hold the same bytes.
bool same_cells(const std::vector<TableCell>& a, const std::vector<TableCell>& b) {
  return a.size() == b.size() &&
         (a.empty() || memcmp(a.data(), b.data(), sizeof(TableCell) * a.size()) == 0);
}

// The constants a set-up derives from the eruption, other than the table.
std::vector<double> constants_of(const ModelSetup& setup) {
  return {setup.scaled_eddy_const,  setup.grain.normalising_factor, setup.grain.two_x_sigma_sqrd,
          setup.plume.threshold,    setup.plume.two_beta_sqrd,       setup.plume.beta_x_sqrt_two_pi,
          setup.plume.uniform_prob, (double)setup.plume.col_steps};
}

// The beta model of a 5000 m column from a vent at 1000 m, two classes from -2 to 4 phi and
// four steps; the log is a file of the test's own.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    er = typical_eruption();
    er.max_grainsize = -2.0;
    er.median_grainsize = 1.0;
    er.alpha = 2.0;
    er.beta = 3.0;
    er.diffusion_coefficient = 1.0;
    er.part_steps = 2;
    er.col_steps = 4;
    wind.assign(64, WindLevel{0.0, 5.0, 0.5});
  }
  void TearDown() override { EXPECT_EQ(stream_text(log), ""); }
  ~Setup() override { fclose(log); }

  void build() { ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK); }
  void build_with(PlumeDensity density) {
    ASSERT_EQ(build_setup_with_density(s, er, density, wind.data(), reports), STATUS_OK);
  }
  const TableCell* row(int32_t i) const { return s.row(i); }
  double table_mass() const {
    double sum = 0.0;
    for (int i = 0; i < er.part_steps; i++)
      for (int j = 0; j < er.col_steps; j++) sum += row(i)[j].mass;
    return sum;
  }

  Eruption er;
  std::vector<WindLevel> wind;
  FILE* log = tmpfile();
  ModelSetup s{log};
  KeptText reports;
};

// The normalised step is the section height over the column height, and each class walks the
// column again from 0 by repeated addition; the top is moved down by 0.001.
TEST_F(Setup, PlumeModelSeesNormalisedSteps) {
  struct Case { int steps; double step; std::vector<double> heights; };
  const Case cases[] = {
      {4, 0.25, {0.25, 0.5, 0.75, 0.999}},
      {10, 0.1, {0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999,
                 0.8999999999999999, 0.9999999999999999}},
      {3, 0.33333333333333337, {0.33333333333333337, 0.6666666666666667, 0.999}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    er.col_steps = c.steps;
    calls.clear();
    build_with(recording_model);
    ASSERT_EQ(calls.size(), 1u + 2u * c.steps);
    EXPECT_EQ(calls[0].x_norm, 0.0);
    EXPECT_EQ(calls[0].step, c.step);
    EXPECT_EQ(calls[0].sum_prob, 0.0);
    for (size_t k = 1; k < calls.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(calls[k].x_norm, c.heights[(k - 1) % c.steps]);
      EXPECT_EQ(calls[k].step, c.step);
      EXPECT_EQ(calls[k].alpha, 2.0);
      EXPECT_EQ(calls[k].beta, 3.0);
      EXPECT_EQ(calls[k].sum_prob, 4.0);
    }
  }
}

// Release heights come from adding the section height again and again: the last of three steps
// over 1000..6000 m lies one unit in the last place above 6000.
TEST_F(Setup, ReleaseHeightsByRepeatedAddition) {
  er.col_steps = 3;
  build();
  for (int i = 0; i < er.part_steps; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(row(i)[0].release_height, 2666.666666666667);
    EXPECT_EQ(row(i)[1].release_height, 4333.333333333334);
    EXPECT_EQ(row(i)[2].release_height, 6000.000000000001);
  }
}

// Classes from -3 to 7 phi in steps of 2: the coarse end at the pumice density, the fine end at
// the lithic density, both held in the row's first cell only.
TEST_F(Setup, ClassValuesInFirstCellOnly) {
  er.max_grainsize = -3.0;
  er.min_grainsize = 9.0;
  er.part_steps = 6;
  build();
  const double diameter[] = {0.008, 0.002, 0.0005, 0.000125, 0.00003125, 0.0000078125};
  const double density[] = {1000.0, 1000.0, 1375.0, 1750.0, 2125.0, 2500.0};
  for (int i = 0; i < er.part_steps; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(row(i)[0].diameter, diameter[i]);
    EXPECT_EQ(row(i)[0].density, density[i]);
    for (int j = 1; j < er.col_steps; j++) {
      EXPECT_EQ(row(i)[j].diameter, 0.0);
      EXPECT_EQ(row(i)[j].density, 0.0);
    }
  }
}

// A vent at 0 and four 1000 m steps: the first cell of each class falls through the layer of the
// reference fall times (top at 1000 m, 1000 m thick); every cell takes the class from the first.
TEST_F(Setup, FirstStepFallTimesMatchReferenceValues) {
  er.vent_elevation = 0.0;
  er.plume_height = 4000.0;
  er.max_grainsize = -2.0;
  er.min_grainsize = 7.0;
  er.diffusion_coefficient = 4.0;
  er.part_steps = 3;  // -2, 1 and 4 phi
  build();
  EXPECT_NEAR(row(0)[0].fall_time, 97.00018, 0.000005);
  EXPECT_NEAR(row(1)[0].fall_time, 372.9492, 0.00005);
  EXPECT_NEAR(row(2)[0].fall_time, 4442.687, 0.0005);
  for (int i = 0; i < er.part_steps; i++) {
    SCOPED_TRACE(i);
    double sum = 0.0;
    for (int j = 0; j < er.col_steps; j++) {
      EXPECT_GT(row(i)[j].fall_time, 0.0);
      EXPECT_TRUE(std::isfinite(row(i)[j].fall_time));
      sum += row(i)[j].fall_time;
      EXPECT_NEAR(row(i)[j].total_fall_time, sum, sum * 1e-15);
      if (j == 0) continue;
      // The coarse classes fall faster in the thinner air higher up; the laminar phi-4 class
      // does not see the air, and takes the same time through every layer.
      if (i < 2) {
        EXPECT_LT(row(i)[j].fall_time, row(i)[j - 1].fall_time);
      } else {
        EXPECT_EQ(row(i)[j].fall_time, row(i)[0].fall_time);
      }
    }
    // 1000 m above the vent: (0.2 h^2)^0.4 and 0.0032 h^2 / D, with D = 4.
    EXPECT_NEAR(row(i)[0].eddy_time_offset, 131.95079107728947, 1e-12);
    EXPECT_NEAR(row(i)[0].linear_time_offset, 800.0, 1e-12);
  }
}

// Cell j takes the wind of level j + 1; level 0 is not read at all, here it is not a number.
TEST_F(Setup, CellsTakeTheWindOfTheLevelAbove) {
  wind[0] = WindLevel{1000.0, std::nan(""), std::nan("")};
  for (int j = 0; j < er.col_steps; j++) wind[j + 1] = WindLevel{0.0, j + 1.0, 0.0};  // due north
  build();
  for (int i = 0; i < er.part_steps; i++) {
    double drift = 0.0;
    for (int j = 0; j < er.col_steps; j++) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      drift += row(i)[j].fall_time * (j + 1.0);
      EXPECT_NEAR(row(i)[j].drift_north, drift, drift * 1e-15);
      EXPECT_EQ(row(i)[j].drift_east, 0.0);
      EXPECT_TRUE(std::isfinite(row(i)[j].mass));
    }
  }

  // Due east: a direction of pi/2 carries the particles east.
  for (int j = 0; j < er.col_steps; j++) wind[j + 1] = WindLevel{0.0, 10.0, 1.5707963267948966};
  build();
  for (int i = 0; i < er.part_steps; i++) {
    int last = er.col_steps - 1;
    EXPECT_NEAR(row(i)[last].drift_east, 10.0 * row(i)[last].total_fall_time,
                row(i)[last].total_fall_time * 1e-14);
    EXPECT_NEAR(row(i)[last].drift_north, 0.0, row(i)[last].total_fall_time * 1e-14);
  }
}

TEST_F(Setup, ScaledEddyConstantFromConfiguredValue) {
  er.eddy_const = 0.1;  // 8 * 0.1 / 5 is 0.16; 1.6 * 0.1 would be 0.16000000000000003
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    build();
    EXPECT_EQ(s.scaled_eddy_const, 0.16);
    EXPECT_EQ(er.eddy_const, 0.1);
  }
}

TEST_F(Setup, RepeatedSetUpsAreIdentical) {
  er.part_steps = 5;
  er.col_steps = 7;
  for (int j = 0; j <= er.col_steps; j++) wind[j] = WindLevel{0.0, 3.0 + j, 0.3 * j};
  Eruption before;
  memcpy(&before, &er, sizeof er);
  build();
  std::vector<TableCell> first = cells_of(s);
  std::vector<double> constants = constants_of(s);
  build();
  build();
  ASSERT_EQ(first.size(), 35u);
  EXPECT_TRUE(same_cells(cells_of(s), first));
  std::vector<double> again = constants_of(s);
  EXPECT_EQ(memcmp(constants.data(), again.data(), sizeof(double) * constants.size()), 0);
  EXPECT_EQ(memcmp(&before, &er, sizeof er), 0);
}

// A record built for one shape of table and then for another holds what a fresh record would:
// nothing of an earlier table shows through, whether its block is kept or made anew. Each
// set-up has a median of its own, so that an earlier table left in place would differ.
TEST_F(Setup, ReusedRecordMatchesFreshOne) {
  for (int j = 0; j < (int)wind.size(); j++) wind[j] = WindLevel{0.0, 3.0 + j, 0.3 * j};
  struct Shape { int32_t classes, steps; };
  const Shape shapes[] = {{5, 7}, {3, 4}, {5, 7}, {5, 7}, {5, 9}, {7, 5}, {0, 3}, {4, 0}, {5, 7}};
  for (Shape shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.classes << "x" << shape.steps);
    er.part_steps = shape.classes;
    er.col_steps = shape.steps;
    er.median_grainsize += 0.25;
    build();
    ModelSetup fresh(log);
    KeptText fresh_reports;
    ASSERT_EQ(build_setup(fresh, er, wind.data(), fresh_reports), STATUS_OK);
    EXPECT_EQ(s.rows, shape.classes);
    EXPECT_EQ(s.col_steps, shape.steps);
    EXPECT_EQ(cells_of(s).size(), (size_t)shape.classes * (size_t)shape.steps);
    EXPECT_TRUE(same_cells(cells_of(s), cells_of(fresh)));
    std::vector<double> a = constants_of(s), b = constants_of(fresh);
    EXPECT_EQ(memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0);
  }
}

// With the aggregates' row reserved, set-ups with it and without it (a fraction of 0), in any
// order, keep the one block, so that set-ups made off the calling thread allocate nothing; each
// holds what a fresh set-up holds. Without the reservation, the first set-up with the row
// needs a new block.
TEST_F(Setup, ReservedAggregatesRowServesEitherShape) {
  er.part_steps = 4;
  er.aggregation.from_phi = 0.0;
  er.aggregation.fraction = 0.0;
  build();
  ASSERT_EQ(reserve_aggregates_row(s, er), STATUS_OK);
  EXPECT_EQ(s.rows, 4);  // its numbers as they were
  const TableCell* block = s.table;
  for (double fraction : {0.4, 0.0, 1.0, 0.0, 0.25}) {
    SCOPED_TRACE(fraction);
    er.aggregation.fraction = fraction;
    er.median_grainsize += 0.125;
    build();
    EXPECT_EQ(s.table, block);
    EXPECT_EQ(s.rows, fraction > 0.0 ? 5 : 4);
    ModelSetup fresh(log);
    KeptText fresh_reports;
    ASSERT_EQ(build_setup(fresh, er, wind.data(), fresh_reports), STATUS_OK);
    EXPECT_TRUE(same_cells(cells_of(s), cells_of(fresh)));
  }
  ModelSetup unreserved(log);
  er.aggregation.fraction = 0.0;
  ASSERT_EQ(build_setup(unreserved, er, wind.data(), reports), STATUS_OK);
  EXPECT_EQ(unreserved.table_rows, 4u);
  er.aggregation.fraction = 0.5;
  ASSERT_EQ(build_setup(unreserved, er, wind.data(), reports), STATUS_OK);
  EXPECT_EQ(unreserved.table_rows, 5u);
}

// No classes or no steps: the normaliser is the only call, and the set-up succeeds (the log
// stays empty) with nothing to allocate.
TEST_F(Setup, NoClassesOrNoSteps) {
  er.part_steps = 0;
  build_with(recording_model);
  EXPECT_EQ(calls.size(), 1u);  // the normaliser only

  calls.clear();
  er.part_steps = 3;
  er.col_steps = 0;
  build_with(recording_model);
  EXPECT_EQ(calls.size(), 1u);
}

// Holds reports back as the fast evaluation does, and on flush writes them to `out`, the stream
// of the set-up's messages, so that the order of the two shows there.
struct HeldForLog final : TextSink {
  explicit HeldForLog(FILE* stream) : out(stream) {}
  void write(const char* text) override { held += text; }
  void flush() override {
    fputs(held.c_str(), out);
    held.clear();
    flushes++;
  }
  FILE* out;
  std::string held;
  int flushes = 0;
};

// A model that reports on its normalising call, as the beta model does on a NaN.
double reporting_model(PlumeConstants& c, double, double, double, double, double sum_prob) {
  if (sum_prob == 0.0) c.reports->write("ERROR: x_norm=0 step=nan sum_prob=0 prob=nan\n");
  return 1.0;
}

// A table that cannot be allocated fails the set-up: the message goes to the record's log,
// after the reports held back, which were written before it. 107374183 rows of 2147483647
// cells take more bytes than a size holds; a negative count of classes is no table at all. The
// record is left without a table, and serves the next set-up.
TEST_F(Setup, TableAllocationFailureReportedOnLog) {
  struct Case { const char* name; int32_t classes, steps; std::string message; };
  const Case cases[] = {
      {"more bytes than a size holds", 107374183, 2147483647,
       std::string("Cannot malloc memory for Integration Table[0]:[") + strerror(ENOMEM) + "]\n"},
      {"fewer than no classes", -1, 4, "Cannot malloc memory for Integration Table:["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* failure_log = tmpfile();
    ModelSetup failing(failure_log);
    HeldForLog held(failure_log);
    Eruption huge = er;
    huge.part_steps = c.classes;
    huge.col_steps = c.steps;
    EXPECT_EQ(build_setup_with_density(failing, huge, reporting_model, wind.data(), held),
              STATUS_FAILED);
    EXPECT_EQ(failing.table, nullptr);
    EXPECT_EQ(held.flushes, 1);
    EXPECT_EQ(held.held, "");
    std::string text = stream_text(failure_log);
    const std::string expected = "ERROR: x_norm=0 step=nan sum_prob=0 prob=nan\n" + c.message;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_TRUE(ends_with(text, "]\n")) << text;
    EXPECT_EQ(count_lines(text), 2) << text;

    build();
    ASSERT_EQ(build_setup(failing, er, wind.data(), held), STATUS_OK);
    EXPECT_TRUE(same_cells(cells_of(failing), cells_of(s)));
    EXPECT_EQ(stream_text(failure_log), text);
    fclose(failure_log);
  }
}

// The beta model's normaliser is the sum of its own cell values, so the table holds the whole
// erupted mass, each class its share of the grain-size distribution.
TEST_F(Setup, BetaTableHoldsTheEruptedMass) {
  er.part_steps = 6;
  er.col_steps = 10;
  er.eruption_mass = 3.7e10;
  build();
  EXPECT_NEAR(table_mass(), 3.7e10, 3.7e10 * 1e-14);

  double width = (er.min_grainsize - er.max_grainsize) / er.part_steps;
  std::vector<double> weight;
  double grain_sum = 0.0, phi = er.max_grainsize;
  for (int i = 0; i < er.part_steps; i++, phi += width) {
    weight.push_back(pdf_grainsize(s.grain, er.median_grainsize, phi, width));
    grain_sum += weight.back();
  }
  for (int i = 0; i < er.part_steps; i++) {
    SCOPED_TRACE(i);
    double row_mass = 0.0;
    for (int j = 0; j < er.col_steps; j++) row_mass += row(i)[j].mass;
    double share = 3.7e10 * weight[i] / grain_sum;
    EXPECT_NEAR(row_mass, share, share * 1e-14);
  }
  // alpha = 2, beta = 3 puts the peak of x (1 - x)^2 at a third of the column.
  EXPECT_GT(row(0)[2].mass, row(0)[1].mass);
  EXPECT_GT(row(0)[2].mass, row(0)[4].mass);
}

// Uniform above half the column: the steps at 0.5, 0.75 and the top take a third each.
TEST_F(Setup, UniformSharesClassMassAmongUpperSteps) {
  er.plume_model = 0;
  build();
  for (int i = 0; i < er.part_steps; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(row(i)[0].mass, 0.0);
    EXPECT_GT(row(i)[1].mass, 0.0);
    EXPECT_EQ(row(i)[2].mass, row(i)[1].mass);
    EXPECT_EQ(row(i)[3].mass, row(i)[1].mass);
  }
  EXPECT_NEAR(table_mass(), 1e10, 1e10 * 1e-14);

  // A threshold between 0.999 and 1: the normaliser counts the top step, the cell asked at 0.999
  // releases nothing, and no mass is left in the table at all.
  er.plume_ratio = 0.9995;
  build();
  EXPECT_EQ(table_mass(), 0.0);
}

}  // namespace
