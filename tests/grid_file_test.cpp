// The ESRI ASCII grid's text against printf's: every value as "%.17g" (subnormals, zeros of
// either sign, the extremes, random bit patterns of every exponent) and -9999 for every form of
// a value that is not finite; the header's own formats; rows longer than the writer's buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/grid_file.hpp"
#include "support.hpp"

namespace {

double from_bits(uint64_t bits) {
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

// The file as fprintf writes it, value by value.
std::string printf_grid(const MapGrid& grid, const std::vector<double>& loads) {
  char line[256];
  std::string text;
  snprintf(line, sizeof line, "ncols %d\nnrows %d\nxllcenter %.17g\nyllcenter %.17g\n", grid.ncols,
           grid.nrows, grid.west, grid.south);
  text += line;
  snprintf(line, sizeof line, "cellsize %.17g\nNODATA_value -9999\n", grid.spacing);
  text += line;
  for (int32_t j = grid.nrows - 1; j >= 0; j--) {
    for (int32_t i = 0; i < grid.ncols; i++) {
      const double v = loads[(size_t)j * grid.ncols + i];
      if (i > 0) text += ' ';
      if (std::isfinite(v)) {
        snprintf(line, sizeof line, "%.17g", v);
        text += line;
      } else {
        text += "-9999";
      }
    }
    text += '\n';
  }
  return text;
}

std::string written_grid(const TempDir& dir, const MapGrid& grid,
                         const std::vector<double>& loads) {
  const std::string path = dir.file("map.asc");
  FILE* out = nullptr;
  EXPECT_EQ(open_grid_file(path.c_str(), &out), STATUS_OK);
  EXPECT_EQ(write_ascii_grid(out, path.c_str(), grid, loads.data()), STATUS_OK);
  return read_file(path);
}

TEST(GridFile, EveryValueAsPrintfWritesIt) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {
      0.0, -0.0, from_bits(1), from_bits(0x000fffffffffffffull), std::numeric_limits<double>::min(),
      std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1.0, 0.1, 1e-5,
      123456789012345678.0, 1e16, 1e17, 9.9999999999999995e-5, 739.25, 2.5e-290, 5e-324,
      // What the file holds as -9999: NaNs of either sign, with payloads, and infinities.
      std::nan(""), -std::nan(""), from_bits(0x7ff0000000000001ull),
      from_bits(0xfff8000000000123ull), inf, -inf};
  // Loads of a deposit, 1e-300 to 1e4 kg/m2, and random bit patterns of every exponent.
  std::mt19937_64 random(11);
  for (int k = 0; k < 20000; k++)
    values.push_back(exp(-(double)(random() % 700000) / 1000.0) * 1e4);
  for (int k = 0; k < 20000; k++) values.push_back(from_bits(random()));
  // 211 columns: rows of about 5 kB, several of them to the writer's buffer.
  const int32_t ncols = 211, nrows = (int32_t)((values.size() + ncols - 1) / ncols);
  values.resize((size_t)ncols * nrows, 3.0);
  const MapGrid headers[] = {{527000.25, 1373000.5, 733.29999999999995, 0.0, ncols, nrows},
                             {-1e-300, 4.9406564584124654e-324, 1e22, 0.0, ncols, nrows}};
  TempDir dir;
  for (const MapGrid& grid : headers)
    EXPECT_EQ(written_grid(dir, grid, values), printf_grid(grid, values));
}

TEST(GridFile, ARowLongerThanTheBuffer) {
  // 30000 values of some 20 characters: one row is several times the writer's buffer.
  std::vector<double> values(30000);
  for (size_t k = 0; k < values.size(); k++) values[k] = 1.0 / (3.0 + (double)k);
  const MapGrid grid = {0.0, 0.0, 1.0, 0.0, 15000, 2};
  TempDir dir;
  EXPECT_EQ(written_grid(dir, grid, values), printf_grid(grid, values));
}

}  // namespace
