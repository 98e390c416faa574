// Sieved grain sizes at the sites: the reader's refusals, the model's classes in the bins and
// their refusals, the loads per bin on a small case worked by hand, and the combined misfit of
// every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/grain_sizes.hpp"
#include "inversion/evaluate.hpp"
#include "inversion/grain_size_misfit.hpp"
#include "model/aggregation.hpp"
#include "model/deposit.hpp"
#include "model/grain_bins.hpp"
#include "scenario.hpp"

namespace {

// Compares the bytes, so it is stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a
// NaN of the same bits.
bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// Reads `text` as a grain-size file named "gs.txt" for three points; what it wrote on standard
// error goes to *err.
Status read_text(const std::string& text, GrainSizeData& g, std::string* err) {
  FILE* in = tmpfile();
  // Written by length, not up to a terminator, so a NUL byte inside the text reaches the reader.
  fwrite(text.data(), 1, text.size(), in);
  // A stream just written must be repositioned before it is read; without this the reader would
  // not start at the first byte.
  rewind(in);
  testing::internal::CaptureStderr();
  Status status = read_grain_sizes(in, "gs.txt", 3, g);
  *err = testing::internal::GetCapturedStderr();
  fclose(in);
  return status;
}

// One file text and the outcome expected. A case with no message must use the edges -1 0 2,
// because the test checks those values on every file that is read.
struct ReaderCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A std::string rather than a char pointer, because the nul_byte case carries a NUL in its
  // middle; that case takes sizeof minus 1 to drop only the literal's own terminator.
  std::string text;
  const char* message;  // the whole line written; null: read
};

// The limits are tried from both sides: 50 + 50.5 = 100.5 percent is read, 60 + 40.6 = 100.6 is
// refused. Where a byte order mark stands before a digit the literal is split in two, since a hex
// escape would otherwise take the following 1 as one more of its digits.
const ReaderCase READER_CASES[] = {
    {"comments_blank_lines_and_crlf", "# bins\n\n-1 0 2\r\n   \n1 40 60\r\n# more\n3 0 0\n",
     nullptr},
    {"percents_up_to_100_5", "-1 0 2\n2 50 50.5\n", nullptr},
    {"byte_order_mark_at_the_start", "\xEF\xBB\xBF-1 0 2\n1 40 60\n", nullptr},
    {"byte_order_mark_on_a_second_line", "-1 0 2\n\xEF\xBB\xBF" "1 40 60\n",
     "Grain-size file=[gs.txt] line 2: point number '\xEF\xBB\xBF" "1' must be a whole number from 1 "
     "to 3, the point's data line in the points file. Exiting.\n"},
    {"nul_byte", std::string("-1 0 2\n1 40 60\0junk\n", sizeof "-1 0 2\n1 40 60\0junk\n" - 1),
     "Grain-size file=[gs.txt] line 2: a NUL byte, which a text file does not hold. Exiting.\n"},
    {"no_edges", "# nothing\n\n",
     "Grain-size file=[gs.txt] holds no bin edges: its first data line must give at least two "
     "edges in phi. Exiting.\n"},
    {"one_edge", "#\n2\n1 100\n",
     "Grain-size file=[gs.txt] line 2: 1 bin edge, expected at least two (the edges of one bin or "
     "more, in phi). Exiting.\n"},
    {"edge_not_a_number", "-1 x 2\n",
     "Grain-size file=[gs.txt] line 1: bin edge 2 'x' is not a finite number; the first data "
     "line must give the bin edges in phi. Exiting.\n"},
    {"edge_infinite", "-1 0 inf\n",
     "Grain-size file=[gs.txt] line 1: bin edge 3 'inf' is not a finite number; the first data "
     "line must give the bin edges in phi. Exiting.\n"},
    {"edges_equal", "-1 0 0\n",
     "Grain-size file=[gs.txt] line 1: bin edge 3 = 0 is not above bin edge 2 = 0; the edges "
     "must increase strictly, coarse to fine. Exiting.\n"},
    {"edges_fine_to_coarse", "2 0 -1\n",
     "Grain-size file=[gs.txt] line 1: bin edge 2 = 0 is not above bin edge 1 = 2; the edges "
     "must increase strictly, coarse to fine. Exiting.\n"},
    {"point_zero", "-1 0 2\n0 50 50\n",
     "Grain-size file=[gs.txt] line 2: point number '0' must be a whole number from 1 to 3, the "
     "point's data line in the points file. Exiting.\n"},
    {"point_beyond_the_points", "-1 0 2\n4 50 50\n",
     "Grain-size file=[gs.txt] line 2: point number '4' must be a whole number from 1 to 3, the "
     "point's data line in the points file. Exiting.\n"},
    {"point_not_whole", "-1 0 2\n1.5 50 50\n",
     "Grain-size file=[gs.txt] line 2: point number '1.5' must be a whole number from 1 to 3, the "
     "point's data line in the points file. Exiting.\n"},
    {"point_twice", "-1 0 2\n2 50 50\n\n2 10 10\n",
     "Grain-size file=[gs.txt] line 4: point 2 appears a second time (first on line 2), at most "
     "once. Exiting.\n"},
    {"too_few_percents", "-1 0 2\n1 50\n",
     "Grain-size file=[gs.txt] line 2: point 1 has 1 percents, expected 2, one per bin. "
     "Exiting.\n"},
    {"too_many_percents", "-1 0 2\n1 50 20 30\n",
     "Grain-size file=[gs.txt] line 2: point 1 has 3 percents, expected 2, one per bin. "
     "Exiting.\n"},
    {"percent_negative", "-1 0 2\n1 50 -0.1\n",
     "Grain-size file=[gs.txt] line 2: point 1, bin 2 (0 to 2 phi): percent '-0.1' must be a "
     "finite number, at least 0. Exiting.\n"},
    {"percent_nan", "-1 0 2\n1 nan 20\n",
     "Grain-size file=[gs.txt] line 2: point 1, bin 1 (-1 to 0 phi): percent 'nan' must be a "
     "finite number, at least 0. Exiting.\n"},
    {"percent_with_a_sign_after", "-1 0 2\n1 50% 20\n",
     "Grain-size file=[gs.txt] line 2: point 1, bin 1 (-1 to 0 phi): percent '50%' must be a "
     "finite number, at least 0. Exiting.\n"},
    {"percents_above_100_5", "-1 0 2\n3 60 40.6\n",
     "Grain-size file=[gs.txt] line 2: point 3: the percents add up to 100.6, at most 100.5. "
     "Exiting.\n"},
    {"no_point_line", "# edges only\n-1 0 2\n",
     "Grain-size file=[gs.txt] holds no point's grain sizes: expected a line of a point's number "
     "and its percents after the bin edges (line 2). Exiting.\n"},
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ReadsOrRefusesWithOneLine) {
  const ReaderCase& c = GetParam();
  GrainSizeData g;
  std::string err;
  Status status = read_text(c.text, g, &err);
  if (c.message == nullptr) {
    EXPECT_EQ(status, STATUS_OK) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(g.bins, 2);
    EXPECT_EQ(g.edges[0], -1.0);
    EXPECT_EQ(g.edges[2], 2.0);
    EXPECT_GE(g.sites, 1);
    // The checks below must not run for a file that was read: they would compare err with a null
    // pointer.
    return;
  }
  EXPECT_EQ(status, STATUS_FAILED);
  // Compares the whole captured text, so a second line on standard error fails the test as much as
  // a wrong word does.
  EXPECT_EQ(err, c.message);
  EXPECT_EQ(g.bins, 0);  // nothing half read is left for the run to fit
}

INSTANTIATE_TEST_SUITE_P(Files, Reader, ::testing::ValuesIn(READER_CASES),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                           return std::string(info.param.name);
                         });

// The parameterised tests run under the suite name Files/Reader, so this plain test can share the
// name Reader without mixing two fixture classes in one suite.
TEST(Reader, KeepsSitesInFileOrderAndLongLinesWhole) {
  // 60 bins: a line of some 300 bytes, read as one line.
  std::string edges = "-5", percents;
  // The edges run from -5 to -5 + 0.25 * 60 = 10 phi, 61 in all. The percents of a site add up to
  // 60 * 1.25 = 75, below the limit of 100.5.
  for (int k = 1; k <= 60; k++) {
    edges += " " + std::to_string(-5.0 + 0.25 * k);
    percents += " 1.25";
  }
  GrainSizeData g;
  std::string err;
  ASSERT_EQ(read_text(edges + "\n3" + percents + "\n1" + percents + "\n", g, &err), STATUS_OK)
      << err;
  // Guards the test itself: a site's line is 1 + 60 * 5 = 301 characters long, and a shorter one
  // would no longer try what the test is for.
  ASSERT_GT(("3" + percents).size(), 199u);
  EXPECT_EQ(g.bins, 60);
  ASSERT_EQ(g.sites, 2);
  // Points are numbered from 1 in the file and from 0 in memory: the file's point 3 is stored as
  // 2, and its point 1 as 0.
  EXPECT_EQ(g.point[0], 2);
  EXPECT_EQ(g.point[1], 0);
  EXPECT_EQ(g.line[1], 3);
  // Percents lie site after site, at site * bins + bin. This is the last bin of the second site,
  // the value that a cut line would lose.
  EXPECT_EQ(g.percent[60 + 59], 1.25);
}

// Bins over the typical eruption's six classes, at -3, -11/6, -2/3, 1/2, 5/3 and 17/6 phi.
Status bin_text(const std::string& edges, GrainSizeData& g, std::string* err) {
  std::string read_err;
  size_t bins = 0;
  // With one space between edges, the spaces count the bins: "-2.5 -1.5 3" has two, which gives
  // the site line "1 1 1", point 1 with 1 percent in each of two bins. The reader refuses a file
  // without a site line.
  for (char c : edges) bins += c == ' ';
  std::string site = "1";
  for (size_t k = 0; k < bins; k++) site += " 1";
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // returns a Status.
  EXPECT_EQ(read_text(edges + "\n" + site + "\n", g, &read_err), STATUS_OK) << read_err;
  FILE* log = tmpfile();
  // Starts only after read_text has ended its own capture; googletest allows one capture of
  // standard error at a time.
  testing::internal::CaptureStderr();
  Status status = bin_classes(typical_eruption(), "gs.txt", log, g);
  *err = testing::internal::GetCapturedStderr();
  fclose(log);
  return status;
}

struct BinCase {
  const char* name;
  // Separated by exactly one space, because bin_text counts the spaces to find the number of bins.
  const char* edges;
  const char* message;  // null: binned
};

// Class k lies at -3 + (k - 1) * 7/6 phi, so class 4 is at 1/2, and an edge at 0.5000000001 is
// only 1e-10 away. The bin 0 to 0.25 falls between classes 3 and 4; nine classes, 7/9 phi apart,
// put the fifth at 1/9, inside it. For the edges 0 3 6 the finest class, 17/6, is below 3; four
// classes from -3 to 6 lie at -3, -0.75, 1.5 and 3.75, one in each bin.
const BinCase BIN_CASES[] = {
    {"uneven", "-2.5 -1.5 3", nullptr},
    {"edge_on_a_class", "-2.5 0.5 3",
     "Grain-size file=[gs.txt] line 1: bin edge 2 = 0.5 lies within 1e-09 phi of class 4 "
     "(0.50000000000000022 phi), which then belongs to no one bin: put the edges between the classes, whose phi is "
     "MAX_GRAINSIZE -3 plus (MIN_GRAINSIZE 4 - MAX_GRAINSIZE) / PART_STEPS 6 once per class. "
     "Exiting.\n"},
    {"edge_within_doubt", "-2.5 0.5000000001 3",
     "Grain-size file=[gs.txt] line 1: bin edge 2 = 0.50000000010000001 lies within 1e-09 phi of "
     "class 4 (0.50000000000000022 phi), which then belongs to no one bin: put the edges between the classes, "
     "whose phi is MAX_GRAINSIZE -3 plus (MIN_GRAINSIZE 4 - MAX_GRAINSIZE) / PART_STEPS 6 once "
     "per class. Exiting.\n"},
    {"bin_between_two_classes", "-2.5 0 0.25 3",
     "Grain-size file=[gs.txt] line 1: bin 2 (0 to 0.25 phi) holds none of the model's classes "
     "(PART_STEPS 6 from MAX_GRAINSIZE -3 to MIN_GRAINSIZE 4); PART_STEPS 9 with MAX_GRAINSIZE "
     "-3 and MIN_GRAINSIZE 4 as configured would fill every bin. Exiting.\n"},
    {"bin_beyond_the_finest_class", "0 3 6",
     "Grain-size file=[gs.txt] line 1: bin 2 (3 to 6 phi) holds none of the model's classes "
     "(PART_STEPS 6 from MAX_GRAINSIZE -3 to MIN_GRAINSIZE 4); PART_STEPS 4 with MAX_GRAINSIZE "
     "-3 and MIN_GRAINSIZE 6 would fill every bin. Exiting.\n"},
};

class Binning : public ::testing::TestWithParam<BinCase> {};

TEST_P(Binning, BinsTheClassesOrRefusesWithOneLine) {
  const BinCase& c = GetParam();
  GrainSizeData g;
  std::string err;
  Status status = bin_text(c.edges, g, &err);
  if (c.message == nullptr) {
    EXPECT_EQ(status, STATUS_OK) << err;
    // Which classes each bin received is checked in the hand-worked case below, which uses the
    // same edges as the accepted case here.
    return;
  }
  EXPECT_EQ(status, STATUS_FAILED);
  EXPECT_EQ(err, c.message);
}

INSTANTIATE_TEST_SUITE_P(Edges, Binning, ::testing::ValuesIn(BIN_CASES),
                         [](const ::testing::TestParamInfo<BinCase>& info) {
                           return std::string(info.param.name);
                         });

// A small case by hand: six classes at -3, -11/6, -2/3, 1/2, 5/3 and 17/6 phi, the last two
// aggregating; bins [-2.5, -1.5) with class 2 alone and [-1.5, 3) with classes 3 to 6; class 1
// lies outside every bin. Three points, point 2 without grain sizes.
struct HandFixture : ::testing::Test {
  void SetUp() override {
    er = typical_eruption();
    // The first value, 0.6, is the share f that the hand computation below repeats; the two must
    // change together.
    er.aggregation = {0.6, 1.5, 2.4, 600.0};
    wind = rising_wind(er);
    pts = {point_at(1500.0, 600.0, 1000.0, 40.0), point_at(4000.0, 1500.0, 1100.0, 12.0),
           point_at(9000.0, 3000.0, 700.0, 0.5)};
    std::string err;
    // Point 3 comes before point 1, so a mix-up of file order and point order would show. The
    // percents add up to 90 and 95.5: they need not reach 100.
    ASSERT_EQ(read_text("-2.5 -1.5 3\n3 20 70\n1 35.5 60\n", g, &err), STATUS_OK) << err;
    FILE* log = tmpfile();
    ASSERT_EQ(bin_classes(er, "gs.txt", log, g), STATUS_OK);
    fclose(log);
    g.class_weight = 1.0;
  }
  Eruption er;
  // The setup and the evaluator are given a pointer into this vector, so it must not be resized
  // while they are in use.
  std::vector<WindLevel> wind;
  std::vector<Point> pts;
  GrainSizeData g;
};

TEST_F(HandFixture, ObservedAndComputedPerBin) {
  // Bin b holds the classes from first_class[b] up to, not including, first_class[b + 1], counted
  // from 0. Here that is index 1 for the first bin and 2 to 5 for the second; the extra last
  // entry, 6, closes it.
  EXPECT_EQ(g.first_class[0], 1);
  EXPECT_EQ(g.first_class[1], 2);
  EXPECT_EQ(g.first_class[2], 6);
  DiscardedText reports;
  ModelSetup s;
  ASSERT_EQ(build_setup(s, er, wind.data(), reports), STATUS_OK);
  // By reference, because the class masses and the total load are left in the point itself, where
  // grain_size_pairs and the checks below read them.
  for (Point& p : pts) deposit_at_point(s, er, p, wind.data());
  // Two sites times two bins, laid out site after site.
  std::vector<double> observed(4), computed(4);
  grain_size_pairs(s, pts.data(), g, observed.data(), computed.data());

  // The aggregates' share of each aggregating class: f x w_i over their sum.
  GrainSizeConstants gc = grain_size_constants(er.std_grainsize);
  const double width = 7.0 / 6.0;
  double w5 = pdf_grainsize(gc, er.median_grainsize, -3.0 + 4 * width, width);
  double w6 = pdf_grainsize(gc, er.median_grainsize, -3.0 + 5 * width, width);
  const int sites[2] = {2, 0};  // file order: point 3, then point 1
  const double percents[2][2] = {{20, 70}, {35.5, 60}};
  for (int site = 0; site < 2; site++) {
    const Point& p = pts[(size_t)sites[site]];
    const double* row = p.class_mass;
    // The entry after the six classes holds the mass that fell as aggregates.
    double aggregates = row[6];
    ASSERT_GT(aggregates, 0.0);
    // Gives the aggregates' mass back to classes 5 and 6 in proportion to what each put in. With
    // the same f for both, it cancels and the share is w5 / (w5 + w6).
    double c5 = row[4] + aggregates * (0.6 * w5 / (0.6 * w5 + 0.6 * w6));
    double c6 = row[5] + aggregates * (0.6 * w6 / (0.6 * w5 + 0.6 * w6));
    double bin2 = row[2] + row[3] + c5 + c6;
    // Equal bits need the same order of operations: mass times percent, then divided by 100.
    EXPECT_TRUE(same_bits(observed[(size_t)site * 2], p.observed_mass * percents[site][0] / 100.0));
    EXPECT_TRUE(same_bits(observed[(size_t)site * 2 + 1],
                          p.observed_mass * percents[site][1] / 100.0));
    // The first bin is a single class that does not aggregate, so nothing is added and the bits
    // must match. The second is a sum of several terms, whose rounding depends on their order,
    // hence a tolerance.
    EXPECT_TRUE(same_bits(computed[(size_t)site * 2], row[1])) << "site " << site;
    EXPECT_NEAR(computed[(size_t)site * 2 + 1], bin2, 1e-14 * bin2) << "site " << site;
    // Class 1, outside every bin, is not compared: the bins hold less than the whole load.
    EXPECT_GT(row[0], 0.0);
    // With class 1 added back the bins give the whole load, which shows that the aggregates' mass
    // is shared out once, neither lost nor counted twice.
    EXPECT_NEAR(computed[(size_t)site * 2] + computed[(size_t)site * 2 + 1] + row[0],
                p.calculated_mass, 1e-13 * p.calculated_mass);
  }
}

// Each kind's term, written out again.
double term_by_hand(int kind, double o, double c, double f) {
  // The floor f stands in for a smaller observed load in the divisors, so an observed load of 0
  // does not divide by zero. With o = 0.02, c = 0.04 and f = 0.05, kind 1 gives 0.0004 / 0.05 =
  // 0.008 and kind 2 gives 0.4 squared, 0.16.
  double m = o >= f ? o : f;
  switch (kind) {
    case 0: return (o - c) * (o - c);
    case 1: return (o - c) * (o - c) / m;
    case 2: return ((o - c) / m) * ((o - c) / m);
    // Here the floor is added to both loads, which keeps the logarithm finite when either is 0: o
    // = 0, c = 0.45 and f = 0.05 give a ratio of 10 and a term of 1.
    default: return std::pow(std::log10((c + f) / (o + f)), 2.0);
  }
}

TEST_F(HandFixture, CombinedMisfitOfEveryKind) {
  for (int kind = 0; kind <= 3; kind++) {
    for (double weight : {1.0, 0.0, 2.5}) {
      SCOPED_TRACE(::testing::Message() << "MISFIT " << kind << ", CLASS_WEIGHT " << weight);
      g.class_weight = weight;
      DiscardedText reports;
      // Not built here: evaluate sets it up through ev, and grain_size_pairs below relies on that
      // having happened.
      ModelSetup s;
      DepositScratch scratch;
      Evaluator ev{s, scratch, reports, wind.data()};
      ev.misfit_kind = kind;
      // Must equal the floor passed to term_by_hand below.
      ev.load_floor = 0.05;
      ev.grain_sizes = &g;
      double misfit = 0.0;
      ASSERT_EQ(evaluate(ev, er, pts.data(), 3, &misfit), STATUS_OK);

      double loads = 0.0, classes = 0.0;
      // Runs over all three points, including point 2, which has no grain sizes and adds nothing
      // to the class terms.
      for (const Point& p : pts) loads += term_by_hand(kind, p.observed_mass, p.calculated_mass, 0.05);
      std::vector<double> observed(4), computed(4);
      grain_size_pairs(s, pts.data(), g, observed.data(), computed.data());
      for (int k = 0; k < 4; k++) classes += term_by_hand(kind, observed[k], computed[k], 0.05);
      // Each part is a root mean square over its own count, 3 loads and 4 site-bin pairs, so more
      // bins do not by themselves make the class part heavier.
      double load_misfit = std::sqrt(loads / 3.0), class_misfit = std::sqrt(classes / 4.0);
      EXPECT_NEAR(ev.load_misfit, load_misfit, 1e-12 * load_misfit);
      EXPECT_NEAR(ev.class_misfit, class_misfit, 1e-12 * class_misfit);
      EXPECT_TRUE(same_bits(misfit, ev.load_misfit + weight * ev.class_misfit));
      // Checked at every weight, 0 included: the class misfit is still computed and reported when
      // it does not count in the total.
      EXPECT_GT(ev.class_misfit, 0.0);
      if (weight == 0.0) {
        EXPECT_TRUE(same_bits(misfit, ev.load_misfit));
      }

      // The straightforward evaluation gives the same bits.
      std::vector<Point> again = pts;
      // Same evaluator, setup and scratch as the first evaluation, so this also shows that what
      // the first one left in them does not change the result.
      ev.reference = true;
      double reference = 0.0;
      ASSERT_EQ(evaluate(ev, er, again.data(), 3, &reference), STATUS_OK);
      EXPECT_TRUE(same_bits(reference, misfit));
    }
  }
}

}  // namespace
