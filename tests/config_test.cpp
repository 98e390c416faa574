// The configuration reader: skip rules, keyword matching, value conversions, echoes and the
// plume model selection, each row a small file with the record, echoes and log it must give.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/keywords.hpp"
#include "input/config.hpp"
#include "model/plume.hpp"
#include "support.hpp"

namespace {

// Nothing read: every number 0, no plume model read or selected, the search as it stands.
void expect_pristine(const Configuration& c) {
  // The alias serves the many checks below; the raw plume model number and the search settings lie
  // outside the eruption record and are reached through `c`.
  const Eruption& e = c.eruption;
  // The raw number starts at 0, which is also the number of the uniform model, so 0 here does not
  // tell whether a model was chosen. The next check does: the selected model is still
  // NO_PLUME_MODEL.
  EXPECT_EQ(c.plume_model_read, 0);
  EXPECT_EQ(e.plume_model, NO_PLUME_MODEL);
  EXPECT_EQ(e.vent_northing, 0.0);
  EXPECT_EQ(e.vent_easting, 0.0);
  EXPECT_EQ(e.eruption_mass, 0.0);
  EXPECT_EQ(e.max_grainsize, 0.0);
  EXPECT_EQ(e.min_grainsize, 0.0);
  EXPECT_EQ(e.median_grainsize, 0.0);
  EXPECT_EQ(e.std_grainsize, 0.0);
  EXPECT_EQ(e.vent_elevation, 0.0);
  EXPECT_EQ(e.plume_height, 0.0);
  EXPECT_EQ(e.plume_ratio, 0.0);
  EXPECT_EQ(e.pumice_density, 0.0);
  EXPECT_EQ(e.lithic_density, 0.0);
  EXPECT_EQ(e.column_beta, 0.0);
  EXPECT_EQ(e.alpha, 0.0);
  EXPECT_EQ(e.beta, 0.0);
  EXPECT_EQ(e.diffusion_coefficient, 0.0);
  EXPECT_EQ(e.fall_time_threshold, 0.0);
  EXPECT_EQ(e.eddy_const, 0.0);
  EXPECT_EQ(e.part_steps, 0);
  EXPECT_EQ(e.col_steps, 0);
  // A default-built record supplies the expected values, so a change of the search defaults needs
  // no change here. One bound and the count of searches stand for the whole.
  const SearchSettings standing;
  EXPECT_EQ(c.search.box.min_plume_height, standing.box.min_plume_height);
  EXPECT_EQ(c.search.searches, standing.searches);
}

// One row of the table. The two outputs are kept apart because the reader splits its echoes: in
// these rows the beta model is announced on the log stream, the uniform and log-normal ones on
// standard error. An empty string is a check too: that stream must stay silent.
struct ConfigCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  std::string content;
  std::string err;  // echoes on standard error
  std::string log;  // lines on the log stream
  // Runs after both outputs have been compared, on the record the reader filled. Rows whose file
  // must change nothing pass expect_pristine here.
  std::function<void(const Configuration&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConfigCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// The strings from here on must stay above the table: objects in one source file are initialised
// in order of definition, and the rows copy and join these strings while the table is being built.
const std::string LONG_COMMENT_HEAD = "#" + std::string(198, 'x');  // 199 bytes: one full read

// The echoes are compared byte for byte, so the spelling here has to follow the reader's message
// exactly. A correction in one place alone fails each row that uses it.
const std::string BETA_ECHO = "PLUME_MODEL=[2]Beta Distribution with ALPHA and BETA parameteres\n";
const std::string UNIFORM_ECHO = "PLUME_MODEL=[0]Uniform Distribution with threshold\n";
const std::string LOGNORMAL_ECHO = "PLUME_MODEL=[1]log-normal Distribution using beta\n";

// Fields go in the order name, file content, standard error, log, check. The two outputs have the
// same type, so swapping them still compiles. To add a case, add a row: the suite below takes the
// whole array.
const ConfigCase CONFIG_CASES[] = {
    // Skip rules and tokens.
    {"EmptyFile", "", "", "", expect_pristine},
    {"OnlyCommentsAndBlankLines", "# PLUME_MODEL 0\n\n#COL_STEPS 4\n\n", "", "", expect_pristine},
    {"SpaceFirstLineSkipped", " COL_STEPS 5\n  PLUME_MODEL 0\n", "", "", expect_pristine},
    {"TabFirstLineRead", "\tCOL_STEPS 5\n", "COL_STEPS = 5\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 5); }},
    {"TabsSeparateAndTrailingWordsIgnored", "COL_STEPS\t\t7\t# seven steps\n", "COL_STEPS = 7\n",
     "", [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 7); }},
    {"LastLineWithoutNewline", "VENT_EASTING 532000", "VENT_EASTING = 532000\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.vent_easting, 532000.0); }},
    {"LineOfOnlyATab", "\t\n\t \t\n", "", "", expect_pristine},
    {"KeywordWithoutValue", "COL_STEPS\nALPHA \t \n", "", "", expect_pristine},
    {"ValueIsNotTakenFromTheNextLine", "COL_STEPS\n5\n", "", "", expect_pristine},
    {"CarriageReturnAfterValue", "COL_STEPS 6\r\n", "COL_STEPS = 6\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 6); }},
    // A carriage return before the newline is no part of a value, nor a value of its own.
    {"CarriageReturnIsNoValue", "COL_STEPS\r\nWIND_START 2024-05-01T06:00\r\n",
     "WIND_START = 2024-05-01T06:00\n", "",
     [](const Configuration& c) {
       // A carriage return taken as the value would also convert to 0, so this line alone cannot
       // tell the two apart. The missing COL_STEPS echo in the expected standard error does.
       EXPECT_EQ(c.eruption.col_steps, 0);
       // 2024-05-01T06:00 is 10 characters of date, the T and 5 of time, 16 in all. A carriage
       // return kept in the value would make it 17.
       EXPECT_EQ(c.wind_start.text.length, 16);
       EXPECT_TRUE(c.wind_start.is_time);
     }},
    // A distribution is the row its name names (-1: none, for the checks to refuse as written);
    // months are read into their set (0: not such a list); a real not given stays NaN.
    {"DrawsNamesAndMonths",
     "HAZARD_DRAW_PLUME_HEIGHT normal\nHAZARD_DRAW_ALPHA Normal\nWIND_MONTHS 12,1,2\n"
     "MEAN_PLUME_HEIGHT 12000\nLIST_DURATION d.txt\n",
     "HAZARD_DRAW_PLUME_HEIGHT = normal\nHAZARD_DRAW_ALPHA = Normal\nWIND_MONTHS = 12,1,2\n"
     "MEAN_PLUME_HEIGHT = 12000\nLIST_DURATION = d.txt\n",
     "",
     [](const Configuration& c) {
       // Indexed by the DRAWN_ constants, one entry per parameter that can be drawn.
       const ParameterDistribution* d = c.draws.parameter;
       EXPECT_EQ(d[DRAWN_PLUME_HEIGHT].kind.row, (int32_t)Distribution::NORMAL);
       // Names are matched with their case: "Normal" is not "normal". The text is kept beside the
       // failed row, so that a later message can quote what the file said.
       EXPECT_EQ(d[DRAWN_ALPHA].kind.row, -1);
       EXPECT_STREQ(d[DRAWN_ALPHA].kind.text.text, "Normal");
       EXPECT_EQ(d[DRAWN_DURATION].kind.row, (int32_t)Distribution::LOG_UNIFORM);  // its default
       // Month m sets bit m - 1: 12 gives 0x0800, 1 gives 0x0001 and 2 gives 0x0002, together
       // 0x0803. The order in the file leaves no trace in the set.
       EXPECT_EQ(c.wind_months.months, 0x0803);
       EXPECT_EQ(d[DRAWN_PLUME_HEIGHT].mean, 12000.0);
       // Giving the mean does not fill in its partner. NaN marks the deviation as not given, which
       // 0 could not do, being a number a file may hold.
       EXPECT_TRUE(std::isnan(d[DRAWN_PLUME_HEIGHT].sd));
       EXPECT_STREQ(d[DRAWN_DURATION].list.text, "d.txt");
       // Neither of these two is named in the file, so both show the defaults the record was built
       // with.
       EXPECT_FALSE(c.draws.mass_from_height);
       EXPECT_EQ(c.draws.dre_density, 2500.0);
     }},
    {"MonthsThatAreNoList", "WIND_MONTHS 6,6\n", "WIND_MONTHS = 6,6\n", "",
     [](const Configuration& c) {
       // A month named twice makes the whole list invalid, not just the second entry, so June is
       // not set either. The text "6,6" is still kept, 3 characters long.
       EXPECT_EQ(c.wind_months.months, 0);
       EXPECT_EQ(c.wind_months.text.length, 3);
     }},
    // A UTF-8 byte-order mark opening the file is skipped; elsewhere it is part of a token.
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBFPLUME_MODEL 0\n\xEF\xBB\xBF" "COL_STEPS 5\n",
     UNIFORM_ECHO, "",
     [](const Configuration& c) {
       // Without the skip the first token would begin with the three mark bytes and match no
       // keyword, and the model would stay NO_PLUME_MODEL.
       EXPECT_EQ(c.eruption.plume_model, 0);
       // The second mark opens a line inside the file, so it stays in the token and COL_STEPS is
       // not recognised. The literal is split after the mark because C is a hex digit and would be
       // drawn into the escape \xBF.
       EXPECT_EQ(c.eruption.col_steps, 0);
     }},
    {"ByteOrderMarkBeforeAComment", "\xEF\xBB\xBF# made on Windows\nCOL_STEPS 5\n",
     "COL_STEPS = 5\n", "", [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 5); }},

    // Keyword matching.
    {"TokenContinuingPastKeywordMatches", "EDDY_CONSTX 3\n", "EDDY_CONST=3.00\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.eddy_const, 3.0); }},
    {"TokenShorterThanKeywordIgnored", "EDDY_CONS 3\nPLUME 2\n", "", "", expect_pristine},
    {"LowerCaseKeywordIgnored", "col_steps 5\nPlume_Model 2\n", "", "", expect_pristine},
    {"UnknownKeywordIgnored", "WIND_SPEED 5\n", "", "", expect_pristine},
    {"EqualsSignIsTheValue", "PLUME_HEIGHT = 7000\n", "PLUME_HEIGHT = 0\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.plume_height, 0.0); }},

    // Value conversions.
    {"IntegerStopsAtTheFraction", "COL_STEPS 10.5\n", "COL_STEPS = 10\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 10); }},
    {"IntegerStopsAtTheExponent", "PART_STEPS 1e2\n", "PART_STEPS = 1\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.part_steps, 1); }},
    // A whole number is read wide: one beyond the field's 32 bits is kept as read, for the check
    // to refuse, and the field keeps its value.
    {"IntegerBeyond32BitsKeptAsRead", "COL_STEPS 4294967305\n", "COL_STEPS = 4294967305\n", "",
     [](const Configuration& c) {
       // 4294967305 is 2^32 + 9, so a plain cut to 32 bits would have stored a believable 9. The
       // field must show its earlier 0 instead.
       EXPECT_EQ(c.eruption.col_steps, 0);
       EXPECT_EQ(whole_as_read(c, *find_keyword("COL_STEPS")), 4294967305);
     }},
    // strtoll clamps to LLONG_MAX and LLONG_MIN.
    {"IntegerBeyondLongRange", "PART_STEPS 99999999999999999999\nCOL_STEPS -99999999999999999999\n",
     "PART_STEPS = 9223372036854775807\nCOL_STEPS = -9223372036854775808\n", "",
     [](const Configuration& c) {
       // Twenty nines exceed even 64 bits, so the clamped limit is what is kept and echoed. It
       // still lies outside the 32-bit field, so a check can tell it from a usable count.
       EXPECT_EQ(whole_as_read(c, *find_keyword("PART_STEPS")), INT64_MAX);
       EXPECT_EQ(whole_as_read(c, *find_keyword("COL_STEPS")), INT64_MIN);
     }},
    {"IntegerInRangeAfterOneBeyond", "COL_STEPS 4294967305\nCOL_STEPS 9\n",
     "COL_STEPS = 4294967305\nCOL_STEPS = 9\n", "",
     [](const Configuration& c) {
       EXPECT_EQ(c.eruption.col_steps, 9);
       // The second line must also replace the wide number kept from the first. If 4294967305 were
       // left behind, a later check would refuse a file whose last value is good.
       EXPECT_EQ(whole_as_read(c, *find_keyword("COL_STEPS")), 9);
     }},
    {"IntegerTextReadsZero", "PART_STEPS many\n", "PART_STEPS = 0\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.part_steps, 0); }},
    {"FloatTextReadsZero", "VENT_EASTING east\n", "VENT_EASTING = 0\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.vent_easting, 0.0); }},
    {"FloatLongestLeadingNumber", "ERUPTION_MASS 2.5e10kg\nALPHA 3,5\n",
     "ERUPTION_MASS = 2.5e+10\n", "",
     [](const Configuration& c) {
       // Conversion takes the longest leading number: the exponent belongs to it, the unit "kg"
       // does not.
       EXPECT_EQ(c.eruption.eruption_mass, 2.5e10);
       // The comma ends the number, giving 3 and not 3.5. ALPHA has no echo in this row because
       // the model number read so far is not 2.
       EXPECT_EQ(c.eruption.alpha, 3.0);
     }},
    {"PlumeModelTextReadsZero", "PLUME_MODEL two\n", UNIFORM_ECHO, "",
     [](const Configuration& c) {
       // Text converts to 0, and 0 is a real model, so the uniform model is selected and announced
       // as if the file had said 0.
       EXPECT_EQ(c.plume_model_read, 0);
       EXPECT_EQ(c.eruption.plume_model, 0);
     }},
    // A number of no model, however wide: no model selected, the number kept for the check.
    {"PlumeModelReadWide", "PLUME_MODEL 4294967298\n", "", "",
     [](const Configuration& c) {
       // 4294967298 is 2^32 + 2; cut to 32 bits it would silently select model 2, the beta
       // distribution.
       EXPECT_EQ(c.plume_model_read, 4294967298);
       EXPECT_EQ(c.eruption.plume_model, NO_PLUME_MODEL);
     }},

    // The lower bound of the diffusion coefficient.
    {"DiffusionBelowOneStoresOne", "DIFFUSION_COEFFICIENT 0.5\n", "DIFFUSION_COEFFICIENT=1\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.diffusion_coefficient, 1.0); }},
    {"DiffusionNegativeStoresOne", "DIFFUSION_COEFFICIENT -250\n", "DIFFUSION_COEFFICIENT=1\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.diffusion_coefficient, 1.0); }},
    {"DiffusionAboveOneAsRead", "DIFFUSION_COEFFICIENT 250.4\n", "DIFFUSION_COEFFICIENT=250\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.diffusion_coefficient, 250.4); }},
    {"DiffusionNanAsRead", "DIFFUSION_COEFFICIENT nan\n", "DIFFUSION_COEFFICIENT=nan\n", "",
     [](const Configuration& c) { EXPECT_TRUE(std::isnan(c.eruption.diffusion_coefficient)); }},
    {"DiffusionMissingStaysZero", "EDDY_CONST 0.04\n", "EDDY_CONST=0.04\n", "",
     [](const Configuration& c) {
       // The lower bound of 1 is applied when the key is read, not to the finished record, so a
       // file without the key leaves 0 and not 1.
       EXPECT_EQ(c.eruption.diffusion_coefficient, 0.0);
       // The comparison is exact, so the value must stay in double precision all the way: 0.04
       // passed through a float would no longer be equal.
       EXPECT_EQ(c.eruption.eddy_const, 0.04);
     }},

    // Echo conditions follow the plume model read so far.
    {"PlumeRatioEchoedOnlyWhileModelZero", "PLUME_RATIO 0.3\nPLUME_MODEL 2\nPLUME_RATIO 0.4\n",
     "PLUME_RATIO = 0.30\n", BETA_ECHO,
     [](const Configuration& c) { EXPECT_EQ(c.eruption.plume_ratio, 0.4); }},
    {"AlphaBetaEchoedOnlyWhileModelTwo", "ALPHA 3\nBETA 1.5\nPLUME_MODEL 2\nALPHA 4\nBETA 2.5\n",
     "ALPHA = 4\nBETA = 2.5\n", BETA_ECHO,
     [](const Configuration& c) {
       // The first pair, 3 and 1.5, is stored without an echo because model 2 has not been read
       // yet. The second pair overwrites it and is echoed, so only 4 and 2.5 appear on standard
       // error.
       EXPECT_EQ(c.eruption.alpha, 4.0);
       EXPECT_EQ(c.eruption.beta, 2.5);
     }},
    {"AlphaAboveModelTwoStoredNotEchoed", "ALPHA 3.25\nPLUME_MODEL 2\n", "", BETA_ECHO,
     [](const Configuration& c) { EXPECT_EQ(c.eruption.alpha, 3.25); }},
    {"ColumnBetaEchoedOnlyWhileModelOne", "COLUMN_BETA 0.5\nPLUME_MODEL 1\nCOLUMN_BETA 0.7\n",
     LOGNORMAL_ECHO + "COLUMN_BETA = 0.7\n", "",
     [](const Configuration& c) {
       // The first value, 0.5, comes before the model line: stored, not echoed, then replaced by
       // 0.7.
       EXPECT_EQ(c.eruption.column_beta, 0.7);
       EXPECT_EQ(c.eruption.plume_model, 1);
     }},
    {"ModelZeroEchoesOnlyPlumeRatio",
     "PLUME_MODEL 0\nPLUME_RATIO 0.25\nALPHA 3\nBETA 2\nCOLUMN_BETA 1\n",
     UNIFORM_ECHO + "PLUME_RATIO = 0.25\n", "",
     [](const Configuration& c) {
       EXPECT_EQ(c.eruption.plume_model, 0);
       EXPECT_EQ(c.eruption.plume_ratio, 0.25);
       // The model decides what is echoed, not what is stored: the three values that belong to
       // other models are kept although standard error does not mention them.
       EXPECT_EQ(c.eruption.alpha, 3.0);
       EXPECT_EQ(c.eruption.beta, 2.0);
       EXPECT_EQ(c.eruption.column_beta, 1.0);
     }},
    {"ModelOneEchoesOnlyColumnBeta", "PLUME_MODEL 1\nPLUME_RATIO 0.25\nALPHA 3\nCOLUMN_BETA 0.2\n",
     LOGNORMAL_ECHO + "COLUMN_BETA = 0.2\n", "",
     [](const Configuration& c) {
       // The ratio is silent here because the model number read is 1. With no model line at all it
       // would be echoed, since that number starts at 0, as the first line of
       // PlumeRatioEchoedOnlyWhileModelZero shows.
       EXPECT_EQ(c.eruption.plume_ratio, 0.25);
       EXPECT_EQ(c.eruption.alpha, 3.0);
     }},

    // The plume model table.
    {"ModelSevenLeavesNoModel", "PLUME_MODEL 7\nPLUME_RATIO 0.3\n", "", "",
     [](const Configuration& c) {
       // The number is kept exactly as read even though no model has it, so that it can be named
       // when it is refused. The selection is a separate field and stays empty.
       EXPECT_EQ(c.plume_model_read, 7);
       EXPECT_EQ(c.eruption.plume_model, NO_PLUME_MODEL);
       EXPECT_EQ(c.eruption.plume_ratio, 0.3);
     }},
    {"ModelNegativeLeavesNoModel", "PLUME_MODEL -1\n", "", "",
     [](const Configuration& c) {
       // A negative number is handled like one past the end of the model table: kept as read,
       // selecting nothing.
       EXPECT_EQ(c.plume_model_read, -1);
       EXPECT_EQ(c.eruption.plume_model, NO_PLUME_MODEL);
     }},
    {"ModelTwoThenSevenKeepsBeta",
     "PLUME_MODEL 2\nPLUME_MODEL 7\nPLUME_RATIO 0.3\nALPHA 3\nBETA 2\n", "", BETA_ECHO,
     [](const Configuration& c) {
       // This row separates the two fields. The echoes follow the number read, now 7, so ALPHA and
       // BETA are silent although the beta model is still selected. Testing the selected model
       // instead would echo both.
       EXPECT_EQ(c.plume_model_read, 7);
       EXPECT_EQ(c.eruption.plume_model, 2);
       EXPECT_EQ(c.eruption.plume_ratio, 0.3);
       EXPECT_EQ(c.eruption.alpha, 3.0);
       EXPECT_EQ(c.eruption.beta, 2.0);
     }},
    {"LaterModelReplacesEarlier", "PLUME_MODEL 1\nPLUME_MODEL 2\nPLUME_MODEL 0\n",
     LOGNORMAL_ECHO + UNIFORM_ECHO, BETA_ECHO,
     [](const Configuration& c) {
       // Each valid model line is announced when it is read, so three announcements appear, two on
       // standard error and one on the log; the record shows just the last.
       EXPECT_EQ(c.plume_model_read, 0);
       EXPECT_EQ(c.eruption.plume_model, 0);
     }},

    // Repeated keys: the last value stands, every line is echoed.
    {"RepeatedKeyLastWinsBothEchoed", "COL_STEPS 5\nCOL_STEPS 8\n",
     "COL_STEPS = 5\nCOL_STEPS = 8\n", "",
     [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 8); }},

    // Lines longer than one read come in pieces.
    {"LongCommentTailIsALine", LONG_COMMENT_HEAD + "COL_STEPS 3" + std::string(40, ' ') + "\n",
     "COL_STEPS = 3\n", "", [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 3); }},
    {"CommentOfExactlyOneReadLeavesNewlinePiece", LONG_COMMENT_HEAD + "\nCOL_STEPS 4\n",
     "COL_STEPS = 4\n", "", [](const Configuration& c) { EXPECT_EQ(c.eruption.col_steps, 4); }},
    {"LongCommentTailStartingWithSpaceSkipped", LONG_COMMENT_HEAD + " COL_STEPS 3\n", "", "",
     expect_pristine},
    {"LongKeywordLineSecondPieceIsALine", "COL_STEPS 5" + std::string(188, ' ') + "PART_STEPS 7\n",
     "COL_STEPS = 5\nPART_STEPS = 7\n", "",
     [](const Configuration& c) {
       // "COL_STEPS 5" is 11 bytes and the 188 spaces bring it to 199, one full read. The next
       // read starts at PART_STEPS, so one line of the file sets two fields.
       EXPECT_EQ(c.eruption.col_steps, 5);
       EXPECT_EQ(c.eruption.part_steps, 7);
     }},

    // Every keyword once, with the format of each echo.
    {"EveryKeyword",
     "PLUME_MODEL 2\n"
     "DIFFUSION_COEFFICIENT 250.6\n"
     "EDDY_CONST 0.04\n"
     "FALL_TIME_THRESHOLD 350\n"
     "LITHIC_DENSITY 2650\n"
     "PUMICE_DENSITY 1050\n"
     "PART_STEPS 9\n"
     "COL_STEPS 16\n"
     "PLUME_RATIO 0.3\n"
     "ALPHA 3\n"
     "BETA 2.5\n"
     "PLUME_HEIGHT 7500.4\n"
     "ERUPTION_MASS 2e10\n"
     "MAX_GRAINSIZE -4\n"
     "MIN_GRAINSIZE 5\n"
     "MEDIAN_GRAINSIZE 0.5\n"
     "STD_GRAINSIZE 1.6\n"
     "VENT_EASTING 532000\n"
     "VENT_NORTHING 1378000\n"
     "VENT_ELEVATION 750\n"
     "COLUMN_BETA 0.3\n",
     "DIFFUSION_COEFFICIENT=251\n"
     "EDDY_CONST=0.04\n"
     "FALL_TIME_THRESHOLD=350\n"
     "LITHIC_DENSITY=2650\n"
     "PUMICE_DENSITY=1050\n"
     "PART_STEPS = 9\n"
     "COL_STEPS = 16\n"
     "ALPHA = 3\n"
     "BETA = 2.5\n"
     "PLUME_HEIGHT = 7500\n"
     "ERUPTION_MASS = 2e+10\n"
     "MAX_GRAINSIZE = -4 (phi)\n"
     "MIN_GRAINSIZE = 5 (phi)\n"
     "MEDIAN_GRAINSIZE = 0.5 (phi)\n"
     "STD_GRAINSIZE = 1.6 (phi)\n"
     "VENT_EASTING = 532000\n"
     "VENT_NORTHING = 1378000\n"
     "VENT_ELEVATION = 750\n",
     BETA_ECHO,
     [](const Configuration& c) {
       // The file has 21 keys, and 18 echo on standard error. PLUME_MODEL goes to the log, while
       // PLUME_RATIO and COLUMN_BETA are silent under model 2.
       EXPECT_EQ(c.plume_model_read, 2);
       EXPECT_EQ(c.eruption.plume_model, 2);
       // Rounding belongs to the echo alone: 250.6 is shown as 251 and, further down, the plume
       // height 7500.4 as 7500, but the record keeps the fractions.
       EXPECT_EQ(c.eruption.diffusion_coefficient, 250.6);
       EXPECT_EQ(c.eruption.eddy_const, 0.04);
       EXPECT_EQ(c.eruption.fall_time_threshold, 350.0);
       EXPECT_EQ(c.eruption.lithic_density, 2650.0);
       EXPECT_EQ(c.eruption.pumice_density, 1050.0);
       EXPECT_EQ(c.eruption.part_steps, 9);
       EXPECT_EQ(c.eruption.col_steps, 16);
       // Not echoed under model 2, so this check is the one sign that the line was read; the same
       // goes for COLUMN_BETA at the end.
       EXPECT_EQ(c.eruption.plume_ratio, 0.3);
       EXPECT_EQ(c.eruption.alpha, 3.0);
       EXPECT_EQ(c.eruption.beta, 2.5);
       EXPECT_EQ(c.eruption.plume_height, 7500.4);
       EXPECT_EQ(c.eruption.eruption_mass, 2e10);
       EXPECT_EQ(c.eruption.max_grainsize, -4.0);
       EXPECT_EQ(c.eruption.min_grainsize, 5.0);
       EXPECT_EQ(c.eruption.median_grainsize, 0.5);
       EXPECT_EQ(c.eruption.std_grainsize, 1.6);
       EXPECT_EQ(c.eruption.vent_easting, 532000.0);
       EXPECT_EQ(c.eruption.vent_northing, 1378000.0);
       EXPECT_EQ(c.eruption.vent_elevation, 750.0);
       EXPECT_EQ(c.eruption.column_beta, 0.3);
     }},
    // The aggregated fraction's bounds and the posterior's keys, each into its field, echoed
    // with %g or as the whole number read, and noted as given; a key not in the file is not.
    {"FractionBoundsAndPosterior",
     "MIN_AGGREGATE_FRACTION 0.25\nMAX_AGGREGATE_FRACTION 0.75\nPOSTERIOR_WALKERS 64\n"
     "POSTERIOR_STEPS 5000.9\nPOSTERIOR_BURN 1000\nLOAD_ERROR 0.125\nCLASS_ERROR 0.5\n"
     "PRIOR_LOG10_MASS_MEAN 11.5\nPRIOR_LOG10_MASS_SD 0.5\nPRIOR_ALPHA_MEAN 3\n"
     "PRIOR_ALPHA_SD 1\nPRIOR_MEDIAN_PHI_MEAN 1.5\nPRIOR_MEDIAN_PHI_SD 0.75\n"
     "PRIOR_PLUME_HEIGHT_MEAN 14000\nPRIOR_PLUME_HEIGHT_SD 1000\n"
     "PRIOR_AGGREGATE_FRACTION_MEAN 0.6\n",
     "MIN_AGGREGATE_FRACTION = 0.25\nMAX_AGGREGATE_FRACTION = 0.75\nPOSTERIOR_WALKERS = 64\n"
     "POSTERIOR_STEPS = 5000\nPOSTERIOR_BURN = 1000\nLOAD_ERROR = 0.125\nCLASS_ERROR = 0.5\n"
     "PRIOR_LOG10_MASS_MEAN = 11.5\nPRIOR_LOG10_MASS_SD = 0.5\nPRIOR_ALPHA_MEAN = 3\n"
     "PRIOR_ALPHA_SD = 1\nPRIOR_MEDIAN_PHI_MEAN = 1.5\nPRIOR_MEDIAN_PHI_SD = 0.75\n"
     "PRIOR_PLUME_HEIGHT_MEAN = 14000\nPRIOR_PLUME_HEIGHT_SD = 1000\n"
     "PRIOR_AGGREGATE_FRACTION_MEAN = 0.6\n",
     "",
     [](const Configuration& c) {
       EXPECT_EQ(c.search.box.min_aggregate_fraction, 0.25);
       EXPECT_EQ(c.search.box.max_aggregate_fraction, 0.75);
       EXPECT_EQ(c.eruption.aggregation.fraction, 0.0);  // until the checks have passed
       const PosteriorSettings& p = c.posterior;
       EXPECT_EQ(p.walkers, 64);
       // Whole numbers stop at the decimal point and are not rounded: 5000.9 gives 5000, and the
       // echo shows the number as converted.
       EXPECT_EQ(p.steps, 5000);
       EXPECT_EQ(p.burn, 1000);
       EXPECT_EQ(p.load_error, 0.125);
       EXPECT_EQ(p.class_error, 0.5);
       EXPECT_EQ(p.log10_mass.mean, 11.5);
       EXPECT_EQ(p.log10_mass.sd, 0.5);
       EXPECT_EQ(p.alpha.mean, 3.0);
       EXPECT_EQ(p.alpha.sd, 1.0);
       EXPECT_EQ(p.median_phi.mean, 1.5);
       EXPECT_EQ(p.median_phi.sd, 0.75);
       EXPECT_EQ(p.plume_height.mean, 14000.0);
       EXPECT_EQ(p.plume_height.sd, 1000.0);
       EXPECT_EQ(p.aggregate_fraction.mean, 0.6);
       // NaN compares unequal to everything, itself included, so an equality check could not be
       // used here.
       EXPECT_TRUE(std::isnan(p.aggregate_fraction.sd));
       // The set of given keys is indexed by a keyword's place in the keyword table. It answers
       // whether the file named a key, which the stored value alone may not tell when it equals
       // the default.
       EXPECT_TRUE(c.given.has(keyword_index(*find_keyword("PRIOR_AGGREGATE_FRACTION_MEAN"))));
       EXPECT_FALSE(c.given.has(keyword_index(*find_keyword("PRIOR_AGGREGATE_FRACTION_SD"))));
       // A token matches a keyword it begins with. MIN_AGGREGATE_FRACTION and its relatives merely
       // contain this name, so they must not mark AGGREGATE_FRACTION as given.
       EXPECT_FALSE(c.given.has(keyword_index(*find_keyword("AGGREGATE_FRACTION"))));
     }},
    // Without them: the fraction not searched, the sampler's defaults, half the steps burnt.
    {"PosteriorDefaults", "COL_STEPS 3\n", "COL_STEPS = 3\n", "",
     [](const Configuration& c) {
       EXPECT_FALSE(aggregate_fraction_searched(c.search.box));
       EXPECT_EQ(c.posterior.walkers, 32);
       EXPECT_EQ(c.posterior.steps, 2000);
       // Asked through burn_of because the number depends on the steps when POSTERIOR_BURN is
       // absent: 2000 / 2 = 1000.
       EXPECT_EQ(burn_of(c.posterior), 1000);
       EXPECT_EQ(c.posterior.load_error, 0.0);
       EXPECT_TRUE(std::isnan(c.posterior.plume_height.mean));
     }},
};

// GoogleTest builds a new fixture for each test, so each row starts from a default record and its
// own log stream, and nothing read by one test reaches the next.
class ConfigReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  Configuration config;
  // Null until SetUp has opened it, which is what lets TearDown tell whether there is a stream to
  // close.
  FILE* log = nullptr;

  void SetUp() override {
    log = tmpfile();
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, hence the
    // null check there: fclose must not be given a null pointer.
    ASSERT_NE(log, nullptr);
  }
  void TearDown() override {
    if (log != nullptr) fclose(log);
  }

  // Reads the configuration at `path` into `config`; *err gets what was written on standard
  // error.
  Status read(const std::string& path, std::string* err) {
    // Capture has to start before the call and be ended by GetCapturedStderr after it. A return in
    // between would leave standard error redirected, and GoogleTest allows one such capture at a
    // time.
    testing::internal::CaptureStderr();
    Status status = read_config(path.c_str(), PLUME_MODELS, log, config);
    *err = testing::internal::GetCapturedStderr();
    return status;
  }
};

// Adds the row parameter to the shared fixture. The single tests below use the base fixture
// directly, since they set up the record themselves and have no row.
class ConfigReader : public ConfigReaderTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigReader, GivesRecordEchoesAndLog) {
  const ConfigCase& c = GetParam();
  std::string path = dir.file("config.txt");
  write_file(path, c.content);
  std::string err;
  // OK is expected for every row, even those with unusable values: the reader reports failure for
  // a file it cannot read, while doubtful numbers are recorded for later checks.
  EXPECT_EQ(read(path, &err), STATUS_OK);
  // These are non-fatal checks, so a wrong echo does not hide what happened to the log or the
  // record: all three are reported in one run.
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(stream_text(log), c.log);
  c.check(config);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigReader, ::testing::ValuesIn(CONFIG_CASES),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                           // Replaces the default numbering, so that a test is called
                           // Files/ConfigReader.GivesRecordEchoesAndLog/EmptyFile and can be
                           // picked by name in a filter.
                           return std::string(info.param.name);
                         });

// A file that names no key leaves what was in the record before; a reader that cleared the
// record or filled in defaults would lose it.
TEST_F(ConfigReaderTest, KeysNotInTheFileKeepTheirValues) {
  // The values set here differ from what a default record holds for the eruption fields, so a
  // reset by the reader would show.
  config.eruption.alpha = 7.0;
  config.eruption.plume_model = 1;
  // Set along with the selected model, because the reader keeps the number read and the model
  // selected as two fields and either could be lost on its own.
  config.plume_model_read = 1;
  config.eruption.part_steps = 12;
  config.search.box.min_plume_height = 3000.0;
  std::string path = dir.file("config.txt");
  write_file(path, "COL_STEPS 3\n");
  std::string err;
  EXPECT_EQ(read(path, &err), STATUS_OK);
  EXPECT_EQ(config.eruption.alpha, 7.0);
  EXPECT_EQ(config.eruption.plume_model, 1);
  EXPECT_EQ(config.plume_model_read, 1);
  EXPECT_EQ(config.eruption.part_steps, 12);
  // The one key in the file must arrive; otherwise a reader that did nothing would pass the rest
  // of this test.
  EXPECT_EQ(config.eruption.col_steps, 3);
  EXPECT_EQ(config.search.box.min_plume_height, 3000.0);
}

TEST_F(ConfigReaderTest, MissingFileFailsAndChangesNothing) {
  // Values other than 0, so that a record cleared before the failed open would be noticed.
  config.eruption.alpha = 7.0;
  config.eruption.col_steps = 3;
  std::string path = dir.file("no-such-config.txt");
  std::string err;
  // Despite the word "Exiting" in its message, the reader returns a status and leaves ending the
  // program to its caller; otherwise this test could not go on.
  EXPECT_EQ(read(path, &err), STATUS_FAILED);
  // The reason in the second brackets is the system's own text for a file that does not exist, so
  // this comparison depends on the platform's wording.
  EXPECT_EQ(err, "Cannot open configuration file=[" + path +
                     "]:[No such file or directory]. Exiting.\n");
  // The failure is reported on standard error alone; the log stream stays empty.
  EXPECT_EQ(stream_text(log), "");
  EXPECT_EQ(config.eruption.alpha, 7.0);
  EXPECT_EQ(config.eruption.col_steps, 3);
}

// A directory reads as an empty stream on some systems; it must fail like a missing file.
TEST_F(ConfigReaderTest, DirectoryFailsAsCannotOpen) {
  config.eruption.alpha = 7.0;
  std::string err;
  // The test's own temporary directory serves as the path. Taken for an empty file it would give
  // OK and no message, just as the EmptyFile row does.
  EXPECT_EQ(read(dir.path, &err), STATUS_FAILED);
  EXPECT_EQ(err, "Cannot open configuration file=[" + dir.path + "]:[Is a directory]. Exiting.\n");
  // The record must survive this failure as it does that of a missing file.
  EXPECT_EQ(config.eruption.alpha, 7.0);
}

}  // namespace
