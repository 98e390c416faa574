// The GRIB reader: a GRIB file gives, bit for bit, the wind of the netCDF file holding the same
// numbers, whichever way its grid is scanned and across the 0/360 seam; packed files give the
// field to their packing's resolution; what a file holds beyond the wind, or lacks of it, is
// skipped and noted; and each file it cannot take is refused in one line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "input/reanalysis.hpp"
#include "input/reanalysis_grib.hpp"
#include "grib_fixtures.hpp"
#include "reanalysis_fixtures.hpp"

namespace {

// 2024-05-01T06:00:00Z.
constexpr double FIRST = 1714543200.0;

// The profile's lines at `seconds`, or none with the refusal in `err`.
std::vector<WindLine> profile_at(const ReanalysisWind& w, double seconds, std::string* err = nullptr) {
  ReanalysisProfile p;
  testing::internal::CaptureStderr();
  Status got = reanalysis_profile_at_time(w, seconds, p);
  std::string text = testing::internal::GetCapturedStderr();
  if (err != nullptr) *err = text;
  return got == STATUS_OK ? p.lines : std::vector<WindLine>();
}

bool same_lines(const std::vector<WindLine>& a, const std::vector<WindLine>& b) {
  return a.size() == b.size() && !a.empty() && memcmp(a.data(), b.data(), a.size() * sizeof(WindLine)) == 0;
}

// Reads `f` as GRIB (made with grib_filter from `sample`) into `grib`, and as netCDF into `nc`.
void read_both(const FieldWind& f, ReanalysisWind& grib, ReanalysisWind& nc,
               const std::string& sample = "regular_ll_pl_grib2") {
  TempDir dir;
  ASSERT_TRUE(make_grib(dir, field_grib_rules(f), "wind.grib", sample));
  ASSERT_TRUE(make_netcdf(dir, field_cdl(f), "wind.nc", false));
  ASSERT_EQ(read_grib(dir.file("wind.grib").c_str(), f.vent, grib), STATUS_OK);
  ASSERT_EQ(read_reanalysis(dir.file("wind.nc").c_str(), f.vent, nc), STATUS_OK);
}

struct Scanning {
  const char* name;
  std::vector<double> lats, lons;
  LonLat vent;
  bool geopotential;
};

const Scanning SCANNINGS[] = {
    {"north_to_south", {41.0, 40.75, 40.5}, {14.25, 14.5, 14.75}, {14.426, 40.821}, true},
    {"south_to_north", {40.5, 40.75, 41.0}, {14.25, 14.5, 14.75}, {14.426, 40.821}, true},
    {"east_to_west", {41.0, 40.75, 40.5}, {14.75, 14.5, 14.25}, {14.426, 40.821}, false},
    {"regional_across_the_seam", {41.0, 40.75, 40.5}, {357.5, 0.0, 2.5}, {-1.3, 40.6}, true},
    {"global_across_the_seam", {0.0, -10.0, -20.0}, {0.0, 90.0, 180.0, 270.0}, {-59.5, -15.3}, false},
};

class GribScanning : public ::testing::TestWithParam<Scanning> {};

// Exact values (IEEE packing of the netCDF file's floats): the same nodes, steps and profiles.
TEST_P(GribScanning, GivesTheWindOfTheNetcdfFileOfTheSameNumbers) {
  const Scanning& s = GetParam();
  FieldWind f;
  f.lats = s.lats;
  f.lons = s.lons;
  f.vent = s.vent;
  f.geopotential = s.geopotential;
  ReanalysisWind grib, nc;
  read_both(f, grib, nc);
  ASSERT_EQ(grib.step_seconds, nc.step_seconds);
  EXPECT_EQ(grib.step_seconds.front(), FIRST);
  for (int n = 0; n < 4; n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(grib.nodes[n].longitude, nc.nodes[n].longitude);
    EXPECT_EQ(grib.nodes[n].latitude, nc.nodes[n].latitude);
    EXPECT_EQ(grib.nodes[n].weight, nc.nodes[n].weight);
  }
  for (double t : {FIRST, FIRST + 3600.0, FIRST + 1.5 * 3600.0, FIRST + 7199.0}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(same_lines(profile_at(grib, t), profile_at(nc, t)));
  }
  // The profile's text differs only in the lines naming the file and how it was read.
  ReanalysisProfile pg, pn;
  ASSERT_EQ(reanalysis_profile_at_time(grib, FIRST + 5400.0, pg), STATUS_OK);
  ASSERT_EQ(reanalysis_profile_at_time(nc, FIRST + 5400.0, pn), STATUS_OK);
  std::vector<std::string> lg = lines_of(format_profile_text(grib, pg)), ln = lines_of(format_profile_text(nc, pn));
  ASSERT_EQ(lg.size(), ln.size());
  EXPECT_EQ(lg[1], std::string("# read as ") + (s.geopotential ? "z" : "gh") +
                       " u v: GRIB 2 messages on isobaricInhPa, regular_ll grid of " +
                       std::to_string(s.lons.size()) + " x " + std::to_string(s.lats.size()));
  for (size_t k = 2; k < lg.size(); k++) EXPECT_EQ(lg[k], ln[k]);
}

INSTANTIATE_TEST_SUITE_P(Grib, GribScanning, ::testing::ValuesIn(SCANNINGS),
                         [](const ::testing::TestParamInfo<Scanning>& i) { return std::string(i.param.name); });

// Packed files: the profile of the stored floats to within the packing's step.
TEST(GribPacked, Grib1AndPackedGrib2GiveTheFieldToTheirResolution) {
  struct Row {
    const char* name;
    const char* sample;
    std::string packing, repacking;
    int bits;
  };
  const Row rows[] = {
      {"grib1_simple", "GRIB1", "set packingType = \"grid_simple\";\nset bitsPerValue = 16;\n", "", 16},
      {"grib2_simple", "regular_ll_pl_grib2", "set packingType = \"grid_simple\";\nset bitsPerValue = 12;\n", "", 12},
      // CCSDS, as the data store packs ERA5 now; ecCodes makes it from the simple packing.
      {"grib2_ccsds", "regular_ll_pl_grib2", "set packingType = \"grid_simple\";\nset bitsPerValue = 16;\n",
       "set packingType = \"grid_ccsds\";\n", 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FieldWind f;
    f.packing = r.packing;
    f.repacking = r.repacking;
    ReanalysisWind grib, nc;
    read_both(f, grib, nc, r.sample);
    ASSERT_EQ(grib.step_seconds, nc.step_seconds);
    EXPECT_NE(grib.layout.find(std::string("GRIB ") + (r.sample[4] == '1' ? "1" : "2")), std::string::npos);
    // A message spans 0.5 degree each way: a range of 32.5 m of height (40 m and 25 m a degree)
    // and 0.4 m/s of wind, each stored to within its range over 2^bits.
    const double height_step = 32.5 / std::ldexp(1.0, r.bits), wind_step = 0.4 / std::ldexp(1.0, r.bits);
    for (double t : {FIRST, FIRST + 4321.0}) {
      std::vector<WindLine> got = profile_at(grib, t), exact = profile_at(nc, t);
      ASSERT_EQ(got.size(), exact.size());
      for (size_t l = 0; l < got.size(); l++) {
        SCOPED_TRACE(l);
        auto uv = [](const WindLine& w, double* u, double* v) {
          const double rad = w.direction * M_PI / 180.0;
          *u = w.speed * std::sin(rad);
          *v = w.speed * std::cos(rad);
        };
        double gu, gv, eu, ev;
        uv(got[l], &gu, &gv);
        uv(exact[l], &eu, &ev);
        EXPECT_NEAR(got[l].height, exact[l].height, height_step);
        EXPECT_NEAR(gu, eu, wind_step);
        EXPECT_NEAR(gv, ev, wind_step);
      }
    }
  }
}

// What a file holds beyond the wind is skipped; times and levels not given for every quantity,
// and the ensemble's other members, are left out and noted; a gap of the bitmap is missing.
TEST(GribContents, SkippedLeftOutAndMissing) {
  FieldWind plain;
  ReanalysisWind base, nc;
  read_both(plain, base, nc);
  EXPECT_TRUE(base.notes.empty());
  const double t = FIRST + 2700.0;
  const std::vector<WindLine> expected = profile_at(base, t);
  {  // Other variables and level types, before and among the wind's messages.
    TempDir dir;
    ASSERT_TRUE(make_grib(dir, "set shortName = \"t\";\nset values = {1};\nwrite;\n", "t.grib"));
    ASSERT_TRUE(make_grib(dir, "set shortName = \"u\";\nset typeOfLevel = \"surface\";\nwrite;\n", "u10.grib"));
    ASSERT_TRUE(make_grib(dir, field_grib_rules(plain), "wind.grib"));
    ASSERT_EQ(system(("cd " + dir.path + " && cat t.grib wind.grib u10.grib > all.grib").c_str()), 0);
    ReanalysisWind w;
    ASSERT_EQ(read_grib(dir.file("all.grib").c_str(), plain.vent, w), STATUS_OK);
    EXPECT_TRUE(same_lines(profile_at(w, t), expected));
    EXPECT_TRUE(w.notes.empty());
  }
  {  // An ensemble: its first member.
    FieldWind f;
    f.members = 3;
    ReanalysisWind w;
    TempDir dir;
    ASSERT_TRUE(make_grib(dir, field_grib_rules(f), "wind.grib"));
    ASSERT_EQ(read_grib(dir.file("wind.grib").c_str(), f.vent, w), STATUS_OK);
    EXPECT_TRUE(same_lines(profile_at(w, t), expected));
    ASSERT_EQ(w.notes.size(), 1u);
    EXPECT_EQ(w.notes[0], "left out: the ensemble's members other than the first, 0 (up to 2)");
  }
  {  // v lacks the last hour; z lacks 300 hPa at the first.
    FieldWind f;
    f.leave_out = [](int q, int h, int k) { return (q == 2 && h == 2) || (q == 0 && h == 0 && k == 1); };
    ReanalysisWind w;
    TempDir dir;
    ASSERT_TRUE(make_grib(dir, field_grib_rules(f), "wind.grib"));
    ASSERT_EQ(read_grib(dir.file("wind.grib").c_str(), f.vent, w), STATUS_OK);
    EXPECT_EQ(w.step_seconds, std::vector<double>({FIRST, FIRST + 3600.0}));
    EXPECT_EQ(w.levels, 4);
    ASSERT_EQ(w.notes.size(), 2u);
    EXPECT_EQ(w.notes[0], "left out: the time 2024-05-01T08:00:00Z, given for z and u alone");
    EXPECT_EQ(w.notes[1], "left out: the levels 300 hPa, not given for each of z, u and v at every time kept");
    // The profile of the levels kept is the full file's without its 300 hPa line.
    std::vector<WindLine> kept = profile_at(w, t), full = expected;
    full.erase(std::find_if(full.begin(), full.end(), [](const WindLine& l) { return l.height > 9000; }));
    EXPECT_TRUE(same_lines(kept, full));
  }
  {  // A gap of the bitmap at a node the vent needs: that step's profile is refused.
    FieldWind f;
    f.packing += "set bitmapPresent = 1;\nset missingValue = 9999;\n";
    TempDir dir;
    std::string rules = field_grib_rules(f);
    const std::string first_u = "set shortName = \"u\";\nset level = 1000;";
    const size_t open = rules.find('{', rules.find(first_u)), comma = rules.find(',', open);
    rules.replace(open + 1, comma - open - 1, "9999");  // its north-western node
    ASSERT_TRUE(make_grib(dir, rules, "wind.grib"));
    ReanalysisWind w;
    ASSERT_EQ(read_grib(dir.file("wind.grib").c_str(), f.vent, w), STATUS_OK);
    std::string err;
    EXPECT_TRUE(profile_at(w, FIRST + 600.0, &err).empty());
    EXPECT_NE(err.find("at 2024-05-01T06:00:00Z u is missing at 1000 hPa, longitude 14.25, latitude 41"),
              std::string::npos) << err;
    EXPECT_TRUE(same_lines(profile_at(w, FIRST + 3600.0), profile_at(base, FIRST + 3600.0)));
  }
}

// Each file the reader cannot take: one line naming it and what is wrong.
TEST(GribRefusals, OneLineEach) {
  struct Row {
    const char* name;
    FieldWind wind;
    std::string extra;   // grib_filter rules of one more message, from the sample `extra_sample`
    const char* extra_sample;
    std::string shell;   // a command run in the directory after the files are made
    const char* says;
  };
  auto wind = [](auto change) {
    FieldWind f;
    change(f);
    return f;
  };
  const FieldWind plain;
  const std::string u_500 = "set shortName = \"u\";\nset typeOfLevel = \"isobaricInhPa\";\nset level = 500;\n"
                            "set dataDate = 20240501;\nset dataTime = 600;\n";
  const std::vector<Row> rows = {
      {"gaussian_grid", plain, u_500 + "write;\n", "regular_gg_pl_grib2", "",
       "message 46 (u at 500 hPa) is on a grid of gridType regular_gg, not a regular latitude-longitude "
       "one (regular_ll)"},
      {"reduced_grid", plain, u_500 + "write;\n", "reduced_gg_pl_32_grib2", "", "gridType reduced_gg"},
      {"polar_stereographic", plain, u_500 + "write;\n", "polar_stereographic_pl_grib2", "",
       "gridType polar_stereographic"},
      {"another_grid", plain, u_500 + "set Ni = 2;\nset Nj = 2;\nset values = {1, 2, 3, 4};\nwrite;\n", "regular_ll_pl_grib2", "",
       "message 46 (u at 500 hPa) is on another grid than message 1 (z at 1000 hPa)"},
      {"given_twice", plain, "", "", "cat wind.grib wind.grib > both && mv both wind.grib",
       "z at 100 hPa at 2024-05-01T06:00:00Z is given twice, by message 13 and by message 58"},
      {"no_u", wind([](FieldWind& f) { f.leave_out = [](int q, int, int) { return q == 1; }; }), "", "", "",
       "no u (eastward wind) on pressure levels (isobaricInhPa or isobaricInPa) among its 30 messages, which "
       "hold z and v on pressure levels"},
      {"only_other_variables", plain, "set shortName = \"t\";\nwrite;\n", "regular_ll_sfc_grib2",
       "mv extra.grib wind.grib",
       "no gh or z (geopotential height or geopotential), nor u (eastward wind), nor v (northward wind) on "
       "pressure levels (isobaricInhPa or isobaricInPa) among its 1 messages, which hold t on heightAboveGround"},
      {"cut_short", plain, "", "", "head -c 300 wind.grib > cut && mv cut wind.grib", "message 2 cannot be read as GRIB (ecCodes: End of resource reached when reading message); the file may be corrupt or cut short"},
      {"one_level", wind([](FieldWind& f) { f.levels = {2}; }), "", "", "",
       "1 pressure level given for each of z, u and v at every time they share, a profile needs at least 2"},
      {"no_common_time", wind([](FieldWind& f) { f.leave_out = [](int q, int h, int) { return q != h; }; }), "", "",
       "", "no time at which z, u and v are all given"},
      {"vent_south", wind([](FieldWind& f) { f.vent.latitude = 40.4; }), "", "", "",
       "the vent's latitude 40.400000 is outside the grid's, 40.500000 to 41.000000"},
      {"vent_east", wind([](FieldWind& f) { f.vent.longitude = 15.0; }), "", "", "",
       "the vent's longitude 15.000000 is outside the grid's, 14.250000 to 14.750000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    ASSERT_TRUE(make_grib(dir, field_grib_rules(r.wind), "wind.grib"));
    if (!r.extra.empty()) {
      ASSERT_TRUE(make_grib(dir, r.extra, "extra.grib", r.extra_sample));
      ASSERT_EQ(system(("cd " + dir.path + " && cat extra.grib >> wind.grib").c_str()), 0);
    }
    if (!r.shell.empty()) {
      ASSERT_EQ(system(("cd " + dir.path + " && " + r.shell).c_str()), 0);
    }
    ReanalysisWind w;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_grib(dir.file("wind.grib").c_str(), r.wind.vent, w), STATUS_FAILED);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(err), 1) << err;
    EXPECT_EQ(err.rfind("Wind file=[" + dir.file("wind.grib") + "]: ", 0), 0u) << err;
    EXPECT_NE(err.find(r.says), std::string::npos) << err;
  }
}

}  // namespace
