// The configuration's keywords, one row each: the name, the kind of value, the field of
// Configuration it sets, its echo, its check, where the summaries show it and what it does. The
// reader (input/config.cpp), the checks (input/config_check.cpp), both summary.json writers and
// docs/keywords.md all take a keyword from its row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/records.hpp"

// The kind of value a keyword takes.
enum class KeyKind : uint8_t {
  WHOLE,   // a whole number as strtoll reads it (2.5 is 2), into an int32_t
  REAL,    // a number as strtod reads it, into a double
  SWITCH,  // a whole number that must be 0 or 1, into a bool
  CHOICE,  // a whole number naming a row of a table (ChoiceTable), into an int32_t
  TIME,    // a UTC time, parsed as it is read, into a ConfigTime
  TEXT,    // the token as written, into a ConfigText
  NAME,    // a word naming a row of a table of names (ChoiceTable), into a ConfigWord
  MONTHS,  // months from 1 to 12 separated by commas, parsed as they are read, into a ConfigMonths
};

// The table whose rows a CHOICE names (handed to the reader and the checks by the driver).
enum class ChoiceTable : uint8_t {
  NONE,
  PLUME_MODELS,  // every line's number is kept; one of a model selects it, another leaves it
                 // (but the last beyond 32 bits is refused)
  MISFIT_KINDS,  // the last line's number stands, and must name a kind
  DISTRIBUTIONS,  // a NAME: the distributions a drawn parameter may take (DISTRIBUTION_NAMES)
};

// The runs a check is made for (input/config.hpp's ConfigScope says which a run is).
enum class CheckWhen : uint8_t {
  EVERY_RUN,
  SEARCHES,           // the inversion's searches
  SEARCHES_OR_HAZARD,   // the searched or sampled box
  HAZARD,
  HAZARD_RUNS_DRAWN,  // a hazard whose runs are drawn, not read from a samples file
  DEPOSIT,            // every run that computes a deposit (all but --wind-profile)
  POSTERIOR,          // the posterior's sampler
};

// How a value is checked. Each rule writes its own refusal, "KEY = value, must ...".
enum class Rule : uint8_t {
  NO_RULE,
  WHOLE_RANGE,     // from low to high; high INT32_MAX: at least low
  ZERO_OR_ONE,     // a switch
  TABLE_ROW,       // a choice: a row of its table, and then what that row needs
  NOT_ZERO,        // a number other than 0
  FINITE,          // a finite number
  FINITE_ABOVE,    // a finite number above low
  FINITE_AT_LEAST, // a finite number, at least low
  FROM_TO,         // from low to high, both included
  BETWEEN,         // above low and below high
  ABOVE_KEY,       // above the value of `other`
  ABOVE_ZERO_BELOW_KEY,  // above 0 and below the value of `other`
  BELOW_LOWEST_HEIGHT,   // below `other`, the lowest plume height searched or sampled
  BOUNDS,          // the least of a searched range whose greatest is `other`: both finite, in
                   // order, and the least above low unless low is -inf
  LONGITUDE,       // with LONLAT 1, from -180 to 180
  LATITUDE,        // with LONLAT 1, from -90 to 90
  TEXT_LENGTH,     // at most CONFIG_TEXT_CAPACITY - 1 characters
  UTC_TIME,        // when given, a UTC time
  UTC_TIME_NOT_BEFORE,  // when given, a UTC time, and not before `other` when that is given
  FINITE_WHEN_GIVEN,      // a real whose default (NaN) means none: when a line gives it, a
                          // finite number
  FINITE_ABOVE_WHEN_GIVEN,  // the same, and above low
  DURATIONS,        // the durations' greatest, its least `other`: when given a finite number
                    // above 0, not below the least, and both given under
                    // HAZARD_MASS_FROM_HEIGHT 1
  DISTRIBUTION,     // HAZARD_DRAW_<PARAMETER>: a distribution its parameter takes, with its
                    // normal's MEAN_ and SD_, or its list's LIST_, given
  MONTH_LIST,       // when given, months from 1 to 12, each at most once
  FRACTION_BOUNDS, // the least of the aggregated fraction's bounds, whose greatest is `other`:
                   // both or neither, not with AGGREGATE_FRACTION, each from 0 to 1, in order
  PRIOR,           // a normal prior's mean, whose sd is `other`: both or neither, the mean
                   // finite, the sd finite and above 0
  WALKERS,         // some parameter sampled; even, at least twice the parameters sampled, at
                   // most `high`
  BURN,            // when given, from 0 to POSTERIOR_STEPS - 1; the positions kept after it at
                   // most MOST_KEPT_BYTES
};

// A keyword's check: its place in the order the checks are made (0: no check of its own; the
// rows are checked from the least place up), when it is made, its rule and the rule's values.
struct KeyCheck {
  int16_t place = 0;
  CheckWhen when = CheckWhen::EVERY_RUN;
  Rule rule = Rule::NO_RULE;
  double low = 0;
  double high = 0;
  const char* other = nullptr;  // the keyword the value is checked against
};

// The sections of the two summary.json files that keywords are written in.
enum class SummarySection : uint8_t {
  NONE,
  CONFIGURATION,  // the inversion's "configuration"
  AGGREGATION,    // both summaries' "aggregation", written when the aggregates form
  SEARCH,         // the inversion's "search"
  SAMPLING,       // the hazard's "sampling", written when its runs are drawn
  MODEL,          // the hazard's "model"
  WIND,           // the hazard's "wind"
};

// When a keyword placed in a section is written there.
enum class Shown : uint8_t {
  ALWAYS,
  WHEN_ON,           // a switch: only when on
  WHEN_GIVEN,        // a time, a text, a name, months or a real whose NaN means not given: only
                     // when given
  WITH_GRAIN_SIZES,  // only when sieved grain sizes are fitted
  WITH_MASS_FROM_HEIGHT,  // only under HAZARD_MASS_FROM_HEIGHT 1
  WHEN_SEARCHED,     // a bound of the aggregated fraction: only when the box searches it
};

// Where a summary writes a keyword: its section, its place there (members are written from the
// least place up), the member's name (null: the keyword's own) and when.
struct SummaryPlace {
  SummarySection section = SummarySection::NONE;
  int16_t place = 0;
  const char* member = nullptr;
  Shown shown = Shown::ALWAYS;
};

// One keyword.
struct Keyword {
  const char* name;
  KeyKind kind;
  size_t field;                 // offsetof its field in Configuration, of the kind's type
  const char* echo;             // printf format of its echo on standard error ("%lld" for the
                                // whole-number kinds), or null: none
  ChoiceTable choices = ChoiceTable::NONE;
  bool model_parameter = false;  // echoed only while the last PLUME_MODEL number read names a
                                 // model that lists it among its parameters
  // REAL: a smaller value read is raised to this.
  double raised_to = -std::numeric_limits<double>::infinity();
  KeyCheck check = {};
  SummaryPlace report = {};     // in the inversion's summary.json
  SummaryPlace hazard = {};     // in the hazard's
  const char* unit = "";        // of its value, for the documentation
  const char* doc = "";         // what it does, one line of the documentation
  // The default as the documentation gives it, when its field's first value does not say it
  // (a value that stands for "not given"); null: that value.
  const char* default_doc = nullptr;
};

// The keywords in the order a token is tried against them: a token is the first keyword whose
// name it begins with. No name begins with another (a test holds them to that), so no keyword
// can take another's lines; the rows stay in the order they were added all the same.
int keyword_count();
const Keyword& keyword_at(int k);
// The row named exactly `name`, or null.
const Keyword* find_keyword(const char* name);
// The row a token of the file is read into, or null.
const Keyword* keyword_of_token(const char* token);
// The row's index in the table.
int keyword_index(const Keyword& key);

// Access to a row's field, of the type its kind holds.
template <typename T>
T& keyword_field(Configuration& c, const Keyword& key) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&c) + key.field);
}
template <typename T>
const T& keyword_field(const Configuration& c, const Keyword& key) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&c) + key.field);
}

// A whole number read for a WHOLE, SWITCH or CHOICE row (not PLUME_MODEL): into its field when the
// field can hold it (an int32_t; a switch 0 or 1), else kept in c.unfit for the checks to refuse.
void set_whole_as_read(Configuration& c, const Keyword& key, int64_t value);
// The row's whole number as the checks see it: the value kept in c.unfit, else its field's.
int64_t whole_as_read(const Configuration& c, const Keyword& key);
// Whether the row's whole number was kept in c.unfit, its field unable to hold it.
bool read_unfit(const Configuration& c, const Keyword& key);

// The row of a NAME's table that `word` names, or -1; and the name of row `row`.
int32_t name_row(ChoiceTable table, const char* word);
const char* row_name(ChoiceTable table, int32_t row);

// Whether every bool of `c` (each switch row's field, each time's is_time) holds 0 or 1, as a
// record received as bytes must before any of them is read.
bool bools_hold_bits(const Configuration& c);
