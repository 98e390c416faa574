// A directory of wind files read as one wind: split by time (a GFS run's file per forecast hour)
// or by variable, it gives bit for bit the wind of the one file that holds it all; entries that
// are not wind files are skipped and noted; files that do not fit together are refused.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "input/reanalysis_directory.hpp"
#include "input/reanalysis_grib.hpp"
#include "grib_fixtures.hpp"
#include "reanalysis_fixtures.hpp"

namespace {

constexpr double FIRST = 1714543200.0;  // 2024-05-01T06:00:00Z

// The wind at the vent, or a refusal in `err`.
Status read_dir(const TempDir& dir, const LonLat& vent, ReanalysisWind& w, std::string* err = nullptr) {
  testing::internal::CaptureStderr();
  Status got = read_wind_directory(dir.file("winds").c_str(), vent, w);
  const std::string text = testing::internal::GetCapturedStderr();
  if (err != nullptr) *err = text;
  return got;
}

// `f` with only the quantities of `which` ("zuv" letters) and the hours `hours`.
FieldWind part(const char* which, std::vector<int> hours) {
  FieldWind f;
  f.hours = hours;
  const std::string w = which;
  f.leave_out = [w](int q, int, int) { return w.find("zuv"[q]) == std::string::npos; };
  return f;
}

bool same_profiles(const ReanalysisWind& a, const ReanalysisWind& b) {
  if (a.step_seconds != b.step_seconds) return false;
  for (double t : {FIRST, FIRST + 1800.0, FIRST + 3600.0, FIRST + 7200.0}) {
    ReanalysisProfile pa, pb;
    if (reanalysis_profile_at_time(a, t, pa) != STATUS_OK || reanalysis_profile_at_time(b, t, pb) != STATUS_OK ||
        pa.lines.size() != pb.lines.size() ||
        memcmp(pa.lines.data(), pb.lines.data(), pa.lines.size() * sizeof(WindLine)) != 0)
      return false;
  }
  return true;
}

TEST(WindDirectory, FilesSplitByTimeOrVariableGiveTheWindOfOneFile) {
  TempDir one;
  ASSERT_TRUE(make_grib(one, field_grib_rules(FieldWind()), "wind.grib"));
  ReanalysisWind whole;
  ASSERT_EQ(read_grib(one.file("wind.grib").c_str(), FieldWind().vent, whole), STATUS_OK);

  struct Split {
    const char* name;
    std::vector<std::pair<std::string, FieldWind>> files;
  };
  const Split splits[] = {
      {"by_hour", {{"gfs.t06z.pgrb2.0p25.f000", part("zuv", {0})},
                   {"gfs.t06z.pgrb2.0p25.f001", part("zuv", {1})},
                   {"gfs.t06z.pgrb2.0p25.f002", part("zuv", {2})}}},
      {"by_variable", {{"u.grib", part("u", {0, 1, 2})}, {"vz.grib", part("zv", {0, 1, 2})}}},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("winds").c_str(), 0755), 0);
    for (const auto& [name, f] : s.files) ASSERT_TRUE(make_grib(dir, field_grib_rules(f), "winds/" + name));
    // Beside them: a hidden copy of a file (read, it would give every value twice), a text
    // file, a subdirectory; and the rules files that made them (text).
    ASSERT_EQ(system(("cp '" + dir.file("winds/" + s.files[0].first) + "' '" + dir.file("winds/.copy") + "'").c_str()), 0);
    write_file(dir.file("winds/README"), "GFS 0.25 degree\n");
    ASSERT_EQ(mkdir(dir.file("winds/old").c_str(), 0755), 0);
    ReanalysisWind w;
    std::string err;
    ASSERT_EQ(read_dir(dir, FieldWind().vent, w, &err), STATUS_OK) << err;
    EXPECT_TRUE(same_profiles(w, whole));
    ASSERT_EQ(w.files.size(), s.files.size());
    for (size_t k = 0; k < s.files.size(); k++) {
      EXPECT_EQ(w.files[k], dir.file("winds/" + s.files[k].first));
      EXPECT_EQ(w.notes[k].rfind("file " + s.files[k].first + ": ", 0), 0u) << w.notes[k];
    }
    const std::vector<std::string> skipped(w.notes.begin() + (long)s.files.size(), w.notes.end());
    std::vector<std::string> expected = {"skipped: .copy (a hidden file)", "skipped: README (neither netCDF nor GRIB)"};
    for (const auto& [name, f] : s.files) expected.push_back("skipped: " + name + ".rules (neither netCDF nor GRIB)");
    expected.push_back("skipped: old (a subdirectory)");
    std::sort(expected.begin(), expected.end());  // in name order
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(format_profile_text(w, ReanalysisProfile()).rfind(
                  "# wind at the vent from the reanalysis files of the directory [" + dir.file("winds") + "]\n", 0),
              0u);
  }
}

// A netCDF file of another variable (NCEP's air temperature, its heights renamed), as a user
// downloads it beside the winds.
std::string air_cdl() {
  std::string cdl = read_file(std::string(VULMAR_TEST_DATA) + "/reanalysis/ncep_yearly/hgt.2023.cdl");
  for (size_t at = cdl.find("hgt"); at != std::string::npos; at = cdl.find("hgt", at)) cdl.replace(at, 3, "air");
  return cdl;
}

// NCEP/NCAR Reanalysis 1 as its server gives it, a yearly file a variable: one year, and two
// across New Year, with the air temperature's file beside them (skipped and noted). The profile is
// the field's at the vent (make_fixtures.py), to the packing's step (some 0.3 m of height, 3e-4 m/s
// of wind).
TEST(WindDirectory, NcepYearlyFilesOfOneVariableEach) {
  const LonLat hekla = {-19.666, 63.983};
  const double first = 1704024000.0;  // 2023-12-31T12:00:00Z
  for (bool both_years : {false, true}) {
    SCOPED_TRACE(both_years);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("winds").c_str(), 0755), 0);
    std::vector<std::string> names;
    for (const char* year : {"2023", "2024"})
      for (const char* variable : {"hgt", "uwnd", "vwnd"})
        if (both_years || std::string(year) == "2023") names.push_back(std::string(variable) + "." + year + ".nc");
    for (const std::string& name : names) {
      const std::string cdl = read_file(std::string(VULMAR_TEST_DATA) + "/reanalysis/ncep_yearly/" +
                                        name.substr(0, name.size() - 3) + ".cdl");
      ASSERT_TRUE(make_netcdf(dir, cdl, name, false));
      ASSERT_EQ(rename(dir.file(name).c_str(), dir.file("winds/" + name).c_str()), 0);
    }
    ASSERT_TRUE(make_netcdf(dir, air_cdl(), "air.2023.nc", false));
    ASSERT_EQ(rename(dir.file("air.2023.nc").c_str(), dir.file("winds/air.2023.nc").c_str()), 0);
    ReanalysisWind w;
    std::string err;
    ASSERT_EQ(read_dir(dir, hekla, w, &err), STATUS_OK) << err;
    std::sort(names.begin(), names.end());
    ASSERT_EQ(w.files.size(), names.size());
    for (size_t k = 0; k < names.size(); k++) {
      EXPECT_EQ(w.files[k], dir.file("winds/" + names[k]));
      EXPECT_EQ(w.notes[k], "file " + names[k] + ": " + names[k].substr(0, names[k].find('.')) + " on time level lat lon");
    }
    EXPECT_EQ(std::vector<std::string>(w.notes.begin() + (long)names.size(), w.notes.end()),
              std::vector<std::string>{"skipped: air.2023.nc (netCDF of none of u, v and the height)"});
    EXPECT_EQ(w.layout, "hgt uwnd vwnd from " + std::to_string(names.size()) + " files");
    EXPECT_EQ(w.step_seconds.size(), both_years ? 4u : 2u);
    for (double hours : both_years ? std::vector<double>{0, 10, 18} : std::vector<double>{0, 4.5, 6}) {
      SCOPED_TRACE(hours);
      ReanalysisProfile p;
      ASSERT_EQ(reanalysis_profile_at_time(w, first + hours * 3600.0, p), STATUS_OK);
      const double heights[5] = {110.0, 3000.0, 5600.0, 9100.0, 16000.0};
      ASSERT_EQ(p.lines.size(), 5u);
      for (size_t l = 0; l < 5; l++) {
        const int k = 4 - (int)l;
        const double rad = p.lines[l].direction * M_PI / 180.0;
        EXPECT_NEAR(p.lines[l].height, heights[l] + 3 * hours, 0.3);
        EXPECT_NEAR(p.lines[l].speed * std::sin(rad), 4 + 3 * k + 0.2 * hours, 3e-4);
        EXPECT_NEAR(p.lines[l].speed * std::cos(rad), -2 + 1.5 * k - 0.1 * hours, 3e-4);
      }
    }
  }
}

TEST(WindDirectory, TimesOfSomeFilesAloneAreLeftOut) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("winds").c_str(), 0755), 0);
  ASSERT_TRUE(make_grib(dir, field_grib_rules(part("zv", {0, 1, 2})), "winds/a.grib"));
  ASSERT_TRUE(make_grib(dir, field_grib_rules(part("u", {1, 2})), "winds/b.grib"));
  ReanalysisWind w;
  ASSERT_EQ(read_dir(dir, FieldWind().vent, w), STATUS_OK);
  EXPECT_EQ(w.step_seconds, std::vector<double>({FIRST + 3600.0, FIRST + 7200.0}));
  EXPECT_EQ(w.notes.back(), "left out: the time 2024-05-01T06:00:00Z, given for z and v alone");
}

TEST(WindDirectory, Refusals) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, FieldWind>> files;
    const char* says;
    std::vector<std::pair<std::string, std::string>> netcdf = {};  // name, CDL
  };
  FieldWind other_grid = part("u", {0, 1, 2});
  other_grid.lats = {41.0, 40.5, 40.0};
  const std::vector<Row> rows = {
      {"empty", {}, "the directory holds no netCDF or GRIB file (0 other entries)"},
      {"other_variables_alone", {}, "its 1 netCDF files hold none of u, v and the height (0 other entries)",
       {{"air.2023.nc", air_cdl()}}},
      {"same_field_twice", {{"a.grib", part("zuv", {0})}, {"b.grib", part("u", {0})}},
       "u at 100 hPa at 2024-05-01T06:00:00Z is given twice, by a.grib message 14 and by b.grib message 5"},
      {"no_v", {{"a.grib", part("zu", {0, 1})}}, "its 1 files give no v (northward wind)"},
      {"another_grid", {{"a.grib", part("zv", {0, 1, 2})}, {"b.grib", other_grid}},
       "its grid round the vent is not that of a.grib"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("winds").c_str(), 0755), 0);
    for (const auto& [name, f] : r.files) {
      ASSERT_TRUE(make_grib(dir, field_grib_rules(f), name));
      ASSERT_EQ(rename(dir.file(name).c_str(), dir.file("winds/" + name).c_str()), 0);
    }
    for (const auto& [name, cdl] : r.netcdf) {
      ASSERT_TRUE(make_netcdf(dir, cdl, name, false));
      ASSERT_EQ(rename(dir.file(name).c_str(), dir.file("winds/" + name).c_str()), 0);
    }
    ReanalysisWind w;
    std::string err;
    EXPECT_EQ(read_dir(dir, FieldWind().vent, w, &err), STATUS_FAILED);
    EXPECT_EQ(count_lines(err), 1) << err;
    EXPECT_NE(err.find(r.says), std::string::npos) << err;
  }
}

}  // namespace
