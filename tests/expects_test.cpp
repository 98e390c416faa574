// A precondition as each build treats it: in the sanitizer build it reports and aborts when it
// does not hold, in the product build it is never evaluated; and the model's own, broken by a
// caller, abort there.
#include <gtest/gtest.h>

#include <vector>

#include "core/expects.hpp"
#include "inversion/chain_statistics.hpp"

namespace {

#ifdef VULMAR_CHECK_PRECONDITIONS
TEST(Preconditions, OneThatDoesNotHoldReportsAndAborts) {
  int evaluated = 0;
  VULMAR_EXPECTS(++evaluated == 1, "evaluated once");
  EXPECT_EQ(evaluated, 1);
  EXPECT_DEATH(VULMAR_EXPECTS(evaluated == 2, "a second evaluation"),
               "^vulmar: precondition failed: a second evaluation \\(evaluated == 2\\) at "
               ".*expects_test\\.cpp:[0-9]+\n$");
  const std::vector<double> unsorted = {3.0, 1.0, 2.0};
  EXPECT_DEATH(percentile_of_sorted(unsorted.data(), 3, 50.0), "values in increasing order");
}
#else
TEST(Preconditions, CostNothingInTheProduct) {
  int evaluated = 0;
  VULMAR_EXPECTS(++evaluated == 2, "never evaluated");
  EXPECT_EQ(evaluated, 0);
}
#endif

}  // namespace
