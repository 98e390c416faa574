// The command line's options, run as a user runs the program: every refusal is one line on
// standard error with status 1, written before the log file is made and before VULMAR_SEED is
// read; --help and --version; the command line without options as before.
#include <gtest/gtest.h>

#include <string>

#include "small_run.hpp"
#include "support.hpp"

namespace {

// Compared whole with standard error by the test of wrong counts at the end, so the spelling and
// both trailing newlines are part of what is expected. It is the answer to a wrong number of plain
// arguments; once an option or the separator has been given, the line from files() is expected
// instead.
const std::string USAGE =
    "Missing comand line arguments,\nUSAGE: <program name> <config file> <points file> "
    "<wind file>\n\n";

// One row of the refusal table. The name becomes the last part of the test's name, so it must be
// unique in the table and hold only letters, digits and underscores. In args single quotes group
// as in a shell: the row grid_leading_blank needs them to get a blank inside one argument.
struct Refused {
  const char* name;
  std::string args;
  std::string message;  // the one line on standard error, without its newline
};

// The line expected for an option the program does not know. Pass x without any value: the row
// with --bogus=3 expects '--bogus' alone in the quotes.
std::string unknown(const std::string& x) {
  return "vulmar: unknown option '" + x + "'; see vulmar --help.";
}
// The line expected when the arguments left after the options are not exactly three. Here n counts
// those left over, not the whole command line: "--forward config.txt points.txt" gives 2, and ARGS
// followed by one more word gives 4.
std::string files(int n) {
  return "vulmar: give CONFIG POINTS WIND after the options (got " + std::to_string(n) + ").";
}
// A rectangle that is accepted, so that a row using it is refused for something else. The span of
// 2000 at a spacing of 500 makes 5 nodes each way, far under the limit. The blanks at both ends
// let it be joined directly between two options.
const std::string GRID = " --grid 531000,533000,1377000,1379000,500 ";

class OptionRefusal : public ::testing::TestWithParam<Refused> {};

// Runs once for each row of the table. The three input files are written even though no row should
// get as far as reading them: without them a missing file could end the run with status 1 too, and
// hide that the option had been let through.
TEST_P(OptionRefusal, OneLineStatusOneBeforeTheLogAndTheSeed) {
  TempDir dir;
  write_file(dir.file("config.txt"), CONFIG);
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  // A seed that the seed reader refuses: an option refusal must come first.
  RunResult r = run_vulmar(dir.path, GetParam().args, "VULMAR_SEED=not-a-seed");
  EXPECT_EQ(r.status, 1);
  // Equality and not a search, so a second message or a usage text after the refusal fails the row
  // as well.
  EXPECT_EQ(r.err, GetParam().message + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists(dir.file("node_")));
  EXPECT_FALSE(file_exists(dir.file("deposit.asc")));
}

// Rows with two mistakes fix which one is reported: the earliest in argument order, judged with
// the whole line known. So "--classes --bogus" complains of --classes, while in "--classes
// --forward --grid-file x" the later --forward satisfies --classes and the complaint moves on to
// --grid-file. Grid messages quote the text as typed but compare numbers: 3 against 3.0 is refused
// as equal and still printed "3.0". In the last row 1e308 - (-1e308) exceeds the largest double,
// hence "inf" columns, beside 1/1 + 1 = 2 rows. The function at the end takes each test's name
// from its row.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRefusal,
    ::testing::Values(
        Refused{"unknown", "--bogus " + ARGS, unknown("--bogus")},
        Refused{"unknown_with_value", "--bogus=3 " + ARGS, unknown("--bogus")},
        Refused{"unknown_after_forward", "--forward --Forward " + ARGS, unknown("--Forward")},
        // getopt_long would take these abbreviations for --forward and --grid-file.
        Refused{"abbreviation", "--forw " + ARGS, unknown("--forw")},
        Refused{"abbreviation_with_value", "--forward --grid-f=x " + ARGS, unknown("--grid-f")},
        Refused{"ambiguous_abbreviation", "--forward --gri 1 " + ARGS, unknown("--gri")},
        Refused{"report_with_forward", "--report out --forward " + ARGS,
                "vulmar: option '--report' goes with the inversion, not with --forward."},
        Refused{"forward_with_report", "--forward --report out " + ARGS,
                "vulmar: option '--report' goes with the inversion, not with --forward."},
        Refused{"report_without_value", "--report",
                "vulmar: option '--report' needs its value."},
        Refused{"report_empty", "--report= " + ARGS,
                "vulmar: option '--report' needs a directory name."},
        Refused{"report_abbreviated", "--rep out " + ARGS, unknown("--rep")},
        Refused{"value_to_a_switch", "--forward=yes " + ARGS,
                "vulmar: option '--forward' takes no value."},
        Refused{"value_to_classes", "--forward --classes=1 " + ARGS,
                "vulmar: option '--classes' takes no value."},
        Refused{"grid_without_value", "--forward --grid",
                "vulmar: option '--grid' needs its value WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION]."},
        Refused{"grid_file_without_value", "--forward" + GRID + "--grid-file",
                "vulmar: option '--grid-file' needs its value."},
        Refused{"grid_file_empty", "--forward" + GRID + "--grid-file= " + ARGS,
                "vulmar: option '--grid-file' needs a file name."},
        Refused{"classes_without_forward", "--classes " + ARGS,
                "vulmar: option '--classes' needs --forward."},
        Refused{"grid_without_forward", GRID + ARGS, "vulmar: option '--grid' needs --forward."},
        Refused{"grid_file_without_forward", "--grid-file x.asc " + ARGS,
                "vulmar: option '--grid-file' needs --forward."},
        Refused{"grid_file_without_grid", "--forward --grid-file x.asc " + ARGS,
                "vulmar: option '--grid-file' needs --grid."},
        // The wind profile alone: no mode, map or report beside it, in either order.
        Refused{"wind_profile_with_forward", "--wind-profile --forward " + ARGS,
                "vulmar: option '--forward' does not go with --wind-profile."},
        Refused{"forward_with_wind_profile", "--forward --wind-profile " + ARGS,
                "vulmar: option '--forward' does not go with --wind-profile."},
        Refused{"wind_profile_with_report", "--wind-profile --report out " + ARGS,
                "vulmar: option '--report' does not go with --wind-profile."},
        Refused{"wind_profile_with_grain_sizes", "--wind-profile --grain-sizes g.txt " + ARGS,
                "vulmar: option '--grain-sizes' does not go with --wind-profile."},
        Refused{"wind_profile_with_value", "--wind-profile=yes " + ARGS,
                "vulmar: option '--wind-profile' takes no value."},
        // The first refusal in argument order wins, whichever kind it is.
        Refused{"needs_forward_before_unknown", "--classes --bogus " + ARGS,
                "vulmar: option '--classes' needs --forward."},
        Refused{"unknown_before_needs_forward", "--bogus --classes " + ARGS, unknown("--bogus")},
        Refused{"bad_grid_before_unknown", "--forward --grid 1,2 --bogus " + ARGS,
                "vulmar: option '--grid' takes 5 or 6 values WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION], got 2."},
        Refused{"unknown_before_help", "--bogus --help", unknown("--bogus")},
        // --forward given after the option that needs it still counts.
        Refused{"forward_later_counts", "--classes --forward --grid-file x " + ARGS,
                "vulmar: option '--grid-file' needs --grid."},
        Refused{"no_files", "--forward", files(0)},
        Refused{"two_files", "--forward config.txt points.txt", files(2)},
        Refused{"four_files", "--forward " + ARGS + " extra", files(4)},
        Refused{"only_the_separator", "--", files(0)},
        Refused{"separator_then_two", "-- config.txt points.txt", files(2)},
        // Never reordered: an option after the first file is a file.
        Refused{"option_after_files", "--forward " + ARGS + " --classes", files(4)},
        Refused{"option_after_separator", "--forward -- --classes " + ARGS, files(4)},
        // The value is the next argument, whatever it looks like.
        Refused{"grid_takes_the_next_argument", "--forward --grid --classes " + ARGS,
                "vulmar: option '--grid' takes 5 or 6 values WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION], got 1."},
        // The rectangle.
        Refused{"grid_four_values", "--forward --grid 1,2,3,4 " + ARGS,
                "vulmar: option '--grid' takes 5 or 6 values WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION], got 4."},
        Refused{"grid_seven_values", "--forward --grid 1,2,3,4,1,0,0 " + ARGS,
                "vulmar: option '--grid' takes 5 or 6 values WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION], got 7."},
        Refused{"grid_empty_value", "--forward --grid= " + ARGS,
                "vulmar: option '--grid' takes 5 or 6 values WEST,EAST,SOUTH,NORTH,SPACING[,ELEVATION], got 1."},
        Refused{"grid_empty_field", "--forward --grid 1,,3,4,1 " + ARGS,
                "vulmar: option '--grid': EAST '' is not a finite number."},
        Refused{"grid_text", "--forward --grid 1,2,3,4,one " + ARGS,
                "vulmar: option '--grid': SPACING 'one' is not a finite number."},
        Refused{"grid_trailing_text", "--forward --grid 1,2,3m,4,1 " + ARGS,
                "vulmar: option '--grid': SOUTH '3m' is not a finite number."},
        Refused{"grid_leading_blank", "--forward --grid '1, 2,3,4,1' " + ARGS,
                "vulmar: option '--grid': EAST ' 2' is not a finite number."},
        Refused{"grid_nan", "--forward --grid nan,2,3,4,1 " + ARGS,
                "vulmar: option '--grid': WEST 'nan' is not a finite number."},
        Refused{"grid_infinite", "--forward --grid 1,2,3,inf,1 " + ARGS,
                "vulmar: option '--grid': NORTH 'inf' is not a finite number."},
        Refused{"grid_overflow", "--forward --grid 1,2,3,1e999,1 " + ARGS,
                "vulmar: option '--grid': NORTH '1e999' is not a finite number."},
        Refused{"grid_elevation_nan", "--forward --grid 1,2,3,4,1,nan " + ARGS,
                "vulmar: option '--grid': ELEVATION 'nan' is not a finite number."},
        Refused{"west_above_east", "--forward --grid 2,1,3,4,1 " + ARGS,
                "vulmar: option '--grid': WEST 2 must be below EAST 1."},
        Refused{"west_at_east", "--forward --grid 1,1,3,4,1 " + ARGS,
                "vulmar: option '--grid': WEST 1 must be below EAST 1."},
        Refused{"south_above_north", "--forward --grid 1,2,4,3,1 " + ARGS,
                "vulmar: option '--grid': SOUTH 4 must be below NORTH 3."},
        Refused{"south_at_north", "--forward --grid=1,2,3,3.0,1 " + ARGS,
                "vulmar: option '--grid': SOUTH 3 must be below NORTH 3.0."},
        Refused{"spacing_zero", "--forward --grid 1,2,3,4,0 " + ARGS,
                "vulmar: option '--grid': SPACING 0 must be above 0."},
        Refused{"spacing_negative", "--forward --grid 1,2,3,4,-1 " + ARGS,
                "vulmar: option '--grid': SPACING -1 must be above 0."},
        // 10001 x 10000 nodes is one row over the limit; the span overflows a double in the
        // last case.
        Refused{"too_many_nodes", "--forward --grid 0,10000,0,9999,1 " + ARGS,
                "vulmar: option '--grid' gives 10001 x 10000 nodes, more than 100000000."},
        Refused{"span_overflows", "--forward --grid -1e308,1e308,0,1,1 " + ARGS,
                "vulmar: option '--grid' gives inf x 2 nodes, more than 100000000."}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The accepted side of the limit, which the row too_many_nodes tests from above: 9999/1 + 1 =
// 10000 nodes each way, and their product is exactly 100000000, which is not "more than" the
// limit.
TEST(Options, HundredMillionNodesAreAllowed) {
  // 10000 x 10000 nodes: accepted by the options; the run then fails on the missing files,
  // after the log is made.
  TempDir dir;
  // The new directory is empty, so a, b and c name no files and the run stops at the first of
  // them, without a map of that size being computed.
  RunResult r = run_vulmar(dir.path, "--forward --grid 0,9999,0,9999,1 a b c");
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The log's
  // name coming first shows that the options had already been accepted.
  EXPECT_EQ(r.err.rfind("node_\nCannot open configuration file=[a]", 0), 0u) << r.err;
}

TEST(Options, HelpListsEveryOptionOnALineOfItsOwn) {
  TempDir dir;
  // --help wins over what follows it, even an unknown option, and needs no files; the table's row
  // unknown_before_help is the opposite order. The seed is one that would be refused, so status 0
  // also shows that help is answered before the seed is read.
  for (const char* args : {"--help", "--help --bogus", "--help " "config.txt", "--forward --help"}) {
    RunResult r = run_vulmar(dir.path, args, "VULMAR_SEED=not-a-seed");
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.err, "") << args;
    // The blank after "--grid" matters: without it the line of --grid-file would satisfy the
    // search too.
    for (const char* option :
         {"--forward", "--classes", "--grid ", "--grid-file", "--report", "--wind-profile",
          "--posterior", "--help", "--version"}) {
      // The newline and two blanks in front tie the match to the start of a line, so an option
      // merely mentioned in another's description does not count.
      EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos)
          << option << " in\n" << r.out;
    }
    EXPECT_FALSE(file_exists(dir.file("node_")));
  }
}

TEST(Options, VersionIsTheProjectsVersion) {
  TempDir dir;
  RunResult r = run_vulmar(dir.path, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("vulmar ") + VULMAR_VERSION + "\n");
  // X.Y.Z: three numbers and two dots.
  std::string version = r.out.substr(7);
  int parts = 0;
  // Each turn takes one number and the character that ends it. For "1.2.3\n" k goes 0, 2, 4 and
  // stops at 6, the length, with parts at 3.
  for (size_t k = 0; k < version.size(); parts++) {
    size_t digits = version.find_first_not_of("0123456789", k);
    // Equal positions mean a number without digits, as between the dots of "1..2".
    ASSERT_NE(digits, k) << r.out;
    // This has to stop the test and not just record a failure: with npos the next line would index
    // outside the string, and k = npos + 1 would wrap to 0 and repeat the loop for ever.
    ASSERT_NE(digits, std::string::npos) << r.out;
    EXPECT_EQ(version[digits], parts < 2 ? '.' : '\n') << r.out;
    k = digits + 1;
  }
  // An empty version never enters the loop, so only this count catches it.
  EXPECT_EQ(parts, 3) << r.out;
  EXPECT_EQ(r.err, "");
  // The first of the two asked for.
  EXPECT_EQ(run_vulmar(dir.path, "--version --help").out, r.out);
  EXPECT_EQ(run_vulmar(dir.path, "--help --version").out.rfind("Usage: vulmar", 0), 0u);
}

// The plain command line takes exactly three arguments. A single dash does not begin an option, so
// "-forward a b c" counts as four files and "- a" as two. Standard error must be the usage text
// alone, without the log's name that a run further on writes first.
TEST(Options, WithoutOptionsAWrongCountGivesTheUsageText) {
  TempDir dir;
  for (const char* args : {"", "a", "a b", "a b c d", "-forward a b c", "- a"}) {
    RunResult r = run_vulmar(dir.path, args, "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err, USAGE) << args;
    EXPECT_EQ(r.out, "") << args;
  }
}

// Each run has its own directory because both write node_ and plume2.dat under the same names; in
// a shared one the second run would overwrite what it is compared with. The seed must be the same
// for both, since the outputs are compared byte for byte.
TEST(Options, SeparatorAloneRunsTheInversionAsWithoutIt) {
  TempDir plain, separated;
  for (const TempDir* d : {&plain, &separated}) {
    write_file(d->file("config.txt"), CONFIG);
    write_file(d->file("points.txt"), POINTS);
    write_file(d->file("wind.txt"), WIND);
  }
  RunResult a = run_vulmar(plain.path, ARGS, "VULMAR_SEED=7");
  RunResult b = run_vulmar(separated.path, "-- " + ARGS, "VULMAR_SEED=7");
  // Without this, two runs failing in the same way would pass the comparisons below.
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(read_file(separated.file("node_")), read_file(plain.file("node_")));
  EXPECT_EQ(read_file(separated.file("plume2.dat")), read_file(plain.file("plume2.dat")));
}

TEST(Options, SingleDashArgumentIsAFile) {
  // Options are "--name": "-c" ends them and is the configuration file's name.
  TempDir dir;
  write_file(dir.file("-c"), CONFIG);
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  RunResult r = run_vulmar(dir.path, "--forward -c points.txt wind.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  // The forward table's heading on standard output shows that --forward, given before the file
  // named "-c", was still obeyed.
  EXPECT_EQ(r.out.rfind("# easting_m", 0), 0u);
}

}  // namespace
