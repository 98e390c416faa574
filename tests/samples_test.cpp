// The samples reader with files as spreadsheets and editors write them: a byte-order mark, quoted
// names and values, carriage returns; and NUL bytes, refused with their line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/samples.hpp"
#include "support.hpp"

namespace {

// Each row's text is written to a fresh temporary file and given to read_samples, with standard
// error captured. A null message means the read must succeed silently and give one run with the
// row's height. Otherwise the read must fail and write exactly the message, with the temporary
// path cut down to s.csv. The second test drives its own table the same way for the duration
// column.
struct SamplesCase {
  const char* name;
  std::string text;
  const char* message;   // the whole line written; null: read
  double height;         // read: the first run's plume height
};

// The bytes of a literal, NUL bytes inside it included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops it. Passing the length keeps text such as
  // "2e10\0junk" whole, where construction from a bare pointer would stop after 2e10.
  return std::string(text, N - 1);
}

const std::string HEADER = "eruption_mass_kg,alpha,median_phi,plume_height_m\n";

// Accepted rows keep mass 1e10 and alpha 3, which the test compares as constants. A literal is
// split after \xBF where a digit follows, because the hex escape would otherwise swallow the 1e of
// 1e10.
const SamplesCase CASES[] = {
    {"byte_order_mark_and_quoted_names",
     "\xEF\xBB\xBF\"eruption_mass_kg\",\"alpha\",\"median_phi\",\"plume_height_m\",\"note\"\r\n"
     "1e10,3,0,7000,\"a \"\"quoted\"\" note\"\r\n",
     nullptr, 7000},
    {"quoted_values", HEADER + "\"1e10\",\"3\",\"0\",\"7500\"\n", nullptr, 7500},
    {"carriage_returns_before_the_line_end", "eruption_mass_kg,alpha,median_phi,plume_height_m\r\r\n"
     "1e10,3,0,8000\r\r\n", nullptr, 8000},
    {"carriage_return_then_blanks", HEADER + "1e10,3,0,8000\r \n", nullptr, 8000},
    {"byte_order_mark_below_the_header", HEADER + "\xEF\xBB\xBF" "1e10,3,0,7000\n",
     "Samples file=[s.csv] line 2: eruption_mass_kg '\xEF\xBB\xBF" "1e10' is not a finite number above 0. "
     "Exiting.\n", 0},
    {"nul_byte_in_a_value", HEADER + bytes("2e10\0junk,3,0,7000\n"),
     "Samples file=[s.csv] line 2: a NUL byte, which a text file does not hold. Exiting.\n", 0},
    {"nul_byte_in_the_header", bytes("eruption_mass_kg\0,alpha\n") + "1e10\n",
     "Samples file=[s.csv] line 1: a NUL byte, which a text file does not hold. Exiting.\n", 0},
    {"carriage_return_inside_a_value", HEADER + "1e10,3,0,80\r00\n",
     "Samples file=[s.csv] line 2: plume_height_m '80\r00' is not a finite number above "
     "VENT_ELEVATION = 750. Exiting.\n", 0},
};

TEST(SamplesReader, ReadsOrRefusesWithOneLine) {
  for (const SamplesCase& c : CASES) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("s.csv"), c.text);
    Eruption er;
    // The refusal of a plume height prints this elevation, so the expected 750 comes from here.
    er.vent_elevation = 750;
    std::vector<RunSample> runs;
    testing::internal::CaptureStderr();
    Status status = read_samples(dir.file("s.csv").c_str(), er, runs);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string at = dir.file("s.csv");
    // The directory differs between runs, so the path is shortened before comparing. The find
    // guards the accepted rows: with nothing written, replace at npos would throw.
    if (err.find(at) != std::string::npos) err.replace(err.find(at), at.size(), "s.csv");
    if (c.message == nullptr) {
      ASSERT_EQ(status, STATUS_OK) << err;
      EXPECT_EQ(err, "");
      // Asserted, not expected, because runs[0] is read next.
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].eruption_mass, 1e10);
      EXPECT_EQ(runs[0].alpha, 3.0);
      EXPECT_EQ(runs[0].plume_height, c.height);
      continue;
    }
    EXPECT_EQ(status, STATUS_FAILED);
    EXPECT_EQ(err, c.message);
  }
}

// duration_s is read only under HAZARD_MASS_FROM_HEIGHT (any other column is ignored): empty is
// none, and a value must be a finite number above 0.
TEST(SamplesReader, DurationsOnlyWhenAskedFor) {
  const std::string header = "eruption_mass_kg,alpha,median_phi,plume_height_m,duration_s\n";
  const struct {
    std::string rows;
    bool durations;
    std::vector<double> read;  // NaN: none; empty: refused with `message`
    const char* message;
  } cases[] = {
      {"1e10,3,0,7000,3600\n1e10,3,0,7000,\n", true, {3600, NAN}, ""},
      {"1e10,3,0,7000,-5\n", false, {NAN}, ""},
      {"1e10,3,0,7000,3600\n1e10,3,0,7000,-5\n", true, {},
       "Samples file=[s.csv] line 3: duration_s '-5' is not a finite number above 0. Exiting.\n"},
      {"1e10,3,0,7000,inf\n", true, {},
       "Samples file=[s.csv] line 2: duration_s 'inf' is not a finite number above 0. Exiting.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    TempDir dir;
    write_file(dir.file("s.csv"), header + c.rows);
    Eruption er;
    std::vector<RunSample> runs;
    testing::internal::CaptureStderr();
    // The empty braces fill the fourth parameter so that the fifth, the duration switch, can be
    // given.
    Status status = read_samples(dir.file("s.csv").c_str(), er, runs, {}, c.durations);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string at = dir.file("s.csv");
    if (err.find(at) != std::string::npos) err.replace(err.find(at), at.size(), "s.csv");
    EXPECT_EQ(err, c.message);
    // {NAN} is one run without a duration and so a success; only an empty list stands for a
    // refusal.
    ASSERT_EQ(status, c.read.empty() ? STATUS_FAILED : STATUS_OK);
    if (status != STATUS_OK) continue;
    ASSERT_EQ(runs.size(), c.read.size());
    // NaN does not equal itself, so a missing duration needs isnan on both sides.
    for (size_t k = 0; k < runs.size(); k++)
      EXPECT_TRUE(std::isnan(c.read[k]) ? std::isnan(runs[k].duration)
                                        : runs[k].duration == c.read[k]) << k;
  }
}

}  // namespace
