/*
 * Judges a configuration already read, without changing it, and words the first refusal it meets.
 * validate_configuration() orders the keyword table's rows by place, and check_row() sends each
 * row in scope to the routine for its rule; the model's check of the falls comes last, once the
 * rows have passed. The routines share one Checking: they read the configuration through it and
 * leave their refusal in it, while their Status only tells the loop to stop. Nothing is printed on
 * this path except by check_configuration(). settle_aggregate_fraction() is the one function here
 * that writes to the configuration, and it is meant for after the checks.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/draw_settings.hpp"
#include "core/keywords.hpp"
#include "core/posterior_records.hpp"
#include "core/refusals.hpp"
#include "core/wind_time.hpp"
#include "input/config.hpp"

// Tries 6 digits, which is what "%g" gives, then one more at a time until strtod() gives the same
// double back. 0.1 stops at 6 digits as "0.1"; 1.0000001 reads back as 1 at 6 and 7 digits and
// stops at 8.
const char* as_read(double value, char (&text)[32]) {
  // 17 significant digits give any finite double back exactly, so the loop needs no other
  // fallback. A NaN equals nothing, itself included, so it runs to the end and leaves its "nan"
  // text.
  for (int digits = 6; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

const char* table_row_text(const Eruption& er, int32_t row, double phi, char (&text)[64]) {
  // Rows count from 0 and the classes fill those below part_steps, so row 2 prints as "class 3"; a
  // row from part_steps up belongs to the aggregates and gets no number.
  if (row >= er.part_steps)
    snprintf(text, sizeof text, "the aggregates (phi %.4g)", phi);
  else
    snprintf(text, sizeof text, "class %d (phi %.4g)", row + 1, phi);
  return text;
}

namespace {

// What every check reads.
struct Checking {
  // All four are references, so a Checking must not outlive the call that built it. The refusal
  // can still be written through a const Checking, since const does not reach through a reference
  // member; every check relies on that.
  const Configuration& c;
  const ConfigScope& scope;
  const ConfigRules& rules;
  Refusal& refusal;
};

// Keeps the refusal `made` as the check's. Returns STATUS_FAILED.
Status refuse_line(Refusal& r, Refusal made) {
  // Returning the failure here lets a check store its refusal and leave in one return statement.
  r = std::move(made);
  return STATUS_FAILED;
}

// `must` follows the word "must" in the sentence, so callers start it with a verb, as "be 0 or 1"
// or "come with MAX_X". The value comes as text, so that each caller picks the form that shows it
// as read.
Status refuse(Refusal& r, const char* key, const char* value, const char* must) {
  return refuse_line(r, configuration_refusal("%s = %s, must %s", key, value, must));
}

// The lookup is dereferenced without a test: `name` has to be a keyword of the table whose field
// is a double.
double real_of(const Configuration& c, const char* name) {
  return keyword_field<double>(c, *find_keyword(name));
}

// "0, 1 or 2": the ids of a table's rows.
template <typename Row>
const char* ids_text(const Row* rows, int count, char (&text)[96]) {
  // The text has to start empty because each turn appends at its current end. Ids 0, 1, 2 grow as
  // "0", "0, 1", "0, 1 or 2"; once the 96 bytes are full, snprintf() gets room for the terminator
  // alone and the list is cut short.
  text[0] = '\0';
  for (int k = 0; k < count; k++) {
    const size_t used = strlen(text);
    snprintf(text + used, sizeof text - used, "%s%d",
             k == 0 ? "" : (k + 1 == count ? " or " : ", "), rows[k].id);
  }
  return text;
}

// Whether a check of `when` is made in `scope`.
bool in_scope(CheckWhen when, const ConfigScope& scope) {
  switch (when) {
    case CheckWhen::EVERY_RUN: return true;
    case CheckWhen::SEARCHES: return scope.search;
    case CheckWhen::SEARCHES_OR_HAZARD: return scope.search || scope.hazard;
    case CheckWhen::HAZARD: return scope.hazard;
    // Both flags are needed: hazard_runs_drawn is true by default, also in the scopes of modes
    // that have no hazard.
    case CheckWhen::HAZARD_RUNS_DRAWN: return scope.hazard && scope.hazard_runs_drawn;
    case CheckWhen::DEPOSIT: return scope.deposit;
    case CheckWhen::POSTERIOR: return scope.posterior;
  }
  return true;
}

// WHOLE_RANGE: the value as read, before it is narrowed.
Status check_whole_range(const Checking& k, const Keyword& key) {
  // Compared in 64 bits, so a number such as 4294967297 is judged as itself and not as the 1 it
  // would wrap to in 32 bits.
  const int64_t v = whole_as_read(k.c, key);
  const int64_t low = (int64_t)key.check.low, high = (int64_t)key.check.high;
  if (v >= low && v <= high) return STATUS_OK;
  char value[32], must[64];
  snprintf(value, sizeof value, "%lld", (long long)v);
  // A high bound of INT32_MAX or more stands for no limit of the keyword's own, so the message
  // names only the side that was missed. With bounds 1 and INT32_MAX, 0 gives "be at least 1" and
  // 3000000000 gives "be at most 2147483647".
  if (high < INT32_MAX)
    snprintf(must, sizeof must, "be from %lld to %lld", (long long)low, (long long)high);
  else if (v < low)
    snprintf(must, sizeof must, "be at least %lld", (long long)low);
  else
    snprintf(must, sizeof must, "be at most %lld", (long long)high);
  return refuse(k.refusal, key.name, value, must);
}

// PLUME_MODEL: a model selected, and what the model needs.
Status check_plume_model(const Checking& k) {
  const PlumeModelTable& table = k.rules.plume_models;
  const Eruption& e = k.c.eruption;
  // This looks up the selected model, not the last number read: after a line naming a model and a
  // later one naming none, the earlier selection stands and passes, provided the later number fits
  // 32 bits.
  const PlumeModel* model = find_plume_model(table, e.plume_model);
  char ids[96], a[32];
  ids_text(table.rows, table.count, ids);
  // The last line's number beyond 32 bits is refused, whatever a line before it selected.
  const int64_t read = k.c.plume_model_read;
  // Has to come before the tests on `model`, which an earlier valid line may have set.
  if (read < INT32_MIN || read > INT32_MAX)
    return refuse_line(k.refusal, configuration_refusal("PLUME_MODEL = %lld, must be %s",
                                                        (long long)read, ids));
  // Every PLUME_MODEL line stores its number, and a model's number selects it: no model selected
  // and the number the record starts with, a model's, mean that no line was read.
  const int64_t unread = Configuration().plume_model_read;
  if (model == nullptr && k.c.plume_model_read == unread &&
      find_plume_model(table, unread) != nullptr)
    return refuse_line(
        k.refusal, configuration_refusal("no PLUME_MODEL line, PLUME_MODEL must be %s", ids));
  if (model == nullptr)
    return refuse_line(k.refusal, configuration_refusal("PLUME_MODEL = %lld, must be %s",
                                                        (long long)read, ids));
  // needs_above_zero is the name of a keyword, or null for a model with no such need. The refusal
  // names that keyword, since its value is what has to change, and not PLUME_MODEL.
  if (model->needs_above_zero == nullptr) return STATUS_OK;
  const double v = real_of(k.c, model->needs_above_zero);
  // Written as a test for passing, so a NaN, which compares false, goes on to the refusal.
  if (v > 0.0) return STATUS_OK;
  return refuse_line(k.refusal, configuration_refusal("%s = %s, must be above 0 for %s",
                                                      model->needs_above_zero, as_read(v, a),
                                                      model->called));
}

// MISFIT: a kind of the table, and what the kind needs.
Status check_misfit(const Checking& k, const Keyword& key) {
  const MisfitKindTable& table = k.rules.misfit_kinds;
  const int64_t id = whole_as_read(k.c, key);
  const MisfitKind* kind = find_misfit_kind(table, id);
  char ids[96], a[32], must[96];
  if (kind == nullptr) {
    snprintf(a, sizeof a, "%lld", (long long)id);
    snprintf(must, sizeof must, "be %s", ids_text(table.rows, table.count, ids));
    return refuse(k.refusal, key.name, a, must);
  }
  // The floor matters only to kinds that ask for it; under another kind any value passes here,
  // even 0 or NaN.
  const double floor = k.c.search.load_floor;
  if (!kind->needs_load_floor || (std::isfinite(floor) && floor > 0.0)) return STATUS_OK;
  snprintf(must, sizeof must, "be a finite number above 0 for MISFIT = %d", kind->id);
  return refuse(k.refusal, "LOAD_FLOOR", as_read(floor, a), must);
}

// BOUNDS: the least and the greatest of a searched range, finite and in order, and the least
// above `low` unless that is -inf.
Status check_bounds(const Checking& k, const Keyword& key) {
  // The rule sits on the row of the least bound, and key.check.other names the greatest.
  const double min = keyword_field<double>(k.c, key), max = real_of(k.c, key.check.other);
  char a[32], b[32], must[96];
  // Both bounds are proved finite before they are compared: with a NaN, min > max would be false
  // and the pair would pass. Equal bounds do pass.
  if (!std::isfinite(min))
    return refuse(k.refusal, key.name, as_read(min, a), "be a finite number");
  if (!std::isfinite(max))
    return refuse(k.refusal, key.check.other, as_read(max, a), "be a finite number");
  if (min > max) {
    snprintf(must, sizeof must, "not be above %s = %s", key.check.other, as_read(max, b));
    return refuse(k.refusal, key.name, as_read(min, a), must);
  }
  // Testing the least is enough, as the greatest is by now known not to be below it. The bound
  // itself is refused: with low 0, a least of 0 fails.
  if (key.check.low > -INFINITY && !(min > key.check.low)) {
    snprintf(must, sizeof must, "be above %g", key.check.low);
    return refuse(k.refusal, key.name, as_read(min, a), must);
  }
  return STATUS_OK;
}

// Whether a line of the file gave keyword `name` a value.
bool given(const Configuration& c, const char* name) {
  // Rests on the bit read_config() sets for each keyword that had a value, so a default typed out
  // in the file counts as given while an absent line does not. A keyword without a value leaves
  // the bit unset.
  return c.given.has(keyword_index(*find_keyword(name)));
}

// Of two keys given together or not at all, `one` given without `other`: refused, to come with it.
Status refuse_alone(const Checking& k, const char* one, const char* other) {
  char a[32], must[96];
  snprintf(must, sizeof must, "come with %s", other);
  return refuse(k.refusal, one, as_read(real_of(k.c, one), a), must);
}

// FRACTION_BOUNDS: neither bound, or both, without AGGREGATE_FRACTION, each from low to high (0 to
// 1), the least not above the greatest.
Status check_fraction_bounds(const Checking& k, const Keyword& key) {
  const char* other = key.check.other;
  // Presence is decided by the lines given and not by the values, so the defaults of absent bounds
  // are not judged.
  const bool least = given(k.c, key.name), greatest = given(k.c, other);
  if (!least && !greatest) return STATUS_OK;
  char a[32], b[32], must[160];
  // Reached only with at least one bound given; AGGREGATE_FRACTION alone has already passed above.
  // It comes before the pairing test, so a file with the fraction and a single bound is told of
  // the conflict first.
  if (given(k.c, "AGGREGATE_FRACTION")) {
    snprintf(must, sizeof must, "not be given with %s and %s, which search the fraction",
             key.name, other);
    return refuse(k.refusal, "AGGREGATE_FRACTION",
                  as_read(k.c.eruption.aggregation.fraction, a), must);
  }
  if (!least || !greatest)
    return refuse_alone(k, least ? key.name : other, least ? other : key.name);
  const double min = keyword_field<double>(k.c, key), max = real_of(k.c, other);
  snprintf(must, sizeof must, "be from %g to %g", key.check.low, key.check.high);
  // The negated form refuses a NaN too, which a test for min < low or min > high would let
  // through.
  if (!(min >= key.check.low && min <= key.check.high))
    return refuse(k.refusal, key.name, as_read(min, a), must);
  if (!(max >= key.check.low && max <= key.check.high))
    return refuse(k.refusal, other, as_read(max, a), must);
  // Neither value can be NaN by now. Equal bounds pass and fix the fraction, as
  // settle_aggregate_fraction() then takes the least.
  if (!(min > max)) return STATUS_OK;
  snprintf(must, sizeof must, "not be above %s = %s", other, as_read(max, b));
  return refuse(k.refusal, key.name, as_read(min, a), must);
}

// PRIOR: neither the mean nor the sd, or both, the mean finite and the sd finite and above 0.
Status check_prior(const Checking& k, const Keyword& key) {
  const char* sd_key = key.check.other;
  const bool mean_given = given(k.c, key.name), sd_given = given(k.c, sd_key);
  if (!mean_given && !sd_given) return STATUS_OK;
  // Exactly one of the two is given here, so the one present is named as the fault and the absent
  // one as what it must come with.
  if (!mean_given || !sd_given)
    return refuse_alone(k, mean_given ? key.name : sd_key, mean_given ? sd_key : key.name);
  char a[32];
  const double mean = keyword_field<double>(k.c, key), sd = real_of(k.c, sd_key);
  if (!std::isfinite(mean))
    return refuse(k.refusal, key.name, as_read(mean, a), "be a finite number");
  if (std::isfinite(sd) && sd > 0.0) return STATUS_OK;
  return refuse(k.refusal, sd_key, as_read(sd, a), "be a finite number above 0");
}

// WALKERS: some parameter sampled, and an even count of walkers, at least twice the parameters
// sampled and at most `high`.
Status check_walkers(const Checking& k, const Keyword& key) {
  const int32_t sampled = sampled_parameters(k.c.search.box);
  // Settled first because with nothing sampled the least count below would be 2 x 0, and 0 walkers
  // would pass as even and sufficient.
  if (sampled == 0)
    return refuse_line(k.refusal,
                       configuration_refusal("no parameter is free for the posterior: give one "
                                             "of the MIN_ and MAX_ pairs two different bounds"));
  const int64_t w = whole_as_read(k.c, key), most = (int64_t)key.check.high;
  // With 5 parameters sampled, 10 walkers pass, 8 are too few and 11 are odd. The count is the
  // 64-bit value as read, so one too large for its field is still compared with `most`.
  if (w % 2 == 0 && w >= 2 * sampled && w <= most) return STATUS_OK;
  char a[32], must[128];
  snprintf(a, sizeof a, "%lld", (long long)w);
  snprintf(must, sizeof must,
           "be even, at least %d (twice the %d parameters sampled) and at most %lld",
           2 * sampled, sampled, (long long)most);
  return refuse(k.refusal, key.name, a, must);
}

// BURN: when given, from 0 to POSTERIOR_STEPS - 1; then the positions kept after it, at most
// MOST_KEPT_BYTES.
Status check_burn(const Checking& k, const Keyword& key) {
  const int64_t steps = whole_as_read(k.c, *find_keyword("POSTERIOR_STEPS"));
  // Without a POSTERIOR_BURN line half the steps are dropped, rounded down: 1001 steps give a burn
  // of 500 and keep 501.
  const int64_t burn = given(k.c, key.name) ? whole_as_read(k.c, key) : steps / 2;
  char a[32], must[160];
  // The top is steps - 1 so that at least one step is kept: with 1000 steps, 999 passes and 1000
  // is refused.
  if (burn < 0 || burn > steps - 1) {
    snprintf(a, sizeof a, "%lld", (long long)burn);
    snprintf(must, sizeof must, "be from 0 to %lld (POSTERIOR_STEPS - 1)", (long long)(steps - 1));
    return refuse(k.refusal, key.name, a, must);
  }
  const int32_t sampled = sampled_parameters(k.c.search.box);
  // The size is judged from the steps left after the burn, so a longer burn can bring a run within
  // the limit. By the product the message spells out, 100 walkers x 500 kept steps x 5 parameters
  // x 8 bytes are 2000000 bytes.
  const double bytes = kept_bytes(k.c.posterior.walkers, steps - burn, sampled);
  if (bytes <= MOST_KEPT_BYTES) return STATUS_OK;
  return refuse_line(
      k.refusal,
      configuration_refusal("the posterior's kept positions, %d walkers x %lld kept steps x %d "
                            "parameters x 8 bytes = %.4g bytes, must take at most 4 GiB (%.0f "
                            "bytes): fewer walkers, fewer steps or a longer POSTERIOR_BURN",
                            k.c.posterior.walkers, (long long)(steps - burn), sampled, bytes,
                            MOST_KEPT_BYTES));
}

// LONGITUDE, LATITUDE: a vent given in degrees.
Status check_degrees(const Checking& k, const Keyword& key) {
  // Without LONLAT the same fields are not degrees, and no range is imposed on them here.
  if (!k.c.lonlat) return STATUS_OK;
  const bool longitude = key.check.rule == Rule::LONGITUDE;
  const int limit = longitude ? 180 : 90;
  const double v = keyword_field<double>(k.c, key);
  // Both ends are allowed, so 180 and -180 pass as longitudes; a NaN fails both comparisons and is
  // refused.
  if (v >= -limit && v <= limit) return STATUS_OK;
  char a[32];
  return refuse_line(k.refusal,
                     configuration_refusal("%s = %s, a %s with LONLAT 1, must be from %d to %d",
                                           key.name, as_read(v, a),
                                           longitude ? "longitude" : "latitude", -limit, limit));
}

// UTC_TIME, UTC_TIME_NOT_BEFORE: a time when given, and not before the other one given.
Status check_time(const Checking& k, const Keyword& key) {
  const ConfigTime& t = keyword_field<ConfigTime>(k.c, key);
  // Empty text means the key was not given, which is allowed. Text too long for the record also
  // lands here, since parse_text() marks it as no time.
  if (t.text.length > 0 && !t.is_time)
    return refuse(k.refusal, key.name, t.text.text, "be " WIND_TIME_FORM);
  if (key.check.rule != Rule::UTC_TIME_NOT_BEFORE || t.text.length == 0) return STATUS_OK;
  const ConfigTime& first = keyword_field<ConfigTime>(k.c, *find_keyword(key.check.other));
  // An absent or unreadable first time gives nothing to compare, so it passes here. Equal times
  // pass as well; only a first time strictly later is refused.
  if (first.text.length == 0 || !first.is_time || !(first.at > t.at)) return STATUS_OK;
  char must[96];
  snprintf(must, sizeof must, "not be after %s = %s", key.name, t.text.text);
  // The refusal is put on the other key: with that one at 12:00 and this one at 06:00 of the same
  // day, it says that the first must not be after the second.
  return refuse(k.refusal, key.check.other, first.text.text, must);
}

// The rules of a real number against fixed bounds or another key.
Status check_real(const Checking& k, const Keyword& key) {
  // Each case sets `ok` and words its requirement whether or not it is met, and the one return at
  // the end decides. A new rule needs both, or a failure would print an unset text.
  const KeyCheck& r = key.check;
  const double v = keyword_field<double>(k.c, key);
  // The 0.0 is a filler for rules with no other key. The cases that use `o` also print r.other or
  // its value, so their rows must name one.
  const double o = r.other != nullptr ? real_of(k.c, r.other) : 0.0;
  bool ok = true;
  char must[96], a[32], b[32];
  switch (r.rule) {
    case Rule::NOT_ZERO:
      // NaN != 0.0 is true, hence the separate test for it.
      ok = v != 0.0 && !std::isnan(v);
      snprintf(must, sizeof must, "be a number other than 0");
      break;
    case Rule::FINITE:
      ok = std::isfinite(v);
      snprintf(must, sizeof must, "be a finite number");
      break;
    case Rule::FINITE_ABOVE:
      ok = std::isfinite(v) && v > r.low;
      snprintf(must, sizeof must, "be a finite number above %g", r.low);
      break;
    case Rule::FINITE_AT_LEAST:
      ok = std::isfinite(v) && v >= r.low;
      snprintf(must, sizeof must, "be a finite number, at least %g", r.low);
      break;
    case Rule::FROM_TO:
      // Neither end need be tested for finiteness: a NaN fails the comparisons, and an infinity
      // fails against finite bounds.
      ok = v >= r.low && v <= r.high;
      snprintf(must, sizeof must, "be from %g to %g", r.low, r.high);
      break;
    case Rule::BETWEEN:
      ok = v > r.low && v < r.high;
      snprintf(must, sizeof must, "be above %g and below %g", r.low, r.high);
      break;
    case Rule::ABOVE_KEY:
      ok = v > o;
      snprintf(must, sizeof must, "be above %s = %s", r.other, as_read(o, b));
      break;
    case Rule::ABOVE_ZERO_BELOW_KEY:
      ok = v > 0.0 && v < o;
      snprintf(must, sizeof must, "be above 0 and below %s = %s", r.other, as_read(o, b));
      break;
    case Rule::BELOW_LOWEST_HEIGHT:
      // `o` is the value of the key the row names as the lowest height, and equality is refused.
      // Only the last word of the message depends on the mode.
      ok = v < o;
      snprintf(must, sizeof must, "be below %s, the lowest plume height %s", as_read(o, b),
               k.scope.hazard ? "sampled" : "searched");
      break;
    // A rule with no case here passes: `ok` is still true, so the unset `must` is not read.
    default:
      break;
  }
  return ok ? STATUS_OK : refuse(k.refusal, key.name, as_read(v, a), must);
}

// FINITE_WHEN_GIVEN, FINITE_ABOVE_WHEN_GIVEN: a real whose default (NaN) means "none", checked
// when a line gave it (a NaN given included).
Status check_given_real(const Checking& k, const Keyword& key) {
  const double v = keyword_field<double>(k.c, key);
  const bool above = key.check.rule == Rule::FINITE_ABOVE_WHEN_GIVEN;
  // The default NaN would fail isfinite(), so the test of the line comes first: no line passes,
  // while a line that says "nan" is refused.
  if (!given(k.c, key.name) || (std::isfinite(v) && (!above || v > key.check.low)))
    return STATUS_OK;
  char a[32], must[64];
  if (above)
    snprintf(must, sizeof must, "be a finite number above %g", key.check.low);
  else
    snprintf(must, sizeof must, "be a finite number");
  return refuse(k.refusal, key.name, as_read(v, a), must);
}

// DURATIONS: the greatest duration, whose least is `other` (checked before it, on its own row):
// when given a finite number above 0, not below the least, and both given under
// HAZARD_MASS_FROM_HEIGHT 1.
Status check_durations(const Checking& k, const Keyword& key) {
  const char* least = key.check.other;
  const double min = real_of(k.c, least), max = keyword_field<double>(k.c, key);
  const bool min_given = given(k.c, least), max_given = given(k.c, key.name);
  char a[32], b[32], must[96];
  // Done before the two are compared, so that a NaN greatest cannot slip through min > max as
  // false.
  if (max_given && !(std::isfinite(max) && max > 0.0))
    return refuse(k.refusal, key.name, as_read(max, a), "be a finite number above 0");
  if (min_given && max_given && min > max) {
    snprintf(must, sizeof must, "not be above %s = %s", key.name, as_read(max, b));
    return refuse(k.refusal, least, as_read(min, a), must);
  }
  // A lone bound is accepted while the masses are not derived from the heights; with
  // HAZARD_MASS_FROM_HEIGHT 1 a missing one is refused.
  if (!k.c.draws.mass_from_height || (min_given && max_given)) return STATUS_OK;
  return refuse_line(k.refusal,
                     configuration_refusal("HAZARD_MASS_FROM_HEIGHT = 1 needs %s and %s, the "
                                           "bounds of the durations drawn, in seconds",
                                           least, key.name));
}

// DISTRIBUTION: HAZARD_DRAW_<PARAMETER> names a distribution the parameter takes, and the keys
// that distribution needs are given.
Status check_distribution(const Checking& k, const Keyword& key) {
  // Steps over the prefix to leave the parameter's name, so this rule suits only keywords that
  // begin with HAZARD_DRAW_.
  const char* parameter = key.name + strlen("HAZARD_DRAW_");
  int p = 0;
  while (p + 1 < DRAWN_PARAMETERS && strcmp(DRAWN_PARAMETER_ROWS[p].name, parameter) != 0) p++;
  // The search stops at the last row without comparing it, so `p` stays a valid index. It serves
  // both the parameter's row and its settings, which must therefore be in the same order.
  const DrawnParameterRow& row = DRAWN_PARAMETER_ROWS[p];
  const ParameterDistribution& d = k.c.draws.parameter[p];
  const Distribution kind = distribution(d);
  // Row -1 is what parse_text() leaves for a name not in the table or too long. A log-uniform draw
  // is a known name, but refused for a parameter whose row does not allow it.
  if (d.kind.row < 0 || (kind == Distribution::LOG_UNIFORM && !row.log_uniform)) {
    std::string must = "be ";
    for (int n = 0; n < DISTRIBUTIONS; n++) {
      if (n == (int)Distribution::LOG_UNIFORM && !row.log_uniform) continue;
      // "be " is 3 characters long, so a longer text means that a name is already listed and a
      // separator is due. The log-uniform name is left out where it would be refused, so the
      // message offers only what passes.
      must += std::string(must.size() > 3 ? (n + 1 == DISTRIBUTIONS ? " or " : ", ") : "") +
              DISTRIBUTION_NAMES[n];
    }
    return refuse(k.refusal, key.name, d.kind.text.text, must.c_str());
  }
  const std::string mean_key = std::string("MEAN_") + row.normal_name;
  const std::string sd_key = std::string("SD_") + row.normal_name;
  // Only presence is tested here, not the values of the mean and the sd.
  if (kind == Distribution::NORMAL &&
      (!given(k.c, mean_key.c_str()) || !given(k.c, sd_key.c_str())))
    return refuse_line(k.refusal, configuration_refusal("%s = normal needs MEAN_%s and SD_%s",
                                                        key.name, row.normal_name,
                                                        row.normal_name));
  if (kind == Distribution::LIST && d.list.length == 0)
    return refuse_line(k.refusal,
                       configuration_refusal("%s = list needs LIST_%s, the file of its values",
                                             key.name, row.name));
  return STATUS_OK;
}

// MONTH_LIST: when given, months from 1 to 12, each at most once.
Status check_months(const Checking& k, const Keyword& key) {
  const ConfigMonths& m = keyword_field<ConfigMonths>(k.c, key);
  // parse_months() gives 0 for a list it cannot take, and parse_text() stores 0 for one too long,
  // so text with no months is the sign of a bad list.
  if (m.text.length == 0 || m.months != 0) return STATUS_OK;
  return refuse(k.refusal, key.name, m.text.text,
                "be months from 1 to 12 separated by commas, each at most once, as 6,7,8");
}

// One row's check, by its rule.
Status check_row(const Checking& k, const Keyword& key) {
  char a[32];
  switch (key.check.rule) {
    case Rule::NO_RULE: return STATUS_OK;
    case Rule::WHOLE_RANGE: return check_whole_range(k, key);
    case Rule::ZERO_OR_ONE: {
      const int64_t v = whole_as_read(k.c, key);
      if (v == 0 || v == 1) return STATUS_OK;
      snprintf(a, sizeof a, "%lld", (long long)v);
      return refuse(k.refusal, key.name, a, "be 0 or 1");
    }
    case Rule::TABLE_ROW:
      // PLUME_MODEL is told apart by its table; any other row with this rule is checked as a
      // misfit kind.
      return key.choices == ChoiceTable::PLUME_MODELS ? check_plume_model(k) : check_misfit(k, key);
    case Rule::BOUNDS: return check_bounds(k, key);
    case Rule::LONGITUDE:
    case Rule::LATITUDE: return check_degrees(k, key);
    case Rule::TEXT_LENGTH: {
      const ConfigText& t = keyword_field<ConfigText>(k.c, key);
      // set_text() keeps the whole length even when it cuts the text, so a cut value is recognised
      // here and the message shows the part kept. The longest value accepted is
      // CONFIG_TEXT_CAPACITY - 1, leaving room for the terminator.
      if (t.length < CONFIG_TEXT_CAPACITY) return STATUS_OK;
      return refuse_line(k.refusal,
                         configuration_refusal("%s = %s..., %d characters, must be at most %d",
                                               key.name, t.text, t.length,
                                               CONFIG_TEXT_CAPACITY - 1));
    }
    case Rule::UTC_TIME:
    case Rule::UTC_TIME_NOT_BEFORE: return check_time(k, key);
    case Rule::FINITE_WHEN_GIVEN:
    case Rule::FINITE_ABOVE_WHEN_GIVEN: return check_given_real(k, key);
    case Rule::DURATIONS: return check_durations(k, key);
    case Rule::DISTRIBUTION: return check_distribution(k, key);
    case Rule::MONTH_LIST: return check_months(k, key);
    case Rule::FRACTION_BOUNDS: return check_fraction_bounds(k, key);
    case Rule::PRIOR: return check_prior(k, key);
    case Rule::WALKERS: return check_walkers(k, key);
    case Rule::BURN: return check_burn(k, key);
    default: return check_real(k, key);
  }
}

// The keyword a cause of a fall that cannot be computed comes from.
const char* fall_cause_key(FallCause cause) {
  // Null is the answer for any cause not listed, and check_falls_of() takes it to mean that there
  // is nothing to refuse. A new cause needs its case here, or its fault would pass unreported.
  switch (cause) {
    case FallCause::COARSEST_CLASS_SIZE: return "MAX_GRAINSIZE";
    case FallCause::CLASS_SIZES: return "MIN_GRAINSIZE";
    case FallCause::PUMICE_DENSITY: return "PUMICE_DENSITY";
    case FallCause::LITHIC_DENSITY: return "LITHIC_DENSITY";
    case FallCause::AGGREGATE_SIZE: return "AGGREGATE_PHI";
    case FallCause::AGGREGATE_DENSITY: return "AGGREGATE_DENSITY";
    case FallCause::VENT_AIR: return "VENT_ELEVATION";
    default: return nullptr;
  }
}

// The model's check of the falls of `e`, the configured eruption at the fraction its runs may
// take: the key that causes the first fault.
Status check_falls_of(const Checking& k, const Eruption& e) {
  // `e` may differ from the configured eruption in its fraction, so the falls are judged from `e`,
  // while the refusal quotes the key's value from the configuration.
  if (k.rules.first_fall_fault == nullptr) return STATUS_OK;
  const FallFault f = k.rules.first_fall_fault(e, e.vent_elevation);
  const char* key = fall_cause_key(f.cause);
  if (key == nullptr) return STATUS_OK;
  char v[32], x[32], row[64], must[256];
  table_row_text(e, f.row, f.phi, row);
  // The vent's air is tested first because its message concerns no row. The last branch takes what
  // is neither a diameter nor a density fault: grains that have both but fall too slowly.
  if (f.cause == FallCause::VENT_AIR)
    snprintf(must, sizeof must, "leave the air at the vent a density the model can compute");
  else if (f.failure == FallFailure::DIAMETER)
    snprintf(must, sizeof must, "give %s a finite diameter above 0, not %s m", row,
             as_read(f.diameter, x));
  else if (f.failure == FallFailure::DENSITY)
    snprintf(must, sizeof must, "give %s a finite density above 0, not %s kg/m3", row,
             as_read(f.density, x));
  else
    snprintf(must, sizeof must,
             "give %s grains that fall: of %.3g m and %.4g kg/m3 they take %.3g s to fall one "
             "metre, longer than the eddy diffusion law can spread",
             row, f.diameter, f.density, f.seconds);
  return refuse(k.refusal, key, as_read(real_of(k.c, key), v), must);
}

// The model's check of the falls, after every row's.
Status check_falls(const Checking& k) {
  if (!k.scope.deposit) return STATUS_OK;
  // The fraction's bounds, when given, form the aggregates at the greatest, whatever the run
  // starts from.
  Eruption e = k.c.eruption;
  // Changes the local copy alone; the configuration keeps its own fraction. With bounds 0.1 and
  // 0.4 the falls are judged at 0.4, while settle_aggregate_fraction() later starts the run at
  // 0.1.
  if (given(k.c, "MIN_AGGREGATE_FRACTION") && given(k.c, "MAX_AGGREGATE_FRACTION"))
    e.aggregation.fraction = k.c.search.box.max_aggregate_fraction;
  return check_falls_of(k, e);
}

}  // namespace

Refusal validate_configuration(const Configuration& config, const ConfigScope& scope,
                               const ConfigRules& rules) {
  // The rows that have a check, from the least place up.
  int order[CONFIG_KEYWORD_ROOM];
  // Counts the entries of `order` in use; those past it are never set, so the sort and the loop
  // both stop there.
  int checked = 0;
  for (int i = 0; i < keyword_count(); i++)
    if (keyword_at(i).check.rule != Rule::NO_RULE) order[checked++] = i;
  // A stable sort keeps rows of equal place in table order, so which refusal comes first does not
  // vary for a given file.
  std::stable_sort(order, order + checked, [](int a, int b) {
    return keyword_at(a).check.place < keyword_at(b).check.place;
  });
  // Returned as it was built when no check refuses, which is how callers see STATUS_OK.
  Refusal refusal;
  const Checking k{config, scope, rules, refusal};
  for (int n = 0; n < checked; n++) {
    const Keyword& key = keyword_at(order[n]);
    // Stopping at the first refusal is what lets a later check count on the earlier ones, as the
    // durations do on their least bound. The scope is tested first, so a row outside it cannot
    // refuse the run.
    if (in_scope(key.check.when, scope) && check_row(k, key) != STATUS_OK) return refusal;
  }
  (void)check_falls(k);
  return refusal;
}

// Goes straight to check_falls_of(), past check_falls(), so the configured bounds cannot replace
// the fraction the caller passes. No keyword row is checked.
Refusal validate_falls_at_fraction(const Configuration& config, double fraction,
                                   const ConfigRules& rules) {
  // Only fills the reference a Checking needs; nothing on this path reads it.
  const ConfigScope scope{};
  Refusal refusal;
  const Checking k{config, scope, rules, refusal};
  Eruption e = config.eruption;
  e.aggregation.fraction = fraction;
  (void)check_falls_of(k, e);
  return refusal;
}

void settle_aggregate_fraction(Configuration& config) {
  // Without both bounds the configured fraction is left as it is. Calling this again changes
  // nothing.
  if (given(config, "MIN_AGGREGATE_FRACTION") && given(config, "MAX_AGGREGATE_FRACTION"))
    config.eruption.aggregation.fraction = config.search.box.min_aggregate_fraction;
}

Status check_configuration(const Configuration& config, const ConfigScope& scope,
                           const ConfigRules& rules) {
  // The only place in these checks where a refusal is written out; callers that want to hold it
  // back use validate_configuration().
  return write_refusal(validate_configuration(config, scope, rules));
}
