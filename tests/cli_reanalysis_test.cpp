// Whole runs with a reanalysis wind: a run with the netCDF file gives the bytes of the run with
// the profile that --wind-profile prints from it, the log aside; the report says where the wind
// came from; each refusal ends the run in one line, before any search.
#include <sys/stat.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "input/projection.hpp"
#include "grib_fixtures.hpp"
#include "reanalysis_fixtures.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

// Both lines must stand in CONFIG exactly as written here, order and newlines included, because
// config_at looks for them as one string.
const std::string VENT_LINES = "VENT_EASTING 532000\nVENT_NORTHING 1378000\n";

// The small scenario with the vent at (lon, lat) in degrees and `extra` lines added.
std::string config_at(const std::string& vent, const std::string& extra) {
  // A copy is edited, so CONFIG stays whole for the next caller. If VENT_LINES were no longer in
  // CONFIG, find would give npos and replace would throw std::out_of_range; CASES calls this while
  // the program's globals are being set up, so no test would start.
  std::string c = CONFIG;
  return c.replace(c.find(VENT_LINES), VENT_LINES.size(), vent) + extra;
}

// The wind is named without an extension here. The tests that use ARGS_WIND put a GRIB file and a
// netCDF file under this one name, so the same command line serves both.
const std::string ARGS_WIND = "config.txt points.txt wind";
const std::string VESUVIUS = "VENT_EASTING 14.426\nVENT_NORTHING 40.821\nLONLAT 1\n";
const std::string POINTS_IN_DEGREES =
    "# longitude latitude elevation kg/m2\n14.3712 40.8275 580.6 55.013\n"
    "14.4153 40.7131 1016.8 19.782\n14.3951 40.8452 776.0 78.285\n";

// The log without the lines that name the wind's source.
std::string without_source(const std::string& log) {
  // getline strips each newline and the loop puts one back, so a last line without a newline would
  // gain one. The caller compares the result with an unfiltered log, which therefore has to end in
  // a newline.
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("WIND_SOURCE:", 0) != 0) out += line + "\n";
  return out;
}

// A wind made in a directory for a case: it returns the wind argument ("" when it could not).
using MakeWind = std::function<std::string(const TempDir&)>;

// The closure keeps the bare pointer, not a copy of the text, and runs long after this call
// returns; pass a string literal or something that lives as long.
MakeWind netcdf_fixture(const char* fixture, bool nc4) {
  return [=](const TempDir& dir) { return make_netcdf(dir, fixture_cdl(fixture), "wind.nc", nc4) ? "wind.nc" : ""; };
}

// The field description and the sample name are captured by value, so the temporaries passed in
// CASES may be gone by the time the test runs the closure.
MakeWind grib_file(const FieldWind& f, const std::string& sample = "regular_ll_pl_grib2") {
  return [=](const TempDir& dir) { return make_grib(dir, field_grib_rules(f), "wind.grib", sample) ? "wind.grib" : ""; };
}

// A GFS run's files, one an hour, in the directory "winds".
MakeWind grib_run(const FieldWind& f) {
  return [=](const TempDir& dir) -> std::string {
    // mkdir fails on a directory that is there already, so the closure works once per TempDir; a
    // second call gives the empty string that callers treat as failure.
    if (mkdir(dir.file("winds").c_str(), 0755) != 0) return "";
    for (int h : f.hours) {
      // Each file comes from a copy of the whole description with its hours cut down to one, so
      // together the files hold the same fields as a single file of f would.
      FieldWind one = f;
      one.hours = {h};
      // The name has room for one digit: hour 2 gives f002, but hour 12 would give f0012. The
      // report test builds the same names to look up the files.
      if (!make_grib(dir, field_grib_rules(one), "winds/gfs.t06z.pgrb2.0p25.f00" + std::to_string(h))) return "";
    }
    return "winds";
  };
}

// NCEP/NCAR Reanalysis 1's yearly files (tests/reanalysis/ncep_yearly), of 2023 and perhaps of
// 2024 too, in the directory "ncep".
MakeWind ncep_years(bool both) {
  return [=](const TempDir& dir) -> std::string {
    if (mkdir(dir.file("ncep").c_str(), 0755) != 0) return "";
    for (const char* year : {"2023", "2024"})
      for (const char* variable : {"hgt", "uwnd", "vwnd"}) {
        // With both false, the 2024 files are not made at all, so the run has to manage with one
        // year's three files.
        if (!both && std::string(year) == "2024") continue;
        const std::string name = std::string(variable) + "." + year;
        const std::string cdl = read_file(std::string(VULMAR_TEST_DATA) + "/reanalysis/ncep_yearly/" + name + ".cdl");
        // Each file is made beside the directory and then moved in. If either step fails the
        // closure gives the empty string, so the test stops at its own assertion and not at a
        // puzzling refusal by the program.
        if (!make_netcdf(dir, cdl, name + ".nc", false) ||
            rename(dir.file(name + ".nc").c_str(), dir.file("ncep/" + name + ".nc").c_str()) != 0)
          return "";
      }
    return "ncep";
  };
}

struct Case {
  const char* name;
  MakeWind make;
  std::string config;
  // Only a pointer is kept, so it must point to a literal or to a string that outlives the tests,
  // as NC and GRIB do. The test appends it to a fixed opening of the log line, so the wording must
  // match the log's.
  const char* source;  // how the log's first WIND_SOURCE line names it
};

class SameBytes : public ::testing::TestWithParam<Case> {};

// Directory nc gets the reanalysis wind and directory text gets the profile printed from it; after
// that the same commands run in both and their outputs must agree byte for byte. A profile printed
// with too few digits would show up here as a difference in the results.
TEST_P(SameBytes, AsTheProfilePrintedFromIt) {
  const Case& c = GetParam();
  TempDir nc, text;
  // Both directories get the same configuration, WIND_TIME included, so the wind argument is the
  // one thing that differs between the runs.
  for (const TempDir* d : {&nc, &text}) {
    write_file(d->file("config.txt"), c.config);
    write_file(d->file("points.txt"), POINTS_IN_DEGREES);
  }
  const std::string wind = c.make(nc);
  ASSERT_FALSE(wind.empty());
  // This has to be the first run in nc: the check below that node_ does not exist would fail after
  // an inversion, which writes that log.
  RunResult profile = run_vulmar(nc.path, "--wind-profile config.txt points.txt " + wind);
  ASSERT_EQ(profile.status, 0) << profile.err;
  EXPECT_FALSE(file_exists(nc.file("node_")));  // the profile alone writes no log
  write_file(text.file("wind.txt"), profile.out);

  // Thread count and seed are fixed for both runs, since searches seeded from the clock would
  // differ whatever the wind.
  const std::string env = "OMP_NUM_THREADS=2 VULMAR_SEED=3";
  RunResult from_nc = run_vulmar(nc.path, "config.txt points.txt " + wind, env);
  RunResult from_text = run_vulmar(text.path, ARGS, env);
  ASSERT_EQ(from_nc.status, 0) << from_nc.err;
  ASSERT_EQ(from_text.status, 0) << from_text.err;
  // One header and 100 result lines, one for each search of the small scenario.
  EXPECT_EQ(count_lines(from_nc.out), 101);
  EXPECT_EQ(from_nc.out, from_text.out);
  EXPECT_EQ(from_nc.err, from_text.err);
  EXPECT_EQ(read_file(nc.file("plume2.dat")), read_file(text.file("plume2.dat")));
  // Read before the forward runs below, which work in the same directories.
  const std::string log = read_file(nc.file("node_"));
  // Only the reanalysis log is filtered. The text run's log is compared whole, so a WIND_SOURCE
  // line appearing there would fail the test as well.
  EXPECT_EQ(without_source(log), read_file(text.file("node_")));
  // The log names the file, the time, the nodes and the levels, before the wind's own lines.
  EXPECT_NE(log.find(std::string("WIND_SOURCE: wind at the vent from the reanalysis ") + c.source), std::string::npos);
  EXPECT_NE(log.find("WIND_SOURCE: node longitude"), std::string::npos);
  // Holds for each case because the fixtures all have five levels; a fixture with another number,
  // or with a level the program drops, needs this text changed.
  EXPECT_NE(log.find("WIND_SOURCE: 5 levels, all kept"), std::string::npos) << log;
  // find gives the first place of each text, so this compares where the source lines begin with
  // where the wind's own lines begin.
  EXPECT_LT(log.find("WIND_SOURCE:"), log.find("ENTER[get_wind]"));
  // The forward mode too.
  RunResult forward_nc = run_vulmar(nc.path, "--forward config.txt points.txt " + wind);
  RunResult forward_text = run_vulmar(text.path, "--forward " + ARGS);
  ASSERT_EQ(forward_nc.status, 0) << forward_nc.err;
  EXPECT_EQ(forward_nc.out, forward_text.out);
  EXPECT_EQ(forward_nc.err, forward_text.err);
}

// Defined above CASES on purpose: globals of one source file are set up in the order they are
// written, and CASES takes c_str() of these. They are const, so the pointers stay good.
const std::string NC = "file [wind.nc]", GRIB = "file [wind.grib]";
const std::string HEKLA = "VENT_EASTING -19.666\nVENT_NORTHING 63.983\nLONLAT 1\n";

// Packed as GRIB 1 is, and as the data store packs ERA5 in GRIB 2 now.
FieldWind packed(const std::string& packing, const std::string& repacking) {
  // The two texts are ecCodes filter rules that go into the rules made from the description; the
  // rest of the wind keeps its defaults, so the packed files differ from the plain one only in how
  // the numbers are stored.
  FieldWind f;
  f.packing = packing;
  f.repacking = repacking;
  return f;
}
// Simple packing at 16 bits stores each value as one of 65536 steps between the limits of its
// message, so values are rounded. SameBytes allows for that: the profile it compares with is
// printed from the same rounded file.
const std::string SIMPLE_16 = "set packingType = \"grid_simple\";\nset bitsPerValue = 16;\n";

// The times cover the ways of picking steps: 07:00:00Z falls on a step, 07:30 lies halfway between
// 07:00 and 08:00, and 22:00 on 31 December needs a step from each year's files. WIND_TIME is
// written both with and without seconds and Z. One case lets the wind follow the plume, with its
// own greatest height.
const Case CASES[] = {
    {"era5_old", netcdf_fixture("era5_old", false), config_at(VESUVIUS, "WIND_TIME 2024-05-01T07:30\n"), NC.c_str()},
    {"era5_2024", netcdf_fixture("era5_2024", true), config_at(VESUVIUS, "WIND_TIME 2024-05-01T07:00:00Z\n"),
     NC.c_str()},
    {"ncep_seam", netcdf_fixture("ncep", false),
     config_at("VENT_EASTING -59.5\nVENT_NORTHING -15.3\nLONLAT 1\n", "WIND_TIME 2024-05-01T04:30\n"), NC.c_str()},
    {"era5_2024_wind_follows_plume", netcdf_fixture("era5_2024", true),
     config_at(VESUVIUS, "WIND_TIME 2024-05-01T06:45\nWIND_FOLLOWS_PLUME 1\nMAX_PLUME_HEIGHT 12000\n"), NC.c_str()},
    {"grib1_packed", grib_file(packed(SIMPLE_16, ""), "GRIB1"), config_at(VESUVIUS, "WIND_TIME 2024-05-01T07:30\n"),
     GRIB.c_str()},
    {"grib2_ccsds", grib_file(packed(SIMPLE_16, "set packingType = \"grid_ccsds\";\n")),
     config_at(VESUVIUS, "WIND_TIME 2024-05-01T06:20\n"), GRIB.c_str()},
    {"grib_run_directory", grib_run(FieldWind()), config_at(VESUVIUS, "WIND_TIME 2024-05-01T07:10\n"),
     "files of the directory [winds]"},
    {"gfs_thredds", netcdf_fixture("gfs_thredds", true), config_at(VESUVIUS, "WIND_TIME 2024-05-01T08:15\n"),
     NC.c_str()},
    {"ncep_year", ncep_years(false), config_at(HEKLA, "WIND_TIME 2023-12-31T13:30\n"),
     "files of the directory [ncep]"},
    {"ncep_across_new_year", ncep_years(true), config_at(HEKLA, "WIND_TIME 2023-12-31T22:00\n"),
     "files of the directory [ncep]"},
};

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(ReanalysisWind, SameBytes, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// `text` without its first two comment or WIND_SOURCE lines: those of a profile's text, or of
// the log, that name the wind's file and how it was read.
std::string past_the_name(const std::string& text) {
  std::string out;
  // One count serves both kinds of line. The condition reads as (either prefix) ? ++named > 2 :
  // true, so of three comment lines the first two are dropped and the third is kept, while lines
  // without a prefix neither count nor get dropped.
  int named = 0;
  for (const std::string& line : lines_of(text))
    if (line.rfind("WIND_SOURCE:", 0) == 0 || line.rfind("#", 0) == 0 ? ++named > 2 : true) out += line + "\n";
  return out;
}

// A GRIB file of exact values (the netCDF file's floats, IEEE packed) gives every run the bytes of
// the netCDF file: the profile, the inversion, the forward mode and the hazard's draws.
TEST(GribWind, TheBytesOfTheNetcdfFileOfItsNumbers) {
  // Both files are written from this one description, so a difference between the runs can come
  // only from how each format is read.
  const FieldWind f;
  TempDir grib, nc;
  for (const TempDir* d : {&grib, &nc}) {
    write_file(d->file("config.txt"), config_at(VESUVIUS, "WIND_TIME 2024-05-01T06:40\n"));
    // No WIND_TIME is given here, unlike in config.txt, which leaves the time to be drawn for each
    // run.
    write_file(d->file("hazard.txt"), config_at(VESUVIUS, "HAZARD_RUNS 12\n"));  // each run draws its time
    write_file(d->file("points.txt"), POINTS_IN_DEGREES);
  }
  // Both files are called plain "wind", so the name gives the program no hint of the format and
  // the commands are the same to the letter.
  ASSERT_TRUE(make_grib(grib, field_grib_rules(f), "wind"));
  ASSERT_TRUE(make_netcdf(nc, field_cdl(f), "wind", false));
  for (const std::string& args : {"--wind-profile " + ARGS_WIND, ARGS_WIND, "--forward " + ARGS_WIND}) {
    SCOPED_TRACE(args);
    RunResult g = run_vulmar(grib.path, args, "OMP_NUM_THREADS=2 VULMAR_SEED=3");
    RunResult n = run_vulmar(nc.path, args, "OMP_NUM_THREADS=2 VULMAR_SEED=3");
    ASSERT_EQ(g.status, 0) << g.err;
    ASSERT_EQ(n.status, 0) << n.err;
    // The opening lines that name the file and how it was read differ by nature between GRIB and
    // netCDF; everything after them must match.
    EXPECT_EQ(past_the_name(g.out), past_the_name(n.out));
    EXPECT_EQ(g.err, n.err);
    // Of the three modes only the inversion is checked for its summary file and log.
    if (args == ARGS_WIND) {
      EXPECT_EQ(read_file(grib.file("plume2.dat")), read_file(nc.file("plume2.dat")));
      EXPECT_EQ(past_the_name(read_file(grib.file("node_"))), past_the_name(read_file(nc.file("node_"))));
    }
  }
  const std::string hazard = "--hazard out --thresholds 1,10 hazard.txt points.txt wind";
  RunResult g = run_vulmar(grib.path, hazard, "VULMAR_SEED=5"), n = run_vulmar(nc.path, hazard, "VULMAR_SEED=5");
  ASSERT_EQ(g.status, 0) << g.err;
  ASSERT_EQ(n.status, 0) << n.err;
  for (const char* product : {"samples.csv", "hazard_curves.csv"})
    EXPECT_EQ(read_file(grib.file(std::string("out/") + product)), read_file(nc.file(std::string("out/") + product)));
  // A set of the last column's texts. The header's word counts as one, so 4 means that the 12 runs
  // drew each of the three steps at least once. That rests on the seed: another seed, or a change
  // in the order of draws, could miss a step without anything being wrong with the reader.
  std::set<std::string> times;
  for (const std::string& row : lines_of(read_file(grib.file("out/samples.csv")))) times.insert(split(row, ',').back());
  EXPECT_EQ(times.size(), 4u);  // the header's and the three steps
  nlohmann::json s = nlohmann::json::parse(read_file(grib.file("out/summary.json")));
  EXPECT_EQ(s["wind"]["kind"], "reanalysis GRIB file");
  EXPECT_EQ(s["wind_source"]["layout"], "z u v: GRIB 2 messages on isobaricInhPa, regular_ll grid of 3 x 3");
}

TEST(ReanalysisWind, VentInMetresOfANamedProjectionTurnedBackToDegrees) {
  const LonLat vent = {14.426, 40.821};
  double x, y;
  // The expected metres come from the program's own forward projection, so the test checks that
  // turning back undoes it, not that the projection itself is right.
  ASSERT_EQ(project_lonlat("EPSG:32633", &vent, 1, &x, &y), STATUS_OK);
  char lines[160];
  // Seventeen significant digits bring a double back exactly, so no error enters through the text.
  // A number takes at most 24 characters, which makes the whole text at most 100 bytes with its
  // terminator, well inside the 160.
  snprintf(lines, sizeof lines, "VENT_EASTING %.17g\nVENT_NORTHING %.17g\nPROJECTION EPSG:32633\n", x, y);
  TempDir dir;
  write_file(dir.file("config.txt"), config_at(lines, "WIND_TIME 2024-05-01T07:30\n"));
  // The points are in metres here, to go with a configuration that has no LONLAT 1.
  write_file(dir.file("points.txt"), POINTS);
  ASSERT_TRUE(make_netcdf(dir, fixture_cdl("era5_old"), "wind.nc", false));
  RunResult r = run_vulmar(dir.path, "--wind-profile config.txt points.txt wind.nc");
  ASSERT_EQ(r.status, 0) << r.err;
  double lon = 0, lat = 0;
  size_t at = r.out.find("vent longitude ");
  ASSERT_NE(at, std::string::npos);
  // sscanf must fill both numbers; with one missing, the zero it started from would be compared
  // instead.
  ASSERT_EQ(sscanf(r.out.c_str() + at, "vent longitude %lf latitude %lf", &lon, &lat), 2);
  // 1e-9 degrees of latitude is about a tenth of a millimetre, which leaves room for rounding in
  // the projection and back but for no real shift.
  EXPECT_NEAR(lon, vent.longitude, 1e-9);
  EXPECT_NEAR(lat, vent.latitude, 1e-9);
}

TEST(ReanalysisWind, ReportSaysWhereTheWindCameFrom) {
  TempDir dir;
  // Two searches are enough, since only the description of the wind is checked and not the fit.
  write_file(dir.file("config.txt"), config_at(VESUVIUS, "WIND_TIME 2024-05-01T07:30\nSEARCHES 2\n"));
  write_file(dir.file("points.txt"), POINTS_IN_DEGREES);
  ASSERT_TRUE(make_netcdf(dir, fixture_cdl("era5_old"), "wind.nc", false));
  RunResult r = run_vulmar(dir.path, "--report rep config.txt points.txt wind.nc", "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json s = nlohmann::json::parse(read_file(dir.file("rep/summary.json")));
  const nlohmann::json& w = s["wind_source"];
  EXPECT_EQ(w["kind"], "netcdf");
  EXPECT_EQ(w["file"], "wind.nc");
  EXPECT_EQ(w["time"], "2024-05-01T07:30:00Z");
  EXPECT_EQ(w["vent_longitude"], 14.426);
  ASSERT_EQ(w["steps"].size(), 2u);
  EXPECT_EQ(w["steps"][0]["time"], "2024-05-01T07:00:00Z");
  // 07:30 is half of the way from 07:00 to 08:00, so the later step weighs 30/60 = 0.5, which a
  // double holds exactly.
  EXPECT_EQ(w["steps"][1]["weight"], 0.5);
  // Whatever nodes surround the vent, their weights must add up to one, or the interpolated wind
  // would be scaled up or down.
  double sum = 0;
  for (const auto& n : w["nodes"]) sum += n["weight"].get<double>();
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // The five levels include the one below the vent: it is counted, not dropped.
  EXPECT_EQ(w["levels"], 5);
  EXPECT_EQ(w["levels_below_vent"], 1);
}

// Files that once wrote past the reader's buffer, asked for gigabytes or read text as a number
// end the run through the child that reads them as any refusal does: status 1 and one line.
TEST(ReanalysisWind, HostileFilesEndTheRunInOneLine) {
  const std::string tiny = tiny_cdl(TinyFile());
  const struct {
    const char* name;
    bool nc4;
    std::string cdl;
    // The complete last line, unlike in Refusals, where a part of it is enough.
    const char* says;
  } rows[] = {
      {"latitude_over_two_dimensions", false,
       edited(edited(tiny, "  lat = 2 ;\n", "  lat = 2 ;\n  x = 300 ;\n"), "float lat(lat)", "float lat(lat, x)"),
       "Wind file=[wind.txt]: the coordinate variable lat must have the one dimension lat; it has lat, x. Exiting."},
      {"latitudes_past_the_limit", true,
       with_data(edited(tiny, "  lat = 2 ;", "  lat = 300000000 ;"), "  time = 0, 6 ;\n"),
       "Wind file=[wind.txt]: the dimension lat has 300000000 latitudes, more than the 1000000 a grid may have. Exiting."},
      {"scale_factor_text", false,
       edited(tiny, "    hgt:_FillValue = -999.f ;\n", "    hgt:_FillValue = -999.f ;\n    hgt:scale_factor = \"2\" ;\n"),
       "Wind file=[wind.txt]: variable hgt has a scale_factor that is not a number. Exiting."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir.file("config.txt"), config_at(VESUVIUS, "WIND_TIME 2024-05-01T03:00\n"));
    write_file(dir.file("points.txt"), POINTS_IN_DEGREES);
    ASSERT_TRUE(make_netcdf(dir, row.cdl, "wind.txt", row.nc4));
    // The inversion, the hazard and the printed profile each start the reading of the file in
    // their own way, so each must pass the refusal on with nothing on standard output.
    for (const std::string& mode : {std::string(""), std::string("--hazard out "), std::string("--wind-profile ")}) {
      RunResult r = run_vulmar(dir.path, mode + ARGS, "VULMAR_SEED=1");
      EXPECT_EQ(r.status, 1) << mode;
      EXPECT_EQ(r.out, "") << mode;
      // The newline in front makes sure the message begins a line of its own and is not stuck to
      // the end of other text.
      EXPECT_TRUE(ends_with(r.err, std::string("\n") + row.says + "\n")) << mode << r.err;
      // The first and the last place found are the same only when the message occurs once, so a
      // refusal reported by both the child and its parent would fail here.
      EXPECT_EQ(r.err.find("Wind file="), r.err.rfind("Wind file=")) << mode << r.err;
    }
  }
}

// A directory's files, each with its SHA-256, in the report's and the hazard's inputs and their
// wind_source.
TEST(ReanalysisWind, ReportAndHazardOfADirectoryListItsFiles) {
  TempDir dir;
  write_file(dir.file("config.txt"), config_at(VESUVIUS, "WIND_TIME 2024-05-01T07:30\nSEARCHES 2\n"));
  write_file(dir.file("hazard.txt"), config_at(VESUVIUS, "HAZARD_RUNS 3\n"));
  write_file(dir.file("points.txt"), POINTS_IN_DEGREES);
  // grib_run only builds the closure; the second pair of brackets runs it in this directory.
  ASSERT_EQ(grib_run(FieldWind())(dir), "winds");
  RunResult r = run_vulmar(dir.path, "--report rep config.txt points.txt winds", "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult h = run_vulmar(dir.path, "--hazard haz hazard.txt points.txt winds", "VULMAR_SEED=1");
  ASSERT_EQ(h.status, 0) << h.err;
  nlohmann::json hs = nlohmann::json::parse(read_file(dir.file("haz/summary.json")));
  nlohmann::json s = nlohmann::json::parse(read_file(dir.file("rep/summary.json")));
  EXPECT_EQ(hs["inputs"]["wind"], s["inputs"]["wind"]);
  EXPECT_EQ(hs["wind"]["kind"], "directory of reanalysis files");
  EXPECT_EQ(hs["wind_source"]["files"], s["wind_source"]["files"]);
  // Each run writes node_ afresh, so this is the hazard's log because the hazard ran last;
  // swapping the two runs would break the check.
  EXPECT_NE(read_file(dir.file("node_")).find("HAZARD_WIND: the runs' winds from the reanalysis files of the "
                                               "directory [winds] at the vent"), std::string::npos);
  const nlohmann::json& wind = s["inputs"]["wind"];
  EXPECT_EQ(wind["path"], "winds");
  // A directory has no single checksum; the checksums stand with its files instead.
  EXPECT_FALSE(wind.contains("sha256"));
  ASSERT_EQ(wind["files"].size(), 3u);
  for (int h = 0; h < 3; h++) {
    const std::string name = "winds/gfs.t06z.pgrb2.0p25.f00" + std::to_string(h);
    EXPECT_EQ(wind["files"][h]["path"], name);
    // SHA-256 is 256 bits, written as 64 hexadecimal digits of 4 bits each.
    EXPECT_EQ(wind["files"][h]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(s["wind_source"]["files"][h], name);
  }
  // The files hold different hours, so equal checksums would mean that one file had been hashed
  // twice.
  EXPECT_NE(wind["files"][0]["sha256"], wind["files"][1]["sha256"]);
  EXPECT_EQ(s["wind_source"]["kind"], "directory");
  EXPECT_EQ(s["wind_source"]["read_as"], "z u v from 3 files");
}

// Each refusal: one line on standard error, status 1, no result line.
TEST(ReanalysisWind, Refusals) {
  struct Row {
    const char* name;
    std::string config;  // lines added to the scenario at Vesuvius in degrees
    TinyFile file;
    // Looked at only when make is not set, and when it is empty the tiny file is written. So an
    // empty wind file cannot be tried through this field.
    std::string raw;     // the wind file's bytes, when not the tiny file
    const char* says;
    MakeWind make = nullptr;  // makes wind.txt (a file or a directory), when neither of those
  };
  const std::string at_3 = "WIND_TIME 2024-05-01T03:00\n";
  // Takes a fresh TinyFile, lets the caller alter it and hands it back, so each row shows only
  // what sets it apart from a file that reads well.
  auto tiny = [](auto change) {
    TinyFile t;
    change(t);
    return t;
  };
  const TinyFile plain;
  const std::string at_7 = "WIND_TIME 2024-05-01T07:00\n";
  // GRIB files, a THREDDS file with a change, and directories, each made as wind.txt.
  auto grib = [](FieldWind f, std::string extra = "", std::string sample = "") -> MakeWind {
    return [=](const TempDir& dir) {
      std::string rules = field_grib_rules(f);
      if (!make_grib(dir, rules, "wind.txt")) return std::string();
      if (extra.empty()) return std::string("wind.txt");
      // A GRIB file is a plain run of self-contained messages, so joining two files gives a valid
      // one. That is how a message from another sample, on another kind of grid, gets in among the
      // good ones.
      return make_grib(dir, extra, "extra", sample) &&
                     system(("cd " + dir.path + " && cat extra >> wind.txt").c_str()) == 0
                 ? std::string("wind.txt")
                 : std::string();
    };
  };
  auto thredds = [](std::vector<std::pair<std::string, std::string>> edits) -> MakeWind {
    return [=](const TempDir& dir) {
      std::string cdl = fixture_cdl("gfs_thredds");
      // The edits are applied in turn, each to the result of the one before, so a later one must
      // match the text as already changed.
      for (const auto& [from, to] : edits) cdl = edited(cdl, from, to);
      return make_netcdf(dir, cdl, "wind.txt", true) ? "wind.txt" : "";
    };
  };
  auto directory = [](std::vector<std::pair<std::string, FieldWind>> files) -> MakeWind {
    // An empty list gives an empty directory, which is a case of its own. For the field given
    // twice, the messages run z, u, v level by level: u at the fifth level is message 4 x 3 + 2 =
    // 14 of the full file, and message 5 of the file that holds only u.
    return [=](const TempDir& dir) -> std::string {
      if (mkdir(dir.file("wind.txt").c_str(), 0755) != 0) return "";
      for (const auto& [name, f] : files)
        if (!make_grib(dir, field_grib_rules(f), name) ||
            rename(dir.file(name).c_str(), dir.file("wind.txt/" + name).c_str()) != 0)
          return "";
      return "wind.txt";
    };
  };
  auto only = [](const char* which) {
    FieldWind f;
    const std::string w = which;
    // q is 0, 1 or 2 and picks z, u or v; a field is left out when its letter is not in w. So
    // only("zu") leaves out v, and 2 fields x 5 levels x 3 hours give the 30 messages its refusal
    // speaks of. The letters are copied into a string, so the closure does not lean on the
    // caller's pointer.
    f.leave_out = [w](int q, int, int) { return w.find("zuv"[q]) == std::string::npos; };
    return f;
  };
  // The grid now ends at 41.0, just north of the vent's 40.821.
  FieldWind south;
  south.lats = {42.0, 41.5, 41.0};
  const std::string u_500 = "set shortName = \"u\";\nset typeOfLevel = \"isobaricInhPa\";\nset level = 500;\nwrite;\n";
  // Two rows rename the level dimension to "height" and expect different messages: with one entry
  // the complaint is that there is no level, with two it is the unknown dimension itself. The rows
  // at 03:00 suit the tiny file's steps at 00:00 and 06:00; the GRIB wind runs from 06:00 to
  // 08:00, hence 07:00 there, and 03:00 where the time must fall outside.
  const std::vector<Row> rows = {
      {"not_netcdf", at_3, plain, std::string("CDF\x01not a netCDF file at all", 28), "cannot be read as netCDF"},
      {"grib_cut_short", at_3, plain, "GRIB\x00\x00\x00\x02 and more", "message 1 cannot be read as GRIB (ecCodes: "},  // its words depend on what malloc grants,
      {"zip", at_3, plain, "PK\x03\x04 archive", "is a zip archive"},
      {"no_northward_wind", at_3, tiny([](TinyFile& t) { t.names[2] = "w"; }), "",
       "no northward wind (v or vwnd; standard_name northward_wind; GRIB parameter 0, 2, 3, in GRIB 1 34; "
       "long_name \"v-component of wind...\"); found hgt for the height, uwnd for the eastward wind among its "
       "variables time, level, lat, lon, hgt, uwnd, w"},
      {"no_level_dimension", at_3, tiny([](TinyFile& t) { t.level_dim = "height", t.levels = 1; }), "",
       "variable hgt has no level (level, pressure_level, plev, lev or isobaric...) dimension"},
      {"unknown_dimension", at_3, tiny([](TinyFile& t) { t.level_dim = "height"; }), "",
       "a dimension height of 2 entries"},
      {"one_level", at_3, tiny([](TinyFile& t) { t.levels = 1; }), "", "1 level in level, a profile needs at least 2"},
      {"time_units", at_3, tiny([](TinyFile& t) { t.time_units = "fortnights since 2024-05-01"; }), "",
       "time time has units \"fortnights since 2024-05-01\" and calendar \"\", expected \"UNIT since "
       "Y-M-D[ H:M[:S]][ ZONE]\" (UNIT days, hours, minutes or seconds, in any case, singular, plural or "
       "short; a T or a space before the time; ZONE Z, UTC, GMT or an offset such as +02:00) in the "
       "standard, gregorian or proleptic_gregorian calendar. Exiting."},
      {"time_not_a_date", at_3, tiny([](TinyFile& t) { t.time_values = "0, 1e300"; }), "",
       "time time holds 1e+300, not a date"},
      {"same_time_twice", at_3, tiny([](TinyFile& t) { t.time_values = "6, 6"; }), "",
       "two steps of time at the same time"},
      {"calendar", at_3, tiny([](TinyFile& t) { t.calendar = "noleap"; }), "", "and calendar \"noleap\""},
      {"missing_value_needed", at_3, tiny([](TinyFile& t) { t.missing_at = 0; }), "",
       "at 2024-05-01T00:00:00Z uwnd is missing at level 850, longitude 14, latitude 40"},
      {"vent_south_of_grid", at_3, tiny([](TinyFile& t) { t.lats = {41.0, 42.0}; }), "",
       "the vent's latitude 40.821000 is outside the grid's, 41.000000 to 42.000000"},
      {"vent_west_of_grid", at_3, tiny([](TinyFile& t) { t.lons = {15.0, 16.0}; }), "",
       "the vent's longitude 14.426000 is outside the grid's, 15.000000 to 16.000000"},
      {"no_wind_time", "", plain, "", "WIND_TIME is not given"},
      {"wind_time_not_a_date", "WIND_TIME 2024-13-01T03:00\n", plain, "",
       "WIND_TIME = 2024-13-01T03:00, must be a UTC time YYYY-MM-DDTHH:MM[:SS][Z]"},
      {"wind_time_outside", "WIND_TIME 2024-05-01T06:01\n", plain, "",
       "WIND_TIME 2024-05-01T06:01:00Z is outside the file's times, 2024-05-01T00:00:00Z to 2024-05-01T06:00:00Z"},
      {"wind_from", at_3 + "WIND_FROM 1\n", plain, "", "WIND_FROM = 1, must be 0 with a netCDF wind"},
      // GRIB files.
      {"grib_no_v", at_7, plain, "",
       "no v (northward wind) on pressure levels (isobaricInhPa or isobaricInPa) among its 30 messages, which "
       "hold z and u on pressure levels", grib(only("zu"))},
      {"grib_gaussian_grid", at_7, plain, "", "is on a grid of gridType regular_gg, not a regular latitude-longitude",
       grib(FieldWind(), u_500, "regular_gg_pl_grib2")},
      {"grib_vent_outside", at_7, plain, "", "the vent's latitude 40.821000 is outside the grid's, 41.000000 to 42.000000",
       grib(south)},
      {"grib_wind_time_outside", at_3, plain, "",
       "WIND_TIME 2024-05-01T03:00:00Z is outside the file's times, 2024-05-01T06:00:00Z to 2024-05-01T08:00:00Z",
       grib(FieldWind())},
      {"grib_wind_from", at_7 + "WIND_FROM 1\n", plain, "", "WIND_FROM = 1, must be 0 with a GRIB wind",
       grib(FieldWind())},
      // A file converted from GRIB (THREDDS).
      {"converted_levels_not_pressures", at_7, plain, "",
       "the level coordinate isobaric1 of variable Geopotential_height_isobaric has units \"m\", which do not read "
       "as a pressure", thredds({{"isobaric1:units = \"Pa\"", "isobaric1:units = \"m\""}})},
      {"converted_time_unreadable", at_7, plain, "", "time time has units \"Hour since the run\"",
       thredds({{"time:units = \"Hour since 2024-05-01T06:00:00+00:00\"", "time:units = \"Hour since the run\""}})},
      {"converted_no_height", at_7, plain, "",
       "no geopotential or geopotential height (z, hgt or gh; standard_name geopotential or geopotential_height; "
       "GRIB parameter 0, 3, 4 or 0, 3, 5, in GRIB 1 6 or 7; long_name \"Geopotential height...\"); found "
       "u-component_of_wind_isobaric for the eastward wind, v-component_of_wind_isobaric for the northward wind "
       "among its variables Geopotential_height_isobaric, u-component_of_wind_isobaric",
       // The height's parameter and long name those of the temperature: its name alone is none.
       thredds({{"Grib2_Parameter = 0, 3, 5", "Grib2_Parameter = 0, 0, 0"},
                {"\"Geopotential height @", "\"Temperature @"}})},
      // Directories.
      {"directory_empty", at_7, plain, "", "the directory holds no netCDF or GRIB file (0 other entries)", directory({})},
      {"directory_no_height", at_7, plain, "", "its 2 files give no height (geopotential or geopotential height)",
       directory({{"u.grib", only("u")}, {"v.grib", only("v")}})},
      {"directory_field_twice", at_7, plain, "",
       "is given twice, by a.grib message 14 and by b.grib message 5", directory({{"a.grib", FieldWind()}, {"b.grib", only("u")}})},
      {"directory_wind_time_outside", at_3, plain, "",
       "WIND_TIME 2024-05-01T03:00:00Z is outside the files' times, 2024-05-01T06:00:00Z to 2024-05-01T08:00:00Z",
       directory({{"a.grib", FieldWind()}})},
      {"directory_wind_from", at_7 + "WIND_FROM 1\n", plain, "", "WIND_FROM = 1, must be 0 with a reanalysis wind",
       directory({{"a.grib", FieldWind()}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir.file("config.txt"), config_at(VESUVIUS, row.config));
    write_file(dir.file("points.txt"), POINTS_IN_DEGREES);
    // make comes first, then raw, then the tiny file. All three leave the wind under the name
    // wind.txt, so ARGS fits each row and the extension never tells the format.
    if (row.make != nullptr) {
      ASSERT_EQ(row.make(dir), "wind.txt");
    } else if (row.raw.empty()) {
      ASSERT_TRUE(make_netcdf(dir, tiny_cdl(row.file), "wind.txt", false));
    } else {
      write_file(dir.file("wind.txt"), row.raw);
    }
    RunResult r = run_vulmar(dir.path, ARGS, "VULMAR_SEED=1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(ends_with(r.err, "\n"));
    // Starting at size - 2 steps over the final newline to find the one before the last line. For
    // "a\nb\n" it searches back from index 2, finds 1 and gives "b\n". With a single line rfind
    // gives npos, and adding 1 wraps to 0, which takes the whole text. The assertion above makes
    // sure there is a final newline to step over.
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_NE(last.find(row.says), std::string::npos) << last;
    // The same file passes the wind-profile option's start-up no further.
    EXPECT_EQ(run_vulmar(dir.path, "--wind-profile " + ARGS).status, 1);
  }
  // The vent in metres with no system to turn it back to degrees.
  TempDir dir;
  // CONFIG is used unchanged, with its vent in metres and neither LONLAT nor PROJECTION, but with
  // a time the file covers, so that the vent's position is what gets refused.
  write_file(dir.file("config.txt"), CONFIG + at_3);
  write_file(dir.file("points.txt"), POINTS);
  ASSERT_TRUE(make_netcdf(dir, tiny_cdl(plain), "wind.txt", false));
  RunResult r = run_vulmar(dir.path, ARGS);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the vent must be known in degrees, with LONLAT 1 or a PROJECTION"), std::string::npos);
  // A text wind is not a file to take a profile out of.
  write_file(dir.file("wind.txt"), WIND);
  // Runs in the same directory after the text profile has replaced the netCDF file. The
  // configuration still gives no way back to degrees, so this also shows that a text wind is
  // turned down for being text and not for the vent.
  r = run_vulmar(dir.path, "--wind-profile " + ARGS);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a text profile already"), std::string::npos) << r.err;
}

}  // namespace
