// The points reader: skip rules, pieces of long lines, parse failures with their data-line
// number, the clearing of the calculated values, and a file that changes between the passes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alloc.hpp"
#include "input/points.hpp"
#include "support.hpp"

namespace {

// While set, the collector's allocation of uncollectable blocks is replaced by a block full of
// garbage bytes with a guard zone behind it, so that the clearing of the calculated values can be
// seen and a write past the point array shows in the guard. (Builds that allocate with calloc
// never come here; there the address sanitizer watches the bounds.)
bool garbage_blocks = false;
unsigned char* last_block = nullptr;
size_t last_block_bytes = 0;
constexpr size_t GUARD_BYTES = 4096;
constexpr unsigned char GARBAGE = 0xA5;

}  // namespace

extern "C" void* GC_malloc_uncollectable(size_t bytes) {
  static void* (*collector_malloc)(size_t) =
      (void* (*)(size_t))dlsym(RTLD_NEXT, "GC_malloc_uncollectable");
  if (!garbage_blocks) return collector_malloc(bytes);
  last_block = (unsigned char*)malloc(bytes + GUARD_BYTES);
  memset(last_block, GARBAGE, bytes + GUARD_BYTES);
  last_block_bytes = bytes;
  return last_block;
}

namespace {

using Values = std::array<double, 4>;  // easting, northing, elevation, observed mass

struct PointsCase {
  const char* name;
  std::string content;
  int part_steps;
  Status status;
  int count;                   // the data lines of the counting pass
  std::vector<Values> stored;  // the points read, in file order
  std::string err;
  std::string log;
};

void PrintTo(const PointsCase& c, std::ostream* os) { *os << c.name; }

std::string log_of(int n) { return "EXIT[get_points]:Read " + std::to_string(n) + " points.\n"; }
std::string parse_failure(int line, int ret) {
  return "[line=" + std::to_string(line) + ",ret=" + std::to_string(ret) +
         "] Did not read in 3 coordinates:[Success]\n";
}

const std::string PADDING_TO_ONE_READ(192, ' ');            // after "1 2 3 4": 199 bytes
const std::string COMMENT_OF_ONE_READ = "#" + std::string(198, 'x');  // 199 bytes

const Values P1{1, 2, 3, 4};
const Values P2{5, 6, 7, 8};

// The reader's status, as the table writes it.
constexpr Status OK = STATUS_OK;
constexpr Status FAILED = STATUS_FAILED;

const PointsCase POINTS_CASES[] = {
    {"OneLine", "1 2 3 4\n", 9, OK, 1, {P1}, "", log_of(1)},
    {"CommentsAndBlankLinesSkipped", "# e n z m\n\n1 2 3 4\n#\n\n5 6 7 8\n", 9, OK, 2, {P1, P2}, "",
     log_of(2)},
    {"ValuesAsWritten", "532000.5 1378000 -12.5 1e-3\n", 9, OK, 1,
     {{532000.5, 1378000, -12.5, 1e-3}}, "", log_of(1)},
    {"IndentedWithBlanksAndTabs", "   1 2 3 4\n\t\t5\t6\t7\t8\n", 9, OK, 2, {P1, P2}, "",
     log_of(2)},
    {"RestAfterFourthNumberIgnored", "1 2 3 4 5\n5 6 7 8 # sample B\n", 9, OK, 2, {P1, P2}, "",
     log_of(2)},
    {"CarriageReturnLineEnds", "1 2 3 4\r\n5 6 7 8\r\n", 9, OK, 2, {P1, P2}, "", log_of(2)},
    // A UTF-8 byte-order mark at the very start is skipped; anywhere else it is text.
    {"ByteOrderMarkAtTheStartSkipped", "\xEF\xBB\xBF# e n z m\n1 2 3 4\n", 9, OK, 1, {P1}, "", log_of(1)},
    {"ByteOrderMarkBeforeTheFirstPoint", "\xEF\xBB\xBF" "1 2 3 4\n5 6 7 8\n", 9, OK, 2, {P1, P2}, "",
     log_of(2)},
    {"ByteOrderMarkOnASecondLineFails", "1 2 3 4\n\xEF\xBB\xBF" "5 6 7 8\n", 9, FAILED, 2, {P1},
     parse_failure(2, 0), ""},
    {"LastLineWithoutNewline", "1 2 3 4\n5 6 7 8", 9, OK, 2, {P1, P2}, "", log_of(2)},
    {"EmptyFileGivesNoPoints", "", 9, OK, 0, {}, "", log_of(0)},
    {"OnlyCommentsGiveNoPoints", "# none\n\n\n#\n", 9, OK, 0, {}, "", log_of(0)},

    // Parse failures: ret is the number of values read, -1 when none could start.
    {"ThreeNumbersFail", "1 2 3\n", 9, FAILED, 1, {}, parse_failure(1, 3), ""},
    {"TwoNumbersThenTextFail", "1 2 x 4\n", 9, FAILED, 1, {}, parse_failure(1, 2), ""},
    {"TextFails", "easting northing elevation mass\n", 9, FAILED, 1, {}, parse_failure(1, 0), ""},
    {"SpaceFirstLineIsADataLine", " # indented note\n", 9, FAILED, 1, {}, parse_failure(1, 0), ""},
    {"BlankOnlyLineFails", "1 2 3 4\n  \t \n5 6 7 8\n", 9, FAILED, 3, {P1}, parse_failure(2, -1),
     ""},
    {"CarriageReturnOnlyLineFails", "1 2 3 4\r\n\r\n5 6 7 8\r\n", 9, FAILED, 3, {P1},
     parse_failure(2, -1), ""},
    {"FailureCountsDataLinesOnly", "# header\n1 2 3 4\n\n# c\n5 6 7 8\n#\n\n\nbad line\n", 9,
     FAILED, 3, {P1, P2}, parse_failure(3, 0), ""},

    // Lines longer than one read come in pieces, each a line of its own.
    {"LineOfExactlyOneReadLeavesNewlinePiece", "1 2 3 4" + PADDING_TO_ONE_READ + "\n", 9, OK, 1,
     {P1}, "", log_of(1)},
    {"LongDataLineGivesTwoPoints", "1 2 3 4" + PADDING_TO_ONE_READ + "5 6 7 8\n", 9, OK, 2,
     {P1, P2}, "", log_of(2)},
    {"LongCommentTailIsAPoint", COMMENT_OF_ONE_READ + "9 8 7 6\n", 9, OK, 1, {{9, 8, 7, 6}}, "",
     log_of(1)},
    {"LongCommentTailFails", COMMENT_OF_ONE_READ + "x\n1 2 3 4\n", 9, FAILED, 2, {},
     parse_failure(1, 0), ""},
    {"LongCommentTailStartingWithHashSkipped", COMMENT_OF_ONE_READ + "#more\n1 2 3 4\n", 9, OK, 1,
     {P1}, "", log_of(1)},

    // Any count of classes reads the same points; none is cleared past a point's capacity.
    {"NoClasses", "1 2 3 4\n5 6 7 8\n", 0, OK, 2, {P1, P2}, "", log_of(2)},
    {"NegativeClasses", "1 2 3 4\n5 6 7 8\n", -5, OK, 2, {P1, P2}, "", log_of(2)},
    {"FullCapacityOfClasses", "1 2 3 4\n5 6 7 8\n", 100, OK, 2, {P1, P2}, "", log_of(2)},
    {"ClassesBeyondCapacity", "1 2 3 4\n5 6 7 8\n", 101, OK, 2, {P1, P2}, "", log_of(2)},
    {"FarBeyondCapacity", "1 2 3 4\n5 6 7 8\n", 100000, OK, 2, {P1, P2}, "", log_of(2)},
};

class PointsReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  PointSet points;
  int part_steps = 9;
  FILE* log = nullptr;

  void SetUp() override {
    log = tmpfile();
    ASSERT_NE(log, nullptr);
  }
  void TearDown() override {
    garbage_blocks = false;
    if (log != nullptr) fclose(log);
    // A garbage block came from malloc, any other from the allocator.
    if ((unsigned char*)points.points == last_block)
      free(last_block);
    else
      vulmar_release(points.points);
    last_block = nullptr;
  }

  FILE* open_points(const std::string& content) {
    std::string path = dir.file("points.txt");
    write_file(path, content);
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    return f;
  }

  // Runs the reader on `in` with garbage-filled allocation; returns its status.
  Status read(FILE* in, std::string* err) {
    garbage_blocks = true;
    last_block = nullptr;
    testing::internal::CaptureStderr();
    Status status = read_points(in, "points.txt", part_steps, log, points);
    *err = testing::internal::GetCapturedStderr();
    garbage_blocks = false;
    return status;
  }

  // The point array is the reader's one allocation, of `count` points, and the guard behind
  // it is untouched. Builds that allocate with calloc leave this to the address sanitizer.
  void expect_nothing_written_past_the_array(int count) {
#ifndef VULMAR_PLAIN_ALLOC
    ASSERT_NE(last_block, nullptr) << "the reader's allocation was not seen";
    EXPECT_EQ((void*)last_block, (void*)points.points);
    EXPECT_EQ(last_block_bytes, (size_t)count * sizeof(Point));
    for (size_t b = last_block_bytes; b < last_block_bytes + GUARD_BYTES; b++)
      ASSERT_EQ(last_block[b], GARBAGE) << "written " << b - last_block_bytes
                                        << " bytes past the point array";
#else
    (void)count;
#endif
  }
};

class PointsReader : public PointsReaderTest, public ::testing::WithParamInterface<PointsCase> {};

TEST_P(PointsReader, ReadsOrRefusesTheFile) {
  const PointsCase& c = GetParam();
  part_steps = c.part_steps;
  FILE* in = open_points(c.content);
  ASSERT_NE(in, nullptr);
  std::string err;
  Status status = read(in, &err);
  fclose(in);

  EXPECT_EQ(status, c.status);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(stream_text(log), c.log);
  EXPECT_EQ(points.count, c.count);
  ASSERT_LE(c.stored.size(), (size_t)c.count);
  for (size_t i = 0; i < c.stored.size(); i++) {
    SCOPED_TRACE("point " + std::to_string(i + 1));
    EXPECT_EQ(points.points[i].easting, c.stored[i][0]);
    EXPECT_EQ(points.points[i].northing, c.stored[i][1]);
    EXPECT_EQ(points.points[i].elevation, c.stored[i][2]);
    EXPECT_EQ(points.points[i].observed_mass, c.stored[i][3]);
    EXPECT_EQ(points.points[i].calculated_mass, 0.0);
    for (int j = 0; j < c.part_steps && j < MAX_PART_STEPS; j++)
      ASSERT_EQ(points.points[i].class_mass[j], 0.0) << "class " << j;
  }

  expect_nothing_written_past_the_array(c.count);
}

INSTANTIATE_TEST_SUITE_P(Files, PointsReader, ::testing::ValuesIn(POINTS_CASES),
                         [](const ::testing::TestParamInfo<PointsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PointsReaderTest, StreamStaysAfterTheLastDataLine) {
  FILE* in = open_points("1 2 3 4\n# trailing note\n\n");
  ASSERT_NE(in, nullptr);
  std::string err;
  ASSERT_EQ(read(in, &err), STATUS_OK);
  char line[64];
  ASSERT_NE(fgets(line, sizeof line, in), nullptr);
  EXPECT_STREQ(line, "# trailing note\n");
  fclose(in);
}

// A stream whose content is replaced when it is rewound, as when another program rewrites the
// file between the counting pass and the reading pass.
struct ChangingFile {
  std::string text[2];
  int version = 0;
  size_t pos = 0;
};

ssize_t changing_read(void* cookie, char* buf, size_t size) {
  ChangingFile* f = (ChangingFile*)cookie;
  const std::string& t = f->text[f->version];
  size_t n = std::min(size, t.size() - std::min(f->pos, t.size()));
  memcpy(buf, t.data() + f->pos, n);
  f->pos += n;
  return (ssize_t)n;
}

int changing_seek(void* cookie, off64_t* offset, int whence) {
  ChangingFile* f = (ChangingFile*)cookie;
  if (whence != SEEK_SET || *offset != 0) return -1;
  f->version = 1;
  f->pos = 0;
  return 0;
}

FILE* open_changing(ChangingFile* f) {
  cookie_io_functions_t io{};
  io.read = changing_read;
  io.seek = changing_seek;
  return fopencookie(f, "r", io);
}

TEST_F(PointsReaderTest, FileShorterInTheReadingPassFails) {
  ChangingFile file;
  file.text[0] = "1 2 3 4\n5 6 7 8\n9 10 11 12\n";
  file.text[1] = "# rewritten\n1 2 3 4\n";
  FILE* in = open_changing(&file);
  ASSERT_NE(in, nullptr);
  std::string err;
  Status status = read(in, &err);
  fclose(in);
  ASSERT_EQ(file.version, 1) << "the reader never rewound";
  EXPECT_EQ(status, STATUS_FAILED);
  EXPECT_EQ(err, "Points file=[points.txt] ended early: expected 3 points, found 1. Exiting.\n");
  EXPECT_EQ(stream_text(log), "");
  EXPECT_EQ(points.points[0].easting, 1.0);
  expect_nothing_written_past_the_array(points.count);
}

// A file that grew between the passes: the points counted are read, the rest is not looked at.
TEST_F(PointsReaderTest, FileLongerInTheReadingPassReadsTheCountedPoints) {
  ChangingFile file;
  file.text[0] = "1 2 3 4\n";
  file.text[1] = "5 6 7 8\n9 10 11 12\n";
  FILE* in = open_changing(&file);
  ASSERT_NE(in, nullptr);
  std::string err;
  Status status = read(in, &err);
  fclose(in);
  EXPECT_EQ(status, STATUS_OK);
  EXPECT_EQ(err, "");
  EXPECT_EQ(points.count, 1);
  EXPECT_EQ(points.points[0].easting, 5.0);
  EXPECT_EQ(stream_text(log), log_of(1));
  expect_nothing_written_past_the_array(points.count);
}

}  // namespace
