// Misfit: the root-mean-square difference between observed and calculated deposits.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "inversion/misfit.hpp"

namespace {

// `Point{}` zeroes the remaining members, so a test point differs from another only in its two
// masses.
Point point(double observed, double calculated) {
  Point p{};
  p.observed_mass = observed;
  p.calculated_mass = calculated;
  return p;
}

TEST(Misfit, NoPointsIsNotANumber) {
  // The count alone decides: a null pointer and a valid point both give NaN when it is 0.
  EXPECT_TRUE(std::isnan(calculate_rmse(nullptr, 0)));
  Point one = point(1.0, 2.0);
  EXPECT_TRUE(std::isnan(calculate_rmse(&one, 0)));
}

TEST(Misfit, OnePointIsTheAbsoluteDifference) {
  struct Case { double observed, calculated, misfit; };
  // Exact equality holds even for 1e-150, whose square, 1e-300, is still a normal double; anything
  // much smaller would underflow to 0 when squared. A negative load is taken as it stands: -2
  // against 1 gives 3.
  for (Case c : {Case{3.0, 5.0, 2.0}, Case{5.0, 3.0, 2.0}, Case{0.25, 0.25, 0.0},
                 Case{12.5, 0.0, 12.5}, Case{0.0, 1e-150, 1e-150}, Case{-2.0, 1.0, 3.0}}) {
    Point p = point(c.observed, c.calculated);
    EXPECT_EQ(calculate_rmse(&p, 1), c.misfit) << c.observed << " " << c.calculated;
  }
}

TEST(Misfit, RootOfMeanSquare) {
  // Differences 3 and -4: sqrt((9 + 16) / 2).
  std::vector<Point> two = {point(4.0, 1.0), point(2.0, 6.0)};
  EXPECT_EQ(calculate_rmse(two.data(), 2), std::sqrt(12.5));
  // Differences 1, 2, 2: sqrt(9 / 3).
  std::vector<Point> three = {point(1.0, 0.0), point(0.0, 2.0), point(7.0, 5.0)};
  EXPECT_EQ(calculate_rmse(three.data(), 3), std::sqrt(3.0));
  // Only the first `count` points take part, and nothing is changed.
  EXPECT_EQ(calculate_rmse(three.data(), 1), 1.0);
  EXPECT_EQ(three[1].observed_mass, 0.0);
  EXPECT_EQ(three[1].calculated_mass, 2.0);
}

TEST(Misfit, NotANumberAnywhereSpreads) {
  std::vector<Point> pts = {point(1.0, 0.0), point(std::nan(""), 2.0), point(7.0, 5.0)};
  EXPECT_TRUE(std::isnan(calculate_rmse(pts.data(), 3)));
  // The infinite difference squares to plus infinity and the finite terms leave it there, so the
  // result is infinity and can be compared with ==, unlike NaN.
  pts[1] = point(1.0, std::numeric_limits<double>::infinity());
  EXPECT_EQ(calculate_rmse(pts.data(), 3), std::numeric_limits<double>::infinity());
}

}  // namespace
