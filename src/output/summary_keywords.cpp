/*
 * Fills a section of a summary from the keyword table: put_keywords picks the keywords placed in
 * that section, orders them, drops those whose condition fails and stores the rest with their
 * values. The table gives each keyword one place for the inversion's summary and one for the
 * other, so both share this code.
 */
#include "output/summary_keywords.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

using nlohmann::ordered_json;

namespace {

const SummaryPlace& place_in(const Keyword& key, SummaryOf summary) {
  return summary == SummaryOf::INVERSION ? key.report : key.hazard;
}

// Whether a time, a text, a name, months or a real whose NaN means none was given.
bool given(const Keyword& key, const Configuration& c) {
  // Kinds without a form for "not given", such as whole numbers and switches, count as given.
  switch (key.kind) {
    case KeyKind::REAL: return !std::isnan(keyword_field<double>(c, key));
    case KeyKind::TIME: return keyword_field<ConfigTime>(c, key).text.length > 0;
    case KeyKind::NAME: return keyword_field<ConfigWord>(c, key).text.length > 0;
    case KeyKind::MONTHS: return keyword_field<ConfigMonths>(c, key).text.length > 0;
    case KeyKind::TEXT: return keyword_field<ConfigText>(c, key).length > 0;
    default: return true;
  }
}

bool shown(const Keyword& key, const SummaryPlace& place, const Configuration& c,
           bool grain_sizes) {
  switch (place.shown) {
    case Shown::ALWAYS: return true;
    // Reads the field as a bool, so this condition suits only a keyword whose field is one.
    case Shown::WHEN_ON: return keyword_field<bool>(c, key);
    case Shown::WHEN_GIVEN: return given(key, c);
    case Shown::WITH_GRAIN_SIZES: return grain_sizes;
    case Shown::WITH_MASS_FROM_HEIGHT: return c.draws.mass_from_height;
    case Shown::WHEN_SEARCHED: return aggregate_fraction_searched(c.search.box);
  }
  return true;
}

ordered_json value_of(const Keyword& key, const Configuration& c) {
  switch (key.kind) {
    case KeyKind::REAL: return keyword_field<double>(c, key);
    case KeyKind::WHOLE:
    case KeyKind::CHOICE: return keyword_field<int32_t>(c, key);
    // Written as the number 1 or 0, not as JSON true or false.
    case KeyKind::SWITCH: return keyword_field<bool>(c, key) ? 1 : 0;
    case KeyKind::TIME: return keyword_field<ConfigTime>(c, key).text.text;
    case KeyKind::TEXT: return keyword_field<ConfigText>(c, key).text;
    // The field holds a row of the keyword's choices; the summary gets that row's name, not its
    // number.
    case KeyKind::NAME: return row_name(key.choices, keyword_field<ConfigWord>(c, key).row);
    case KeyKind::MONTHS: return keyword_field<ConfigMonths>(c, key).text.text;
  }
  return nullptr;
}

}  // namespace

void put_keywords(ordered_json& section, const Configuration& config, SummaryOf summary,
                  SummarySection which, bool grain_sizes) {
  std::vector<const Keyword*> keys;
  for (int k = 0; k < keyword_count(); k++)
    if (place_in(keyword_at(k), summary).section == which) keys.push_back(&keyword_at(k));
  // Stable, so keywords with equal places keep their table order: places 2, 1, 2 for a, b, c give
  // b, a, c.
  std::stable_sort(keys.begin(), keys.end(), [summary](const Keyword* a, const Keyword* b) {
    return place_in(*a, summary).place < place_in(*b, summary).place;
  });
  for (const Keyword* key : keys) {
    const SummaryPlace& place = place_in(*key, summary);
    // A keyword not shown leaves no member at all, rather than a null one.
    if (!shown(*key, place, config, grain_sizes)) continue;
    // The place's own member name wins over the keyword's name; a member already in the section
    // under that name is overwritten.
    section[place.member != nullptr ? place.member : key->name] = value_of(*key, config);
  }
}
