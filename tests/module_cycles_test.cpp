// The check that no two modules of src/ depend on each other, on small trees of its own: it
// must find a pair, a longer cycle, a cycle through a source file's includes or through a
// folder-relative include, and must pass trees whose modules only share what they include.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

struct Tree {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, contents
  std::string found;  // what the check says on standard error: empty when it passes
};

TEST(ModuleCycles, TheCheckFindsEveryCycleAndNothingElse) {
  const Tree TREES[] = {
      {"layers", {{"core/a.hpp", "#pragma once\n"},
                  {"model/b.hpp", "#include \"core/a.hpp\"\n"},
                  {"model/b.cpp", "#include \"model/b.hpp\"\n#include \"core/a.hpp\"\n"},
                  {"model/c.cpp", "#include \"model/b.hpp\"\n#include <vector>\n#include \"vector\"\n"}},
       ""},
      {"a pair through the source files",
       {{"p/x.hpp", "#pragma once\n"},
        {"p/x.cpp", "#include \"p/x.hpp\"\n#include \"p/y.hpp\"\n"},
        {"p/y.hpp", "#pragma once\n"},
        {"p/y.cpp", "#include \"p/y.hpp\"\n  #  include \"p/x.hpp\"  // spaced\n"}},
       "modules that depend on each other: p/x -> p/y -> p/x\n"},
      {"three headers in a ring, and a folder-relative include",
       {{"a/one.hpp", "#include \"b/two.hpp\"\n"},
        {"b/two.hpp", "#include \"three.hpp\"\n"},
        {"b/three.hpp", "#include \"a/one.hpp\"\n"},
        {"b/apart.hpp", "#include \"a/one.hpp\"\n"}},
       "modules that depend on each other: a/one -> b/two -> b/three -> a/one\n"},
      {"two cycles, each said",
       {{"m/a.hpp", "#include \"m/b.hpp\"\n"},
        {"m/b.hpp", "#include \"m/a.hpp\"\n"},
        {"n/c.hpp", "#include \"n/d.hpp\"\n"},
        {"n/d.cpp", "#include \"n/c.hpp\"\n"},
        {"n/d.hpp", "// nothing\n"}},
       "modules that depend on each other: m/a -> m/b -> m/a\n"
       "modules that depend on each other: n/c -> n/d -> n/c\n"},
  };
  for (const Tree& tree : TREES) {
    SCOPED_TRACE(tree.name);
    TempDir dir;
    for (const auto& [path, text] : tree.files) {
      std::filesystem::create_directories(std::filesystem::path(dir.file("src/" + path)).parent_path());
      write_file(dir.file("src/" + path), text);
    }
    std::string cmd = "/usr/bin/python3 '" VULMAR_TEST_DATA "/../scripts/check-module-cycles.py' '" +
                      dir.file("src") + "' 2>'" + dir.file("err.txt") + "'";
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), tree.found.empty() ? 0 : 1);
    EXPECT_EQ(read_file(dir.file("err.txt")), tree.found);
  }
}

}  // namespace
