// The map pictures of the bundled example, whose coordinate system is known: the report's deposit
// map and a small hazard's maps show GSHHG's coastline and the graticule (as the scripts record
// the layers they drew, not by their pixels); without GMT or without a system they show neither,
// and a missing tool is said in one line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
