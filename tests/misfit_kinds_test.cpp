// The kinds of misfit: each on a small table of observed and computed loads, zeros and loads
// under the floor among them; kind 0 is the default root-mean-square difference, bit for bit.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/misfit.hpp"

namespace {

struct Pair {
  double observed, computed;
};

std::vector<Point> points_of(const std::vector<Pair>& pairs) {
  std::vector<Point> pts(pairs.size());
  for (size_t i = 0; i < pairs.size(); i++) {
    pts[i] = Point{};
    pts[i].observed_mass = pairs[i].observed;
    pts[i].calculated_mass = pairs[i].computed;
  }
  return pts;
}

struct KindCase {
  const char* name;
  int32_t kind;
  double floor;
  std::vector<Pair> pairs;
  double sum;  // of the terms, worked out by hand
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const KindCase KIND_CASES[] = {
    // (3-7)^2 + (0-2)^2 + (5-5)^2
    {"SquaredDifference", 0, 0.01, {{3, 7}, {0, 2}, {5, 5}}, 16 + 4 + 0},
    // (4-2)^2/4; a zero load divides by the floor, 0.3^2/0.5; so does a load under it,
    // 0.5^2/0.5; a load on the floor is its own divisor, (0.5-1.5)^2/0.5.
    {"WeightedByObserved", 1, 0.5, {{4, 2}, {0, 0.3}, {0.25, 0.75}, {0.5, 1.5}},
     1 + 0.18 + 0.5 + 2},
    // ((4-2)/4)^2; ((0-1)/0.5)^2; ((0.1-0.2)/0.5)^2; a perfect fit adds 0.
    {"RelativeToObserved", 2, 0.5, {{4, 2}, {0, 1}, {0.1, 0.2}, {8, 8}}, 0.25 + 4 + 0.04 + 0},
    // log10(10/100)^2; nothing observed and nothing computed adds 0; log10(1/0.01)^2, and the
    // other way round the same.
    {"LogarithmicRatio", 3, 0.01, {{99.99, 9.99}, {0, 0}, {0, 0.99}, {0.99, 0}}, 1 + 0 + 4 + 4},
    // The floor is added to both loads: log10((0+1)/(3+1))^2 with a floor of 1.
    {"LogarithmicFloorAdded", 3, 1.0, {{3, 0}}, 0.3624762331578262},
};

TEST(MisfitKinds, HeaderWords) {
  const char* words[] = {"rmse", "weighted_rmse", "relative_rmse", "log_rmse"};
  for (int32_t id = 0; id < 4; id++) {
    const MisfitKind* kind = find_misfit_kind(id);
    ASSERT_NE(kind, nullptr) << id;
    EXPECT_STREQ(kind->header_word, words[id]);
  }
  EXPECT_EQ(find_misfit_kind(4), nullptr);
  EXPECT_EQ(find_misfit_kind(-1), nullptr);
}

class MisfitKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(MisfitKindTable, RootOfMeanTerm) {
  const KindCase& c = GetParam();
  std::vector<Point> pts = points_of(c.pairs);
  double misfit = calculate_misfit(*find_misfit_kind(c.kind), c.floor, pts.data(),
                                   (int32_t)pts.size());
  EXPECT_NEAR(misfit, sqrt(c.sum / (double)pts.size()), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Rows, MisfitKindTable, ::testing::ValuesIn(KIND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MisfitKinds, EveryKindIsNanForNoPoints) {
  for (int32_t id = 0; id < 4; id++)
    EXPECT_TRUE(std::isnan(calculate_misfit(*find_misfit_kind(id), 0.01, nullptr, 0))) << id;
}

// Kind 0 is what the runs without MISFIT print: the same bits as calculate_rmse on loads that
// round differently in every operation.
TEST(MisfitKinds, KindZeroIsTodaysRmseBitForBit) {
  std::vector<Pair> pairs;
  double o = 0.1, c = 97.3;
  for (int i = 0; i < 50; i++) {
    pairs.push_back({o, c});
    o = o * 1.37 + 0.013;
    c = c * 0.71 + 1.0 / 3.0;
  }
  std::vector<Point> pts = points_of(pairs);
  EXPECT_EQ(calculate_misfit(*find_misfit_kind(0), 0.01, pts.data(), (int32_t)pts.size()),
            calculate_rmse(pts.data(), (int32_t)pts.size()));
}

}  // namespace
