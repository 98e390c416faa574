// The seed of a reproducible run: which VULMAR_SEED values are seeds, and the refusal of others.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "driver/seeds.hpp"

namespace {

// A text given to parse_seed and the outcome wanted; value is compared only for accepted texts, so
// refused rows just carry 0.
struct SeedCase {
  const char* text;
  bool accepted;
  unsigned int value;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; the quotes make
// an empty text or a stray space visible.
void PrintTo(const SeedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// The limit is on the value, not the length: 004294967295 has twelve characters yet is 2^32 - 1
// and accepted, while 4294967296 is one too many.
const SeedCase SEED_CASES[] = {
    {"0", true, 0u},
    {"7", true, 7u},
    {"1700000000", true, 1700000000u},
    {"0000042", true, 42u},
    {"4294967295", true, 4294967295u},
    {"004294967295", true, 4294967295u},
    {"4294967296", false, 0},
    {"18446744073709551617", false, 0},  // 2^64 + 1: wraps to 1 in 64-bit arithmetic
    {"99999999999999999999999999", false, 0},
    {"", false, 0},
    {"+1", false, 0},
    {"-1", false, 0},
    {" 1", false, 0},
    {"1 ", false, 0},
    {"12a", false, 0},
    {"a", false, 0},
    {"0x10", false, 0},
    {"1.0", false, 0},
};

class SeedParse : public ::testing::TestWithParam<SeedCase> {};

TEST_P(SeedParse, AcceptsOnlyDigitsUpTo32Bits) {
  const SeedCase& c = GetParam();
  // No row expects 12345, so accepting a text without storing its seed fails the value check.
  unsigned int seed = 12345u;
  bool accepted = parse_seed(c.text, &seed);
  EXPECT_EQ(accepted, c.accepted);
  if (c.accepted) {
    EXPECT_EQ(seed, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SeedParse, ::testing::ValuesIn(SEED_CASES));

TEST(SeedSource, UnsetMeansTheClock) {
  unsetenv("VULMAR_SEED");
  // Starts out fixed, so the test passes only if the call clears the flag.
  SeedSource source{true, 99u};
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_seed_source(&source), STATUS_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(source.fixed);
}

TEST(SeedSource, SetToASeedFixesIt) {
  setenv("VULMAR_SEED", "4294967295", 1);
  SeedSource source{false, 0u};
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_seed_source(&source), STATUS_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(source.fixed);
  EXPECT_EQ(source.base, 4294967295u);
  // The environment belongs to the whole process, so a value left set would reach later tests.
  unsetenv("VULMAR_SEED");
}

// Set but empty is not the same as unset: it is refused like any other non-seed.
TEST(SeedSource, RefusesANonSeedWithOneLine) {
  for (const char* text : {"", "-5", "4294967296"}) {
    SCOPED_TRACE(std::string("VULMAR_SEED=") + text);
    setenv("VULMAR_SEED", text, 1);
    SeedSource source{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_seed_source(&source), STATUS_FAILED);
    std::string err = testing::internal::GetCapturedStderr();
    // The first newline must also be the last character, which rules out a second line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(std::string("VULMAR_SEED=[") + text + "]"), std::string::npos) << err;
  }
  unsetenv("VULMAR_SEED");
}

}  // namespace
