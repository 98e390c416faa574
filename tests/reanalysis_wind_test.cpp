// The reanalysis reader: each layout found in practice gives the profile that the stored values
// interpolate to (computed here from the file through netCDF-C alone) and the analytic field
// they were written from; the steps' profiles are one computation whichever way they are asked
// for; time units and signatures are read as the files give them.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "core/wind_time.hpp"
#include "input/reanalysis.hpp"
#include "input/reanalysis_time.hpp"
#include "reanalysis_fixtures.hpp"

namespace {

// One committed fixture: where its vent falls and how its values are stored.
struct Layout {
  const char* name;
  bool nc4;
  LonLat vent;
  const char* wind_time;
  double hours;  // WIND_TIME in hours since the first step
  const char* variables[3];  // height, u, v
  bool geopotential;
  size_t lon_index[2];
  double lon[2];  // unwrapped round the vent
  size_t lat_index[2];
  double lat[2];
  size_t steps[2];
  double step_hours[2];
  int ndims;
  int at_time, at_level, at_lat, at_lon, at_extra;  // positions among the dimensions; -1: none
  size_t entry[3];  // the extra dimension's index at each step
  int analytic_level[5];  // the analytic level k of each stored level
};

const Layout LAYOUTS[] = {
    {"era5_old", false, {14.426, 40.821}, "2024-05-01T07:30", 1.5, {"z", "u", "v"}, true,
     {0, 1}, {14.25, 14.5}, {1, 0}, {40.75, 41.0}, {1, 2}, {1.0, 2.0},
     5, 0, 2, 3, 4, 1, {0, 0, 1}, {0, 1, 2, 3, 4}},
    {"era5_2024", true, {14.426, 40.821}, "2024-05-01T07:30", 1.5, {"z", "u", "v"}, true,
     {0, 1}, {14.25, 14.5}, {1, 0}, {40.75, 41.0}, {1, 2}, {1.0, 2.0},
     5, 0, 2, 3, 4, 1, {0, 0, 0}, {4, 3, 2, 1, 0}},
    {"ncep", false, {-59.5, -15.3}, "2024-05-01T03:00", 3.0, {"hgt", "uwnd", "vwnd"}, false,
     {3, 0}, {270.0, 360.0}, {2, 1}, {-20.0, -10.0}, {0, 1}, {0.0, 6.0},
     4, 0, 1, 2, 3, -1, {0, 0, 0}, {4, 3, 2, 1, 0}},
};

const double LEVEL_HEIGHTS[5] = {16000.0, 9100.0, 5600.0, 3000.0, 110.0};

// The analytic field at the vent (make_fixtures.py), hours after the first step.
void analytic(int k, double h, double* height, double* u, double* v) {
  *height = LEVEL_HEIGHTS[k] + 3 * h;
  *u = 4 + 3 * k + 0.2 * h;
  *v = -2 + 1.5 * k - 0.1 * h;
}

// A stored value of the file, unpacked, and the packing's step (0 when not packed).
struct StoredFile {
  int nc = -1;
  explicit StoredFile(const std::string& path) { EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &nc), NC_NOERR); }
  ~StoredFile() { nc_close(nc); }
  double scale(const char* var) const {
    int id;
    double s = 0.0;
    nc_inq_varid(nc, var, &id);
    if (nc_get_att_double(nc, id, "scale_factor", &s) != NC_NOERR) return 0.0;
    return s;
  }
  double value(const Layout& f, const char* var, size_t step, size_t level, size_t lat, size_t lon) const {
    int id;
    EXPECT_EQ(nc_inq_varid(nc, var, &id), NC_NOERR);
    size_t index[5] = {0, 0, 0, 0, 0};
    index[f.at_time] = step;
    index[f.at_level] = level;
    index[f.at_lat] = lat;
    index[f.at_lon] = lon;
    if (f.at_extra >= 0) index[f.at_extra] = f.entry[step];
    double stored = 0.0, scale = 1.0, offset = 0.0;
    EXPECT_EQ(nc_get_var1_double(nc, id, index, &stored), NC_NOERR);
    nc_get_att_double(nc, id, "scale_factor", &scale);
    nc_get_att_double(nc, id, "add_offset", &offset);
    return stored * scale + offset;
  }
};

bool near(double a, double b, double relative) {
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

class Layouts : public ::testing::TestWithParam<Layout> {};

TEST_P(Layouts, ProfileIsTheInterpolationOfTheStoredValuesAndOfTheField) {
  const Layout& f = GetParam();
  TempDir dir;
  ASSERT_TRUE(make_netcdf(dir, fixture_cdl(f.name), "wind.nc", f.nc4));
  ReanalysisWind w;
  ASSERT_EQ(read_reanalysis(dir.file("wind.nc").c_str(), f.vent, w), STATUS_OK);
  WindSeconds seconds;
  ASSERT_TRUE(parse_wind_time(f.wind_time, &seconds));
  ReanalysisProfile p;
  ASSERT_EQ(reanalysis_profile_at_time(w, (double)seconds, p), STATUS_OK);
  ASSERT_EQ(p.lines.size(), 5u);

  // The interpolation, from the stored values.
  const StoredFile file(dir.file("wind.nc"));
  double vent_lon = f.vent.longitude < f.lon[0] ? f.vent.longitude + 360.0 : f.vent.longitude;
  double fx = (vent_lon - f.lon[0]) / (f.lon[1] - f.lon[0]);
  double fy = (f.vent.latitude - f.lat[0]) / (f.lat[1] - f.lat[0]);
  double ft = (f.hours - f.step_hours[0]) / (f.step_hours[1] - f.step_hours[0]);
  std::vector<WindLine> expected;
  for (size_t l = 0; l < 5; l++) {
    double q[3];
    for (int k = 0; k < 3; k++) {
      double at[2];
      for (int s = 0; s < 2; s++) {
        auto node = [&](int i, int j) {
          return file.value(f, f.variables[k], f.steps[s], l, f.lat_index[j], f.lon_index[i]);
        };
        double south = node(0, 0) + fx * (node(1, 0) - node(0, 0));
        double north = node(0, 1) + fx * (node(1, 1) - node(0, 1));
        at[s] = south + fy * (north - south);
      }
      q[k] = at[0] + ft * (at[1] - at[0]);
    }
    if (f.geopotential) q[0] /= 9.80665;
    double direction = std::atan2(q[1], q[2]) * 180.0 / M_PI;
    expected.push_back({q[0], std::hypot(q[1], q[2]), direction < 0 ? direction + 360.0 : direction});
  }
  std::sort(expected.begin(), expected.end(),
            [](const WindLine& a, const WindLine& b) { return a.height < b.height; });
  for (size_t l = 0; l < 5; l++) {
    SCOPED_TRACE(l);
    EXPECT_TRUE(near(p.lines[l].height, expected[l].height, 1e-9)) << p.lines[l].height << " " << expected[l].height;
    EXPECT_TRUE(near(p.lines[l].speed, expected[l].speed, 1e-9)) << p.lines[l].speed << " " << expected[l].speed;
    EXPECT_TRUE(near(p.lines[l].direction, expected[l].direction, 1e-9));
  }

  // The field itself, to the packing's resolution (a float's, unpacked).
  const double g = f.geopotential ? 9.80665 : 1.0;
  const double height_step = std::max(file.scale(f.variables[0]) / g, 0.01);
  const double wind_step = std::max(std::max(file.scale(f.variables[1]), file.scale(f.variables[2])), 1e-5);
  for (size_t l = 0; l < 5; l++) {
    SCOPED_TRACE(l);
    double h, u, v;
    analytic(4 - (int)l, f.hours, &h, &u, &v);  // height ascending: the analytic levels from 4 down
    const WindLine& got = p.lines[l];
    EXPECT_NEAR(got.height, h, height_step);
    double rad = got.direction * M_PI / 180.0;
    EXPECT_NEAR(got.speed * std::sin(rad), u, wind_step);
    EXPECT_NEAR(got.speed * std::cos(rad), v, wind_step);
  }
  // Bilinear weights in the order the nodes are listed, summing to 1.
  const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int n = 0; n < 4; n++) EXPECT_NEAR(w.nodes[n].weight, weights[n], 1e-12);
  EXPECT_EQ(p.step_count, 2);
  EXPECT_NEAR(p.step_weights[1], ft, 1e-15);
}

TEST_P(Layouts, StepsGiveOneProfileHoweverAskedAndTheTextReadsBackBitForBit) {
  const Layout& f = GetParam();
  TempDir dir;
  ASSERT_TRUE(make_netcdf(dir, fixture_cdl(f.name), "wind.nc", f.nc4));
  ReanalysisWind w;
  ASSERT_EQ(read_reanalysis(dir.file("wind.nc").c_str(), f.vent, w), STATUS_OK);
  ASSERT_GE(reanalysis_step_count(w), 2);
  for (int32_t s = 0; s < reanalysis_step_count(w); s++) {
    SCOPED_TRACE(s);
    ReanalysisProfile at_step, at_time;
    ASSERT_EQ(reanalysis_profile_at_step(w, s, at_step), STATUS_OK);
    ASSERT_EQ(reanalysis_profile_at_time(w, w.step_seconds[s], at_time), STATUS_OK);
    EXPECT_EQ(at_time.step_count, 1);
    const std::string text = format_profile_text(w, at_step);
    EXPECT_EQ(text, format_profile_text(w, at_time));
    // Every data line reads back to the profile's own doubles; every line is under 199 bytes.
    std::vector<WindLine> read;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      EXPECT_LT(line.size() + 1, 199u);
      WindLine x;
      if (line[0] != '#' && sscanf(line.c_str(), "%lf %lf %lf", &x.height, &x.speed, &x.direction) == 3)
        read.push_back(x);
      at = end + 1;
    }
    ASSERT_EQ(read.size(), at_step.lines.size());
    EXPECT_EQ(memcmp(read.data(), at_step.lines.data(), read.size() * sizeof(WindLine)), 0);
  }
  // The file read once gives at any time the profile that a fresh reading of it gives there.
  for (double t : {w.step_seconds[0] + 1234.5, w.step_seconds[1], w.step_seconds.back() - 60.0}) {
    ReanalysisWind fresh;
    ReanalysisProfile held, once;
    ASSERT_EQ(read_reanalysis(dir.file("wind.nc").c_str(), f.vent, fresh), STATUS_OK);
    ASSERT_EQ(reanalysis_profile_at_time(fresh, t, once), STATUS_OK);
    ASSERT_EQ(reanalysis_profile_at_time(w, t, held), STATUS_OK);
    ASSERT_EQ(held.lines.size(), once.lines.size());
    EXPECT_EQ(memcmp(held.lines.data(), once.lines.data(), held.lines.size() * sizeof(WindLine)), 0);
    EXPECT_EQ(format_profile_text(w, held), format_profile_text(fresh, once));
  }
  // Halfway between two steps: the mean of the two steps' u, v and heights.
  ReanalysisProfile a, b, mid;
  ASSERT_EQ(reanalysis_profile_at_step(w, 0, a), STATUS_OK);
  ASSERT_EQ(reanalysis_profile_at_step(w, 1, b), STATUS_OK);
  ASSERT_EQ(reanalysis_profile_at_time(w, (w.step_seconds[0] + w.step_seconds[1]) / 2, mid), STATUS_OK);
  for (size_t l = 0; l < mid.lines.size(); l++)
    EXPECT_NEAR(mid.lines[l].height, (a.lines[l].height + b.lines[l].height) / 2, 1e-9 * a.lines[l].height);
}

INSTANTIATE_TEST_SUITE_P(Reanalysis, Layouts, ::testing::ValuesIn(LAYOUTS),
                         [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

// Grids placed round the vent: a regional grid stored across the 0/360 seam, descending, and
// vents just inside and just outside.
TEST(ReanalysisGrid, LongitudesModulo360AcrossTheSeamAndOutside) {
  struct Row {
    std::vector<double> lons;
    double vent_lon;
    bool inside;
    double west, weight_east;  // the western node's longitude, the eastern nodes' weight
    const char* says = "";     // outside: the grid's extent as the refusal gives it
  };
  const Row rows[] = {
      {{357.5, 0.0, 2.5}, -1.25, true, 357.5, 0.5},    // stored 0 to 360, across Greenwich
      {{2.5, 0.0, 357.5}, 359.0, true, 357.5, 0.6},    // the same descending, vent given 0 to 360
      {{-2.5, 0.0, 2.5}, 358.75, true, -2.5, 0.5},     // stored -180 to 180
      {{357.5, 0.0, 2.5}, 3.0, false, 0, 0, "3.000000 is outside the grid's, 357.500000 to 2.500000"},
      {{357.5, 0.0, 2.5}, 356.0, false, 0, 0, "356.000000 is outside the grid's, 357.500000 to 2.500000"},
      {{0.0, 120.0, 240.0}, 300.0, true, 240.0, 0.5},  // a global grid, across its seam
      {{14.0, 16.0}, 16.0, true, 16.0, 0.0},           // on the last node: that node alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vent_lon);
    TempDir dir;
    TinyFile t;
    t.lons = r.lons;
    ASSERT_TRUE(make_netcdf(dir, tiny_cdl(t), "wind.nc", false));
    ReanalysisWind w;
    testing::internal::CaptureStderr();
    Status got = read_reanalysis(dir.file("wind.nc").c_str(), {r.vent_lon, 41.0}, w);
    std::string err = testing::internal::GetCapturedStderr();
    if (!r.inside) {
      EXPECT_EQ(got, STATUS_FAILED);
      EXPECT_NE(err.find(std::string("the vent's longitude ") + r.says), std::string::npos) << err;
      continue;
    }
    ASSERT_EQ(got, STATUS_OK) << err;
    EXPECT_EQ(w.nodes[0].longitude, r.west);
    EXPECT_NEAR(w.nodes[1].weight + w.nodes[3].weight, r.weight_east, 1e-12);
  }
}

// The same values stored in another order of dimensions give the same profile, bit for bit.
TEST(ReanalysisGrid, AnyOrderOfStorage) {
  const std::vector<std::vector<std::string>> orders = {
      {"lon", "lat", "level", "time"}, {"level", "time", "lon", "lat"}, {"lat", "time", "lon", "level"}};
  auto profile_of = [](const TinyFile& t, ReanalysisProfile& p) {
    TempDir dir;
    ASSERT_TRUE(make_netcdf(dir, tiny_cdl(t), "wind.nc", false));
    ReanalysisWind w;
    ASSERT_EQ(read_reanalysis(dir.file("wind.nc").c_str(), {14.426, 40.821}, w), STATUS_OK);
    ASSERT_EQ(reanalysis_profile_at_time(w, 1714521600.0 + 2.5 * 3600.0, p), STATUS_OK);
  };
  ReanalysisProfile standard;
  profile_of(TinyFile(), standard);
  ASSERT_EQ(standard.lines.size(), 2u);
  EXPECT_NEAR(standard.lines[1].height, 5500.0 + 10.0 * 2.5 / 6.0, 1e-9);
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0] + "," + order[1] + "," + order[2] + "," + order[3]);
    TinyFile t;
    t.order = order;
    ReanalysisProfile p;
    profile_of(t, p);
    ASSERT_EQ(p.lines.size(), standard.lines.size());
    EXPECT_EQ(memcmp(p.lines.data(), standard.lines.data(), p.lines.size() * sizeof(WindLine)), 0);
  }
}

// Files a corrupt download or a hostile hand gives: coordinates of the wrong shape, sizes past
// the limits (the record count of a classic file flipped in its bytes), values that are no
// finite number once unpacked and packing attributes that would make them so. Each is one line
// naming what is wrong, or a read whose every profile is finite numbers.
TEST(ReanalysisHostile, RefusedInOneLineOrReadSound) {
  const std::string tiny = tiny_cdl(TinyFile());
  const std::string hgt_packing = "    hgt:_FillValue = -999.f ;\n";
  const std::string uwnd_packing = "    uwnd:_FillValue = -999.f ;\n";
  auto packing = [&](const std::string& line) { return edited(tiny, hgt_packing, hgt_packing + line); };
  auto stored_u = [&](const std::string& value) { return edited(tiny, "uwnd = 5.000000,", "uwnd = " + value + ","); };
  // The record count of a classic file: the four bytes after its signature, big-endian.
  auto records = [](std::string& bytes) { bytes.replace(4, 4, std::string("\x40\x00\x00\x03", 4)); };
  const std::string u_missing = "at 2024-05-01T00:00:00Z uwnd is missing at level 850, longitude 14, latitude 40";
  const struct {
    const char* name;
    bool nc4;
    std::string cdl;
    void (*patch)(std::string&);
    std::string says;  // empty: read
  } rows[] = {
      {"latitude_over_two_dimensions", false,
       edited(edited(tiny, "  lat = 2 ;\n", "  lat = 2 ;\n  x = 300 ;\n"), "float lat(lat)", "float lat(lat, x)"),
       nullptr, "the coordinate variable lat must have the one dimension lat; it has lat, x"},
      {"latitude_over_two_dimensions_nc4", true,
       edited(edited(tiny, "  lat = 2 ;\n", "  lat = 2 ;\n  x = 300 ;\n"), "float lat(lat)", "float lat(lat, x)"),
       nullptr, "the coordinate variable lat must have the one dimension lat; it has lat, x"},
      {"time_without_dimension", true,
       edited(edited(tiny, "double time(time)", "double time"), "time = 0, 6 ;", "time = 0 ;"), nullptr,
       "the coordinate variable time must have the one dimension time; it has none"},
      {"longitude_over_the_latitudes", false, edited(tiny, "float lon(lon)", "float lon(lat)"), nullptr,
       "the coordinate variable lon must have the one dimension lon; it has lat"},
      {"level_over_time_and_level", false,
       edited(edited(tiny, "float level(level)", "float level(time, level)"),
              "level = 850.000000, 500.000000 ;", "level = 850, 500, 850, 500 ;"),
       nullptr, "the coordinate variable level must have the one dimension level; it has time, level"},
      {"latitudes_past_the_limit", true,
       with_data(edited(tiny, "  lat = 2 ;", "  lat = 300000000 ;"), "  time = 0, 6 ;\n"), nullptr,
       "the dimension lat has 300000000 latitudes, more than the 1000000 a grid may have"},
      {"levels_and_steps_past_the_limit", true,
       with_data(edited(tiny, "  level = 2 ;", "  level = 30000000 ;"), "  time = 0, 6 ;\n  lat = 40, 42 ;\n  lon = 14, 16 ;\n"),
       nullptr, "2 steps x 30000000 levels x 1 expver entries, more than 50000000 values a node"},
      {"record_count_flipped", false, edited(tiny, "  time = 2 ;", "  time = UNLIMITED ;"), records,
       "1073741827 steps x 2 levels x 1 expver entries, more than 50000000 values a node"},
      {"two_times_one_second", false, edited(tiny, "time = 0, 6 ;", "time = 0, 1e-300 ;"), nullptr,
       "two steps of time at the same time"},
      {"stored_infinity", false, stored_u("Infinity"), nullptr, u_missing},
      {"stored_minus_infinity_nc4", true, stored_u("-Infinity"), nullptr, u_missing},
      {"stored_nan", false, stored_u("NaN"), nullptr, u_missing},
      {"unpacked_past_the_largest_double", false, edited(tiny, uwnd_packing, uwnd_packing + "    uwnd:scale_factor = 1e308 ;\n"),
       nullptr, u_missing},
      {"scale_factor_nan", false, packing("    hgt:scale_factor = NaN ;\n"), nullptr,
       "variable hgt has a scale_factor of nan, which must be a finite number other than 0"},
      {"scale_factor_infinite", true, packing("    hgt:scale_factor = Infinity ;\n"), nullptr,
       "variable hgt has a scale_factor of inf, which must be a finite number other than 0"},
      {"scale_factor_zero", false, packing("    hgt:scale_factor = 0. ;\n"), nullptr,
       "variable hgt has a scale_factor of 0, which must be a finite number other than 0"},
      {"scale_factor_text", false, packing("    hgt:scale_factor = \"2\" ;\n"), nullptr,
       "variable hgt has a scale_factor that is not a number"},
      {"add_offset_infinite", false, packing("    hgt:add_offset = -Infinity ;\n"), nullptr,
       "variable hgt has an add_offset of -inf, which must be a finite number"},
      {"add_offset_text", true, packing("    hgt:add_offset = \"100\" ;\n"), nullptr,
       "variable hgt has an add_offset that is not a number"},
      {"packing_numbers", false, packing("    hgt:scale_factor = 2. ;\n    hgt:add_offset = 100. ;\n"), nullptr, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    ASSERT_TRUE(make_netcdf(dir, r.cdl, "wind.nc", r.nc4));
    if (r.patch != nullptr) {
      std::string bytes = read_file(dir.file("wind.nc"));
      r.patch(bytes);
      write_file(dir.file("wind.nc"), bytes);
    }
    // The file read, then the profile asked at each step: a value missing is refused there.
    ReanalysisWind w;
    testing::internal::CaptureStderr();
    Status got = read_reanalysis(dir.file("wind.nc").c_str(), {14.426, 40.821}, w);
    std::string err = testing::internal::GetCapturedStderr();
    bool refused = got != STATUS_OK;
    for (int32_t step = 0; !refused && step < reanalysis_step_count(w); step++) {
      ReanalysisProfile p;
      testing::internal::CaptureStderr();
      refused = reanalysis_profile_at_step(w, step, p) != STATUS_OK;
      err += testing::internal::GetCapturedStderr();
      for (const WindLine& l : p.lines)
        EXPECT_TRUE(std::isfinite(l.height) && std::isfinite(l.speed) && std::isfinite(l.direction));
    }
    EXPECT_EQ(refused, !r.says.empty()) << err;
    EXPECT_EQ(count_lines(err), r.says.empty() ? 0 : 1) << err;
    EXPECT_NE(err.find(r.says), std::string::npos) << err;
  }
}

// A GFS analysis as THREDDS gives it (tests/reanalysis/gfs_thredds.cdl): found by its GRIB
// parameters, its 10 m wind passed over, the height's levels and times matched to the winds' by
// pressure and time; the profile is the field's at the vent, to the floats' precision. The same
// with the time units in the other words UDUNITS takes ("Since" capitalised, a zone's name).
TEST(ReanalysisConverted, ThreddsGfsMatchedByPressureAndTime) {
  const std::string served = "Hour since 2024-05-01T06:00:00+00:00";
  for (const std::string& units : {served, std::string("Hours Since 2024-05-01 06:00:00 GMT")}) {
    SCOPED_TRACE(units);
    TempDir dir;
    std::string cdl = fixture_cdl("gfs_thredds");
    for (size_t at = cdl.find(served); at != std::string::npos; at = cdl.find(served, at + units.size()))
      cdl.replace(at, served.size(), units);
    ASSERT_TRUE(make_netcdf(dir, cdl, "gfs.nc", true));
    ReanalysisWind w;
    ASSERT_EQ(read_reanalysis(dir.file("gfs.nc").c_str(), {14.426, 40.821}, w), STATUS_OK);
    // 06:00 and 12:00: the winds' 09:00 has no height.
    EXPECT_EQ(w.step_seconds, std::vector<double>({1714543200.0, 1714564800.0}));
    EXPECT_EQ(w.levels, 5);
    EXPECT_EQ(w.layout, "Geopotential_height_isobaric u-component_of_wind_isobaric v-component_of_wind_isobaric, "
                        "each on its own coordinates");
    const std::vector<std::string> notes = {
        "Geopotential_height_isobaric on time isobaric1 lat lon", "u-component_of_wind_isobaric on time1 isobaric lat lon",
        "v-component_of_wind_isobaric on time1 isobaric lat lon",
        "left out: the time 2024-05-01T09:00:00Z, given for u-component_of_wind_isobaric and "
        "v-component_of_wind_isobaric alone",
        "left out: the levels 850 hPa, not given for each of Geopotential_height_isobaric, "
        "u-component_of_wind_isobaric and v-component_of_wind_isobaric at every time kept"};
    EXPECT_EQ(w.notes, notes);
    for (double hours : {0.0, 2.5, 6.0}) {
      SCOPED_TRACE(hours);
      ReanalysisProfile p;
      ASSERT_EQ(reanalysis_profile_at_time(w, 1714543200.0 + hours * 3600.0, p), STATUS_OK);
      ASSERT_EQ(p.lines.size(), 5u);
      for (size_t l = 0; l < 5; l++) {
        double h, u, v;
        analytic(4 - (int)l, hours, &h, &u, &v);
        const double rad = p.lines[l].direction * M_PI / 180.0;
        EXPECT_NEAR(p.lines[l].height, h, 2e-3 * (1 + h / 1000));
        EXPECT_NEAR(p.lines[l].speed * std::sin(rad), u, 1e-5);
        EXPECT_NEAR(p.lines[l].speed * std::cos(rad), v, 1e-5);
      }
    }
  }
}

TEST(ReanalysisKind, SignaturesTellNetcdfGribZipFromText) {
  struct Row {
    std::string bytes;
    WindFileKind kind;
  };
  const Row rows[] = {
      {std::string("CDF\x01\0\0\0\0", 8), WIND_FILE_NETCDF},
      {std::string("CDF\x02\0\0\0\0", 8), WIND_FILE_NETCDF},
      {std::string("CDF\x05\0\0\0\0", 8), WIND_FILE_NETCDF},
      {std::string("CDF\x03\0\0\0\0", 8), WIND_FILE_TEXT},
      {"\x89HDF\r\n\x1a\n", WIND_FILE_NETCDF},
      {"\x89HDF\r\n", WIND_FILE_TEXT},
      {"GRIB\0\0\0\x02", WIND_FILE_GRIB},
      {"PK\x03\x04\x14\0", WIND_FILE_ZIP},
      {"1000 4 230\n", WIND_FILE_TEXT},
      {"", WIND_FILE_TEXT},
      {"CDF", WIND_FILE_TEXT},
  };
  TempDir dir;
  for (const Row& r : rows) {
    write_file(dir.file("w"), r.bytes);
    FILE* in = fopen(dir.file("w").c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(wind_file_kind(in), r.kind) << r.bytes;
    EXPECT_EQ(ftell(in), 0);  // left at its start for the text reader
    fclose(in);
  }
}

// WIND_TIME itself is read by parse_wind_time, whose table of times is with the hazard's tests.
TEST(ReanalysisTime, TimesOfTheFileWrittenBack) {
  const struct {
    double seconds;
    const char* text;
  } rows[] = {
      {1714543230.0, "2024-05-01T06:00:30Z"},
      {-12219292800.0, "1582-10-15T00:00:00Z"},
      {1.5, "1970-01-01T00:00:01.500Z"},
      {0.9994, "1970-01-01T00:00:00.999Z"},
      // A fraction that rounds to a whole second is the next second.
      {0.9996, "1970-01-01T00:00:01.000Z"},
      {82799.99999, "1970-01-01T23:00:00.000Z"},
      {86399.9999, "1970-01-02T00:00:00.000Z"},
      {-0.00001, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& r : rows) {
    char text[40];
    format_utc_time(r.seconds, text);
    EXPECT_STREQ(text, r.text) << r.seconds;
  }
}

TEST(ReanalysisTime, UnitsAndCalendarsOfTheFiles) {
  struct Row {
    const char* units;
    const char* calendar;
    double value;
    double seconds;  // of `value`, since 1970; NAN: refused
  };
  // 1948-01-01 is 17067072 hours after 1-1-1 of the Julian calendar (NCEP's old files), and
  // 2024-05-01 1966440 hours after 1800-01-01.
  const Row rows[] = {
      {"hours since 1-1-1 00:00:0.0", nullptr, 17067072.0, -694310400.0},
      {"hours since 1-1-1 00:00:0.0", "gregorian", 17067072.0, -694310400.0},
      {"hours since 0000-12-30", "proleptic_gregorian", 17067072.0, -694310400.0},
      {"hours since 1800-01-01 00:00:0.0", "standard", 1966440.0, 1714521600.0},
      {"hours since 1900-01-01 00:00:00.0", "gregorian", 1089870.0, 1714543200.0},
      {"seconds since 1970-01-01", "proleptic_gregorian", 1714543200.0, 1714543200.0},
      {"days since 1970-01-01T00:00:00Z", "", 1.5, 129600.0},
      {"minutes since 1970-01-01 00:01:30.5", nullptr, 1.0, 150.5},
      {"hour since 1970-01-01 06:00 UTC", nullptr, 2.0, 28800.0},
      {"fortnights since 1970-01-01", nullptr, 1.0, NAN},
      {"hours after 1970-01-01", nullptr, 1.0, NAN},
      {"hours since 1970-13-01", nullptr, 1.0, NAN},
      // As CF readers take them: the unit in any case and its short forms, a zone or an offset.
      {"Hour since 2010-10-26T12:00:00+00:00", nullptr, 6.0, 1288116000.0},
      {"hrs since 2010-10-26 12:00:00+0000", nullptr, 6.0, 1288116000.0},
      {"DAYS since 2010-10-26T12:00Z", nullptr, 0.25, 1288116000.0},
      {"s since 2010-10-26 12:00:00 UTC", nullptr, 21600.0, 1288116000.0},
      {"h since 1970-01-01 00:00 +02", nullptr, 1.0, -3600.0},
      {"mins since 1970-01-01T00:00:00-05:30", nullptr, 30.0, 21600.0},
      {"secs since 1970-01-01 00:00 -5", nullptr, 0.0, 18000.0},
      {"hours since 1970-01-01 00:00 +24", nullptr, 1.0, NAN},
      {"hours since 1970-01-01 00:00 +02:5", nullptr, 1.0, NAN},
      {"hours since 1970-01-01 00:00 EST", nullptr, 1.0, NAN},
      {"hs since 1970-01-01", nullptr, 1.0, NAN},
      {"hours since 1970-01-01", "noleap", 1.0, NAN},
      {"hours since 1970-01-01", "360_day", 1.0, NAN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.units);
    double unit = 0, origin = 0;
    bool ok = parse_time_units(r.units, r.calendar, &unit, &origin);
    EXPECT_EQ(ok, !std::isnan(r.seconds));
    if (ok) {
      EXPECT_EQ(origin + r.value * unit, r.seconds);
    }
  }
}

}  // namespace
