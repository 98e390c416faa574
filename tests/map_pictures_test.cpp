// The map pictures of the bundled example, whose coordinate system is known: the report's deposit
// map and a small hazard's maps show GSHHG's coastline and the graticule (as the scripts record
// the layers they drew, not by their pixels); without GMT or without a system they show neither,
// and a missing tool is said in one line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "small_run.hpp"
#include "support.hpp"

namespace {

const std::string EXAMPLES = VULMAR_TEST_DATA "/../examples/";
const std::string SCRIPTS = VULMAR_TEST_DATA "/../scripts/";

void copy_example(const TempDir& dir, const std::string& extra_config = "") {
  write_file(dir.file("config.txt"), read_file(EXAMPLES + "config.txt") + extra_config);
  for (const char* name : {"points.txt", "wind.txt"})
    write_file(dir.file(name), read_file(EXAMPLES + name));
}

// Runs a picture script on DIR/sub with the system's Python (and `env` before it); returns its
// status, its output and error in *said.
int run_script(const TempDir& dir, const std::string& script, const std::string& sub,
               std::string* said, const std::string& env = "") {
  std::string cmd = "cd '" + dir.path + "' && " + env + " MPLBACKEND=Agg /usr/bin/python3 '" +
                    SCRIPTS + script + "' " + sub + " > said.txt 2>&1";
  int status = std::system(cmd.c_str());
  *said = read_file(dir.file("said.txt"));
  return status;
}

nlohmann::json layers_of(const TempDir& dir, const std::string& sub) {
  return nlohmann::json::parse(read_file(dir.file(sub + "/map_layers.json")));
}

TEST(MapPictures, TheExamplesReportShowsTheCoast) {
  TempDir dir;
  copy_example(dir);
  RunResult r = run_vulmar(dir.path, "--report rep " + ARGS, "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string said;
  ASSERT_EQ(run_script(dir, "report_pictures.py", "rep", &said), 0) << said;
  EXPECT_EQ(said.find("install"), std::string::npos) << said;
  nlohmann::json layers = layers_of(dir, "rep");
  ASSERT_TRUE(layers.contains("deposit_map.png")) << layers;
  const nlohmann::json& map = layers["deposit_map.png"];
  // The Ionian coast of the vent's island crosses the map; no national border does.
  EXPECT_GT(map.value("coastline", 0), 0) << layers;
  EXPECT_EQ(map.value("border", -1), 0) << layers;
  EXPECT_GE(map.value("graticule", 0), 4) << layers;

  // Without GMT on the PATH: the graticule alone, and one line naming what to install.
  ASSERT_EQ(run_script(dir, "report_pictures.py", "rep", &said, "PATH=/nonexistent"), 0) << said;
  EXPECT_EQ(lines_of(said)[0], "map features: no coastlines or borders: install gmt and "
                               "gmt-gshhg-high") << said;
  EXPECT_EQ(said.find("install", said.find('\n')), std::string::npos) << said;
  layers = layers_of(dir, "rep");
  EXPECT_FALSE(layers["deposit_map.png"].contains("coastline")) << layers;
  EXPECT_GE(layers["deposit_map.png"].value("graticule", 0), 4) << layers;
}

TEST(MapPictures, TheExamplesHazardMapsShowTheCoastAndNoSystemShowsNone) {
  TempDir dir;
  copy_example(dir, "HAZARD_RUNS 40\n");
  RunResult r = run_vulmar(dir.path, "--hazard haz --grid 470000,540000,4150000,4220000,2000 " +
                                         ARGS, "VULMAR_SEED=1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string said;
  ASSERT_EQ(run_script(dir, "hazard_pictures.py", "haz", &said), 0) << said;
  EXPECT_EQ(said, "Hazard: haz/hazard.html\n");
  nlohmann::json layers = layers_of(dir, "haz");
  for (const char* map : {"exceedance_1.png", "exceedance_10.png", "exceedance_100.png",
                          "exceedance_1000.png"}) {
    ASSERT_TRUE(layers.contains(map)) << layers;
    EXPECT_GT(layers[map].value("coastline", 0), 0) << map;
    EXPECT_GE(layers[map].value("graticule", 0), 4) << map;
  }

  // The same products in a system of their own: km axes and nothing else.
  nlohmann::json summary = nlohmann::json::parse(read_file(dir.file("haz/summary.json")));
  ASSERT_TRUE(summary.contains("coordinate_system"));
  summary.erase("coordinate_system");
  write_file(dir.file("haz/summary.json"), summary.dump(2));
  ASSERT_EQ(run_script(dir, "hazard_pictures.py", "haz", &said), 0) << said;
  EXPECT_EQ(said, "Hazard: haz/hazard.html\n");
  layers = layers_of(dir, "haz");
  EXPECT_EQ(layers["exceedance_1.png"], nlohmann::json::object()) << layers;
}

// GSHHG's resolution from the map's width: the full one for a map of 100 km or less when GMT
// has its files, else the high one, with nothing said. GMT stands in as a script that names a
// directory holding the full resolution's files, or not.
TEST(MapPictures, SmallMapsTakeTheFullResolutionWhereItIsInstalled) {
  const struct {
    int width_km;
    bool full_there;
    const char* letter;
  } rows[] = {{60, true, "f"}, {100, true, "f"}, {150, true, "h"}, {60, false, "h"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.width_km) + (r.full_there ? " km, full there" : " km"));
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("coast").c_str(), 0755), 0);
    for (const char* name : {"binned_GSHHS_h.nc", "binned_border_h.nc"}) write_file(dir.file("coast/") + name, "");
    if (r.full_there)
      for (const char* name : {"binned_GSHHS_f.nc", "binned_border_f.nc"}) write_file(dir.file("coast/") + name, "");
    write_file(dir.file("bin/gmt"), "#!/bin/sh\n[ \"$1 $2\" = \"get DIR_GSHHG\" ] && echo '" + dir.file("coast") +
                                        "' && exit 0\nexit 1\n");
    ASSERT_EQ(chmod(dir.file("bin/gmt").c_str(), 0755), 0);
    const std::string cmd = "cd '" + dir.path + "' && PATH='" + dir.file("bin") + "':/usr/bin:/bin /usr/bin/python3 -c " +
                            "'import sys; sys.path.insert(0, \"" + SCRIPTS + "\"); import map_features as m; " +
                            "print(m.resolution_for(" + std::to_string(r.width_km) + ")[0])' > said.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir.file("said.txt")), std::string(r.letter) + "\n");
  }
}

}  // namespace
