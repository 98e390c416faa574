/*
 * Converts between UTC time texts and seconds counted from 1970-01-01, and between month lists and
 * bit sets. Both directions go through a day count: parsing checks the fields and then builds the
 * count, while printing and wind_month split the seconds into days and a rest and turn the days
 * back into a date.
 */
#include "core/wind_time.hpp"

#include <cstdio>

namespace {

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `count` digits from *p on, as a number; advances *p.
bool digits(const char** p, int count, int64_t* value) {
  *value = 0;
  for (int k = 0; k < count; k++, (*p)++) {
    // The terminator is not a digit either, so a text that ends early fails here before anything
    // past it is read.
    if (**p < '0' || **p > '9') return false;
    *value = *value * 10 + (**p - '0');
  }
  return true;
}

bool expect(const char** p, char c) {
  if (**p != c) return false;
  (*p)++;
  return true;
}

// Whole days from 1970-01-01 to the day of `t`, rounded down.
int64_t days_of(WindSeconds t) { return t >= 0 ? t / 86400 : -((-t + 86399) / 86400); }

}  // namespace

// The civil-days algorithms of H. Hinnant, valid for every year here.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0, 1 April (153 + 2) / 5 = 31, 1 January
  // 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468
  // = 0.
  return era * 146097 + doe - 719468;
}

// The day, month and year of `days` after 1970-01-01.
void civil_from_days(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365; the last term keeps the final day of an era,
  // 146096, in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

bool parse_wind_time(const char* text, WindSeconds* out) {
  const char* p = text;
  int64_t y, mo, d, h, mi, s = 0;
  // The tests run left to right and each moves `p` on, so their order is the format itself.
  if (!digits(&p, 4, &y) || !expect(&p, '-') || !digits(&p, 2, &mo) || !expect(&p, '-') ||
      !digits(&p, 2, &d) || !expect(&p, 'T') || !digits(&p, 2, &h) || !expect(&p, ':') ||
      !digits(&p, 2, &mi))
    return false;
  if (*p == ':') {
    p++;
    if (!digits(&p, 2, &s)) return false;
  }
  if (*p == 'Z') p++;
  if (*p != '\0') return false;
  static const int DAYS_IN[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes DAYS_IN.
  if (mo < 1 || mo > 12 || d < 1) return false;
  if (d > DAYS_IN[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return false;
  if (h > 23 || mi > 59 || s > 59) return false;
  *out = ((days_from_civil(y, mo, d) * 24 + h) * 60 + mi) * 60 + s;
  return true;
}

MonthSet parse_months(const char* text) {
  MonthSet months = 0;
  const char* p = text;
  for (;;) {
    int m = 0, digits = 0;
    // Stopping after three digits keeps `m` from overflowing; a fourth digit then fails the comma
    // test below.
    for (; *p >= '0' && *p <= '9' && digits < 3; p++, digits++) m = m * 10 + (*p - '0');
    if (digits == 0 || m < 1 || m > MONTHS) return 0;
    // Month 1 is bit 0, so "6,7,8" gives 32 + 64 + 128 = 224.
    const MonthSet bit = (MonthSet)(1u << (m - 1));
    if ((months & bit) != 0) return 0;  // given twice
    months |= bit;
    if (*p == '\0') return months;
    // After a comma the loop demands another number, so a trailing comma yields 0.
    if (*p++ != ',') return 0;
  }
}

std::string month_list_text(MonthSet months) {
  std::string text;
  for (int m = 1; m <= MONTHS; m++) {
    if (((months >> (m - 1)) & 1u) == 0) continue;
    char number[8];
    snprintf(number, sizeof number, text.empty() ? "%d" : ",%d", m);
    text += number;
  }
  return text;
}

int32_t wind_month(WindSeconds t) {
  int64_t y, m, d;
  civil_from_days(days_of(t), &y, &m, &d);
  return (int32_t)m;
}

const char* wind_time_text(WindSeconds t, char* text, size_t size) {
  int64_t days = days_of(t);
  // As days round down, the rest is 0 to 86399 even before 1970: t = -1 gives day -1 and rest
  // 86399, printed as 1969-12-31T23:59:59Z.
  int64_t rest = t - days * 86400;
  int64_t y, m, d;
  civil_from_days(days, &y, &m, &d);
  snprintf(text, size, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)y, (long long)m,
           (long long)d, (long long)(rest / 3600), (long long)(rest / 60 % 60),
           (long long)(rest % 60));
  return text;
}
