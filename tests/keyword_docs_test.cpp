// docs/keywords.md holds the keyword table's rows: one line per keyword, made from its row (kind,
// default, check, documentation line), and no line for a name that is no keyword's.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/keywords.hpp"
#include "core/wind_time.hpp"
#include "driver/config_rules.hpp"
#include "support.hpp"

namespace {

// Takes a double for whole numbers too: an int32_t argument is converted exactly, so "%.0f" prints
// it without a decimal point, while "%g" keeps six significant digits (1234567 would print as
// 1.23457e+06). Text beyond 63 characters is cut.
std::string printed(const char* format, double v) {
  char text[64];
  snprintf(text, sizeof text, format, v);
  return text;
}

std::string kind_text(const Keyword& key) {
  // Indexed by the numeric value of the kind, so the order here has to follow KeyKind's, and a new
  // kind needs its entry here as well as a case in default_text.
  static const char* const KINDS[] = {"whole number", "real", "switch", "choice",
                                      "time",         "text", "name",   "months"};
  std::string kind = KINDS[(int)key.kind];
  return key.unit[0] != '\0' ? kind + ", " + key.unit : kind;
}

// The value of the field in a configuration nothing was read into.
std::string default_text(const Keyword& key) {
  // A default written out in the row takes precedence; only without one is it read from the
  // configuration's field.
  if (key.default_doc != nullptr) return key.default_doc;
  const Configuration c;
  switch (key.kind) {
    case KeyKind::REAL: {
      // NaN in a real field stands for no default, so it is written as "none" rather than as the
      // platform's spelling of NaN.
      const double v = keyword_field<double>(c, key);
      return std::isnan(v) ? "none" : printed("%g", v);
    }
    case KeyKind::WHOLE: return printed("%.0f", keyword_field<int32_t>(c, key));
    case KeyKind::SWITCH: return keyword_field<bool>(c, key) ? "1" : "0";
    case KeyKind::CHOICE: {
      const int32_t id = keyword_field<int32_t>(c, key);
      return id == NO_PLUME_MODEL ? "none" : printed("%.0f", id);
    }
    case KeyKind::TIME: return "none";
    case KeyKind::TEXT: return "none";
    case KeyKind::NAME: return row_name(key.choices, keyword_field<ConfigWord>(c, key).row);
    case KeyKind::MONTHS: return "every month";
  }
  return "";
}

// Lists the rows by their own ids, not their positions: ids 1, 2 and 3 named a, b and c give "1
// (a), 2 (b) or 3 (c)". The first row is tested before the last, so a table of one row gets no "
// or " in front, and an empty table gives empty text.
template <typename Row, typename Name>
std::string rows_text(const Row* rows, int count, Name name) {
  std::string text;
  for (int k = 0; k < count; k++)
    text += (k == 0           ? ""
             : k + 1 == count ? " or "
                              : ", ") +
            std::to_string(rows[k].id) + " (" + name(rows[k]) + ")";
  return text;
}

std::string rule_text(const Keyword& key, const ConfigRules& rules) {
  const KeyCheck& r = key.check;
  // A std::string may not be built from a null pointer, so a check that refers to no other keyword
  // gets an empty name here.
  const std::string other = r.other != nullptr ? r.other : "";
  switch (r.rule) {
    case Rule::NO_RULE: return "";
    case Rule::WHOLE_RANGE:
      // An upper limit of INT32_MAX counts as no limit: 1 to 12 reads "from 1 to 12", 1 to
      // INT32_MAX reads "at least 1".
      return r.high < INT32_MAX
                 ? "from " + printed("%.0f", r.low) + " to " + printed("%.0f", r.high)
                 : "at least " + printed("%.0f", r.low);
    case Rule::ZERO_OR_ONE: return "0 or 1";
    case Rule::TABLE_ROW:
      // Any choice table other than the plume models is described with the misfit kinds, so a
      // keyword that checks against a third table needs its own branch here.
      if (key.choices == ChoiceTable::PLUME_MODELS)
        return rows_text(rules.plume_models.rows, rules.plume_models.count,
                         [](const PlumeModel& m) { return std::string(m.called); });
      return rows_text(rules.misfit_kinds.rows, rules.misfit_kinds.count,
                       [](const MisfitKind& m) { return std::string(m.header_word); });
    case Rule::NOT_ZERO: return "a number other than 0";
    case Rule::FINITE: return "a finite number";
    case Rule::FINITE_ABOVE: return "a finite number above " + printed("%g", r.low);
    case Rule::FINITE_AT_LEAST: return "a finite number, at least " + printed("%g", r.low);
    case Rule::FROM_TO: return "from " + printed("%g", r.low) + " to " + printed("%g", r.high);
    case Rule::BETWEEN:
      return "above " + printed("%g", r.low) + " and below " + printed("%g", r.high);
    case Rule::ABOVE_KEY: return "above " + other;
    case Rule::ABOVE_ZERO_BELOW_KEY: return "above 0 and below " + other;
    case Rule::BELOW_LOWEST_HEIGHT: return "below " + other;
    case Rule::BOUNDS:
      // An infinite lower limit is left out; with a low of 0 the text ends in ", above 0".
      return "finite, not above " + other +
             (std::isinf(r.low) ? "" : ", above " + printed("%g", r.low));
    case Rule::LONGITUDE: return "from -180 to 180 under LONLAT 1";
    case Rule::LATITUDE: return "from -90 to 90 under LONLAT 1";
    case Rule::TEXT_LENGTH:
      return "at most " + printed("%.0f", CONFIG_TEXT_CAPACITY - 1) + " characters";
    case Rule::UTC_TIME: return "YYYY-MM-DDTHH:MM[:SS][Z]";
    case Rule::UTC_TIME_NOT_BEFORE: return "YYYY-MM-DDTHH:MM[:SS][Z], not before " + other;
    case Rule::FINITE_WHEN_GIVEN: return "a finite number";
    case Rule::FINITE_ABOVE_WHEN_GIVEN: return "a finite number above " + printed("%g", r.low);
    case Rule::DURATIONS:
      return "a finite number above 0, not below " + other + "; both needed under " +
             "HAZARD_MASS_FROM_HEIGHT 1";
    case Rule::DISTRIBUTION: return "a name it lists; normal needs its MEAN_ and SD_, list its LIST_";
    case Rule::MONTH_LIST: return "months from 1 to 12, each at most once";
    case Rule::FRACTION_BOUNDS:
      return "from " + printed("%g", r.low) + " to " + printed("%g", r.high) + ", not above " +
             other + "; both or neither, and not with AGGREGATE_FRACTION";
    case Rule::PRIOR:
      return "a finite number, with " + other + " a finite number above 0; both or neither";
    case Rule::WALKERS:
      return "even, at least twice the parameters sampled, at most " + printed("%.0f", r.high) +
             "; some parameter sampled";
    case Rule::BURN:
      return "from 0 to POSTERIOR_STEPS - 1; the positions kept after it at most 4 GiB";
  }
  return "";
}

// Each text begins with a space because check_text appends it directly to the rule's.
std::string when_text(CheckWhen when) {
  switch (when) {
    case CheckWhen::EVERY_RUN: return "";
    case CheckWhen::SEARCHES: return " (inversion)";
    case CheckWhen::SEARCHES_OR_HAZARD: return " (inversion, hazard)";
    case CheckWhen::HAZARD: return " (hazard)";
    case CheckWhen::HAZARD_RUNS_DRAWN: return " (hazard, runs drawn)";
    case CheckWhen::DEPOSIT: return " (all but --wind-profile)";
    case CheckWhen::POSTERIOR: return " (--posterior)";
  }
  return "";
}

// The row's check, and what the choices' rows need of it.
std::string check_text(const Keyword& key, const ConfigRules& rules) {
  // The condition on when a check applies is added only to a rule that has text; a keyword without
  // a rule shows none, whatever its row says.
  std::string text = rule_text(key, rules);
  if (!text.empty()) text += when_text(key.check.when);
  // Joins further requirements with "; ", but starts without it when the rule itself gave no text.
  auto add = [&text](const std::string& more) { text += (text.empty() ? "" : "; ") + more; };
  for (int k = 0; k < rules.plume_models.count; k++) {
    const PlumeModel& m = rules.plume_models.rows[k];
    // Made into a std::string so that the characters are compared, not the two pointers; models
    // that need nothing are passed over first, as their pointer is null.
    if (m.needs_above_zero != nullptr && key.name == std::string(m.needs_above_zero))
      add(std::string("above 0 for ") + m.called);
  }
  if (key.name == std::string("LOAD_FLOOR")) {
    std::string kinds;
    for (int k = 0; k < rules.misfit_kinds.count; k++)
      if (rules.misfit_kinds.rows[k].needs_load_floor)
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(rules.misfit_kinds.rows[k].id);
    add("a finite number above 0 for MISFIT " + kinds);
  }
  return text.empty() ? "any" : text;
}

// The cells follow the order of TABLE_HEADER's columns. The test finds table rows by the opening
// "| `" and reads the name from just after it, so that beginning has to stay in step with the
// parsing there.
std::string docs_line(const Keyword& key, const ConfigRules& rules) {
  return "| `" + std::string(key.name) + "` | " + kind_text(key) + " | " + default_text(key) +
         " | " + check_text(key, rules) + " | " + key.doc + " |";
}

const std::string TABLE_HEADER = "| Keyword | Kind | Default | Range / check | What it does |";

// Checks both directions by name, then compares the whole table as one text, which also catches
// rows out of order, repeated or worded differently.
TEST(KeywordDocs, OneLinePerKeywordFromItsRow) {
  const std::string path = std::string(VULMAR_TEST_DATA) + "/../docs/keywords.md";
  // The table's lines: those that follow its header, up to the first line that is no row.
  std::vector<std::string> table;
  std::set<std::string> names;
  bool in_table = false;
  for (const std::string& line : lines_of(read_file(path))) {
    if (line == TABLE_HEADER) in_table = true;
    // The header starts with "|" itself, so it does not end the table it opens. The next test
    // skips it and the dashed line below it, as neither has a backtick after "| ".
    if (in_table && line.rfind("|", 0) != 0) break;
    if (!in_table || line.rfind("| `", 0) != 0) continue;
    table.push_back(line);
    // The name starts at index 3, after "| `": in "| `WIND` |" the closing backtick is at 7,
    // giving a length of 4.
    names.insert(line.substr(3, line.find('`', 3) - 3));
  }
  // Stops here if the header was not found word for word, since every later check would then fail
  // for that one reason.
  ASSERT_FALSE(table.empty()) << path << " has no table under " << TABLE_HEADER;
  std::string expected;
  for (int k = 0; k < keyword_count(); k++) {
    // Rows are expected in the order of the keyword table, so moving a keyword there means moving
    // its line in the document.
    const Keyword& key = keyword_at(k);
    expected += docs_line(key, config_rules()) + "\n";
    EXPECT_EQ(names.count(key.name), 1u) << key.name << " has no line in " << path;
  }
  for (const std::string& name : names)
    EXPECT_NE(find_keyword(name.c_str()), nullptr) << path << " has a line for " << name;
  std::string found;
  for (const std::string& line : table) found += line + "\n";
  // On failure the message holds the complete expected table, ready to replace the rows under the
  // header and its dashed line.
  EXPECT_EQ(found, expected) << "the table of " << path << " should read:\n" << expected;
}

}  // namespace
