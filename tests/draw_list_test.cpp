// The list file of a drawn parameter: the values it gives, and each refusal's one line naming
// the key, the file, the line and what was expected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/draw_list.hpp"
#include "support.hpp"

namespace {

TEST(DrawList, ValuesAndRefusals) {
  TempDir dir;
  const std::string path = dir.file("list.csv");
  const struct {
    DrawnParameter p;
    std::string text;
    std::vector<double> values;  // read, or empty: refused with `message`
    std::string message;
  } cases[] = {
      {DRAWN_PLUME_HEIGHT, "plume_height_m\n8000\n 9500 \r\n\n15000\n", {8000, 9500, 15000}, ""},
      {DRAWN_PLUME_HEIGHT, "6000\n1.2e4", {6000, 12000}, ""},
      {DRAWN_MEDIAN_PHI, "-1\n0.5\n", {-1, 0.5}, ""},
      // As a spreadsheet writes it: a byte-order mark, CR LF line ends, names and values quoted;
      // and comment lines, the column's name after them.
      {DRAWN_PLUME_HEIGHT, "\xEF\xBB\xBFheight_m\r\n7000\r\n9000\r\n", {7000, 9000}, ""},
      {DRAWN_PLUME_HEIGHT, "\xEF\xBB\xBF" "7000\n", {7000}, ""},
      {DRAWN_PLUME_HEIGHT, "\"plume_height_m\"\n\"8000\"\n9000\n", {8000, 9000}, ""},
      {DRAWN_PLUME_HEIGHT, "# heights, 1990-2020\nplume_height_m\n8000\n# a gap\n9000\n",
       {8000, 9000}, ""},
      {DRAWN_PLUME_HEIGHT, "8000\n16000\n",
       {},
       "LIST_PLUME_HEIGHT file=[" + path + "] line 2: plume height '16000' is not from "
       "MIN_PLUME_HEIGHT = 6000 to MAX_PLUME_HEIGHT = 15000. Exiting.\n"},
      {DRAWN_PLUME_HEIGHT, "8000\n500\n",
       {},
       "LIST_PLUME_HEIGHT file=[" + path + "] line 2: plume height '500' is not a finite number "
       "above VENT_ELEVATION = 1000. Exiting.\n"},
      {DRAWN_ALPHA, "height\n3\n3,4\n",
       {},
       "LIST_ALPHA file=[" + path + "] line 3: alpha '3,4' is not a number. Exiting.\n"},
      // A name is taken only on the first line; "nan" is a number, and not one the model takes.
      {DRAWN_ALPHA, "3\nalpha\n", {}, "LIST_ALPHA file=[" + path + "] line 2: alpha 'alpha' is not a number. Exiting.\n"},
      {DRAWN_ALPHA, "nan\n", {}, "LIST_ALPHA file=[" + path + "] line 1: alpha 'nan' is not a finite number above 0. Exiting.\n"},
      {DRAWN_DURATION, "duration_s\n\n", {}, "LIST_DURATION file=[" + path + "] holds no values. Exiting.\n"},
      {DRAWN_DURATION, std::string("3600\n72\0" "00\n", 11), {},
       "LIST_DURATION file=[" + path + "] line 2: duration '72' is not a number. Exiting.\n"},
  };
  // The box: alpha 2 to 5, heights 6000 to 15000 m over a vent at 1000 m, median -1 to 1,
  // durations 60 s to a day.
  const double low[DRAWN_PARAMETERS] = {1e9, 2, -1, 6000, 60};
  const double high[DRAWN_PARAMETERS] = {1e12, 5, 1, 15000, 86400};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(path, c.text);
    std::vector<double> out;
    testing::internal::CaptureStderr();
    Status status = read_draw_list(c.p, path.c_str(), low[c.p], high[c.p], 1000.0, out);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.values.empty() ? STATUS_FAILED : STATUS_OK);
    EXPECT_EQ(err, c.message);
    if (status == STATUS_OK) {
      EXPECT_EQ(out, c.values);
    }
  }
  testing::internal::CaptureStderr();
  std::vector<double> out;
  EXPECT_EQ(read_draw_list(DRAWN_ALPHA, dir.file("none.csv").c_str(), 2, 5, 0, out), STATUS_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open LIST_ALPHA file=[" + dir.file("none.csv") +
                "]:[No such file or directory]. Exiting.\n");
}

}  // namespace
