// The manual's links: every relative link of README.md, CHANGELOG.md and docs/*.md names a file
// of the repository, and a link to a heading of a page names a heading that page has.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"

namespace fs = std::filesystem;

namespace {

// The page without its code blocks: fenced and indented blocks become blank lines.
std::string without_code_blocks(const std::string& page) {
  std::string prose;
  bool fenced = false;
  for (const std::string& line : lines_of(page)) {
    const size_t first = line.find_first_not_of(' ');
    const bool fence = first != std::string::npos && line.compare(first, 3, "```") == 0;
    if (fence) fenced = !fenced;
    const bool indented_code = line.compare(0, 4, "    ") == 0 || (!line.empty() && line[0] == '\t');
    prose += (fence || fenced || indented_code) ? "" : line;
    prose += '\n';
  }
  return prose;
}

// The page's prose: no code blocks, and each code span (which may run over a line end) a space,
// so that nothing in code reads as a link.
std::string prose_of(const std::string& page) {
  const std::string prose = without_code_blocks(page);
  std::string out;
  for (size_t at = 0; at < prose.size();) {
    if (prose[at] != '`') {
      out += prose[at++];
      continue;
    }
    size_t run = prose.find_first_not_of('`', at) - at;
    size_t close = prose.find(std::string(run, '`'), at + run);
    if (close == std::string::npos) {  // an unclosed backtick is a backtick
      out += prose.substr(at, run);
      at += run;
      continue;
    }
    out += ' ';
    at = close + run;
  }
  return out;
}

// The anchor a heading's text gets on the rendered page: lower case, letters, digits, '-' and
// '_' kept, spaces turned to '-', everything else dropped.
std::string anchor_of(const std::string& heading) {
  std::string a;
  for (unsigned char c : heading) {
    if (std::isalnum(c)) a += (char)std::tolower(c);
    else if (c == '-' || c == '_') a += (char)c;
    else if (c == ' ') a += '-';
  }
  return a;
}

// Every heading's anchor on `page`; a repeated one takes -1, -2 ... as the rendered page does.
std::set<std::string> anchors_of(const std::string& page) {
  std::set<std::string> anchors;
  for (const std::string& line : lines_of(without_code_blocks(page))) {
    const size_t hashes = line.find_first_not_of('#');
    if (hashes == 0 || hashes > 6 || hashes == std::string::npos || line[hashes] != ' ') continue;
    const std::string base = anchor_of(line.substr(hashes + 1));
    std::string a = base;
    for (int k = 1; anchors.count(a) > 0; k++) a = base + "-" + std::to_string(k);
    anchors.insert(a);
  }
  return anchors;
}

// The targets of the links of `page`: what stands between "](" and the next ")" or space.
std::vector<std::string> link_targets(const std::string& page) {
  std::vector<std::string> targets;
  const std::string prose = prose_of(page);
  for (size_t at = prose.find("]("); at != std::string::npos; at = prose.find("](", at + 2)) {
    const size_t end = prose.find_first_of(") \n", at + 2);
    if (end == std::string::npos) break;
    targets.push_back(prose.substr(at + 2, end - at - 2));
  }
  return targets;
}

// What is wrong with the links of the page at `path` (relative to `root`), one line each.
std::vector<std::string> broken_links(const fs::path& root, const std::string& path) {
  std::vector<std::string> broken;
  const std::string page = read_file((root / path).string());
  for (const std::string& target : link_targets(page)) {
    if (target.find("://") != std::string::npos || target.compare(0, 7, "mailto:") == 0) continue;
    const size_t hash = target.find('#');
    const std::string file = target.substr(0, hash);
    const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
    const fs::path named = file.empty() ? root / path : root / fs::path(path).parent_path() / file;
    if (!fs::exists(named)) {
      broken.push_back(path + ": " + target + ": no such file");
      continue;
    }
    if (!anchor.empty() && named.extension() == ".md" &&
        anchors_of(read_file(named.string())).count(anchor) == 0)
      broken.push_back(path + ": " + target + ": no such heading");
  }
  return broken;
}

// The pages of the manual, relative to the repository's root.
std::vector<std::string> manual_pages(const fs::path& root) {
  std::vector<std::string> pages = {"README.md", "CHANGELOG.md"};
  for (const fs::directory_entry& e : fs::directory_iterator(root / "docs"))
    if (e.path().extension() == ".md") pages.push_back("docs/" + e.path().filename().string());
  return pages;
}

// The table of keywords is written from the code's table of keywords. Until it is there, a link
// to it is the one link that may name no file; once it is, its links are checked as any other.
const char KEYWORD_TABLE[] = "docs/keywords.md";

bool awaits_keyword_table(const fs::path& root, const std::string& line) {
  if (fs::exists(root / KEYWORD_TABLE)) return false;
  return line.find("keywords.md") != std::string::npos && ends_with(line, ": no such file");
}

}  // namespace

TEST(DocsLinks, EveryRelativeLinkNamesAFileAndEveryAnchorAHeading) {
  const fs::path root = fs::path(VULMAR_TEST_DATA).parent_path();
  std::vector<std::string> pages = manual_pages(root);
  ASSERT_GT(pages.size(), 2u) << "no page in docs/";
  for (const std::string& page : pages) {
    for (const std::string& line : broken_links(root, page)) {
      if (awaits_keyword_table(root, line)) continue;
      ADD_FAILURE() << line;
    }
  }
}

// The checker on a small manual: what it must report and what it must leave alone.
TEST(DocsLinks, CheckerFindsBrokenLinksAndLeavesCodeAlone) {
  TempDir dir;
  const fs::path root = dir.path;
  fs::create_directory(root / "docs");
  fs::create_directory(root / "docs" / "hazard");
  write_file(dir.file("docs/hazard/map.png"), "");
  write_file(dir.file("docs/page.md"),
             "# A page\n\n## Hazard mode: `--hazard DIR`\n\n## Two\n\n## Two\n\n"
             "```\n## Not a heading\n```\n");
  struct Case {
    const char* markdown;
    const char* reported;  // the line expected, or empty for none
  } cases[] = {
      {"[page](docs/page.md)", ""},
      {"![map](docs/hazard/map.png)", ""},
      {"[anchor](docs/page.md#hazard-mode---hazard-dir)", ""},
      {"[second of two](docs/page.md#two-1)", ""},
      {"[own heading](#top)\n\n# Top\n", ""},
      {"[web](https://example.org/none)", ""},
      {"`[code](docs/none.md)` and\n\n    [indented](docs/none.md)\n", ""},
      {"```\n[fenced](docs/none.md)\n```\n", ""},
      {"a `code span\nover a line end [x](docs/none.md)` ends", ""},
      {"[gone](docs/none.md)", "README.md: docs/none.md: no such file"},
      {"[no heading](docs/page.md#not-a-heading)", "README.md: docs/page.md#not-a-heading: no such heading"},
      {"[third of two](docs/page.md#two-2)", "README.md: docs/page.md#two-2: no such heading"},
      {"[wrapped link\ntext](docs/none.md)", "README.md: docs/none.md: no such file"},
  };
  for (const Case& c : cases) {
    write_file(dir.file("README.md"), c.markdown);
    std::vector<std::string> broken = broken_links(root, "README.md");
    if (c.reported[0] == '\0') {
      EXPECT_TRUE(broken.empty()) << c.markdown << " gave " << (broken.empty() ? "" : broken[0]);
    } else {
      ASSERT_EQ(broken.size(), 1u) << c.markdown;
      EXPECT_EQ(broken[0], c.reported);
    }
  }
  // A link from a page in docs/ is relative to docs/.
  write_file(dir.file("docs/other.md"), "[back](page.md#a-page) [up](../README.md) [no](docs/page.md)");
  EXPECT_EQ(broken_links(root, "docs/other.md"),
            std::vector<std::string>{"docs/other.md: docs/page.md: no such file"});
}
