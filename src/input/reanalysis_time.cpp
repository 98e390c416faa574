#include "input/reanalysis_time.hpp"

#include "core/wind_time.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The Julian day number of 1970-01-01 (Gregorian).
constexpr long long UNIX_DAY = 2440588;

// Days from 1970-01-01 to the date, on the Gregorian or on the Julian calendar.
long long days_of(long long y, long long m, long long d, bool julian) {
  if (!julian) return days_from_civil(y, m, d);
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the counted year. For 1-1-1, yy is 4800, mm is 10 and jdn is 1721424, so the result
  // is -719164.
  long long a = (14 - m) / 12;
  long long yy = y + 4800 - a;
  long long mm = m + 12 * a - 3;
  long long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
  return jdn - UNIX_DAY;
}

bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(long long y, int m, bool julian) {
  static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && (julian ? y % 4 == 0 : leap(y))) return 29;
  return DAYS[m - 1];
}

// A run of digits at *p, at least `least` and at most `most` of them, into *value.
bool digits(const char** p, int least, int most, long long* value) {
  long long v = 0;
  int n = 0;
  while (isdigit((unsigned char)**p) && n < most) {
    v = v * 10 + (**p - '0');
    (*p)++;
    n++;
  }
  *value = v;
  return n >= least;
}

// The time zone after a reference time, up to the end of the text: none, "Z", "UTC" or "GMT"
// (UTC), or an offset "+H", "+HH", "+HHMM" or "+HH:MM" (or "-"), into *shift (seconds east of
// UTC). Spaces are allowed before and after. Returns false on anything else.
bool zone(const char** at, long long* shift) {
  const char* p = *at;
  while (*p == ' ') p++;
  *shift = 0;
  if (*p == 'Z') {
    p++;
  } else if (strncasecmp(p, "UTC", 3) == 0 || strncasecmp(p, "GMT", 3) == 0) {
    p += 3;
  } else if (*p == '+' || *p == '-') {
    const long long sign = *p++ == '-' ? -1 : 1;
    long long hours = 0, minutes = 0;
    const char* start = p;
    if (!digits(&p, 1, 2, &hours)) return false;
    if (*p == ':') {
      p++;
      if (!digits(&p, 2, 2, &minutes)) return false;
    } else if (p - start == 2 && isdigit((unsigned char)*p)) {
      if (!digits(&p, 2, 2, &minutes)) return false;
    }
    if (hours > 23 || minutes > 59) return false;
    *shift = sign * (hours * 3600 + minutes * 60);
  }
  while (*p == ' ') p++;
  *at = p;
  return *p == '\0';
}

}  // namespace

void format_utc_time(double seconds, char (&text)[40]) {
  double whole = floor(seconds);
  const double fraction = seconds - whole;
  char f[16] = "";
  if (fraction > 0.0) {
    snprintf(f, sizeof f, "%.3f", fraction);
    // A fraction that rounds up to a whole second is the next second's ".000".
    if (f[0] == '1') {
      whole = whole + 1.0;
      snprintf(f, sizeof f, "%.3f", 0.0);
    }
  }
  char full[64];
  wind_time_text((WindSeconds)whole, full, sizeof full);
  if (fraction > 0.0) {
    // "YYYY-MM-DDTHH:MM:SS" then ".fff" then "Z".
    full[strlen(full) - 1] = '\0';
    snprintf(text, sizeof text, "%.25s%.4sZ", full, f + 1);
  } else {
    snprintf(text, sizeof text, "%.39s", full);
  }
}

bool parse_time_units(const char* units, const char* calendar, double* unit, double* origin) {
  bool proleptic;
  if (calendar == nullptr || calendar[0] == '\0' || strcasecmp(calendar, "standard") == 0 ||
      strcasecmp(calendar, "gregorian") == 0)
    proleptic = false;
  else if (strcasecmp(calendar, "proleptic_gregorian") == 0)
    proleptic = true;
  else
    return false;

  const char* p = units;
  while (*p == ' ') p++;
  // The unit's name in any case, singular or plural, as UDUNITS takes it.
  static const struct {
    const char* name;
    double seconds;
  } UNITS[] = {{"days", 86400.0}, {"day", 86400.0},   {"d", 86400.0},      {"hours", 3600.0},
               {"hour", 3600.0},  {"hrs", 3600.0},    {"hr", 3600.0},      {"h", 3600.0},
               {"minutes", 60.0}, {"minute", 60.0},   {"mins", 60.0},      {"min", 60.0},
               {"seconds", 1.0},  {"second", 1.0},    {"secs", 1.0},       {"sec", 1.0},
               {"s", 1.0}};
  double in_seconds = 0.0;
  for (const auto& u : UNITS) {
    size_t n = strlen(u.name);
    if (strncasecmp(p, u.name, n) == 0 && p[n] == ' ') {
      in_seconds = u.seconds;
      p += n;
      break;
    }
  }
  if (in_seconds == 0.0) return false;
  while (*p == ' ') p++;
  if (strncasecmp(p, "since ", 6) != 0) return false;
  p += 6;
  while (*p == ' ') p++;

  long long y, mo, d, h = 0, mi = 0, s = 0;
  double fraction = 0.0;
  if (!digits(&p, 1, 6, &y) || *p++ != '-' || !digits(&p, 1, 2, &mo) || *p++ != '-' ||
      !digits(&p, 1, 2, &d))
    return false;
  if (*p == ' ' || *p == 'T') {
    const char* q = p + 1;
    while (*q == ' ') q++;
    if (isdigit((unsigned char)*q)) {
      p = q;
      if (!digits(&p, 1, 2, &h) || *p++ != ':' || !digits(&p, 1, 2, &mi)) return false;
      if (*p == ':') {
        p++;
        if (!digits(&p, 1, 2, &s)) return false;
        if (*p == '.') {
          const char* start = p;
          p++;
          while (isdigit((unsigned char)*p)) p++;
          fraction = strtod(start, nullptr);
        }
      }
    }
  }
  long long shift = 0;  // the zone's offset from UTC, in seconds
  if (!zone(&p, &shift)) return false;

  bool julian = !proleptic && (y < 1582 || (y == 1582 && (mo < 10 || (mo == 10 && d < 15))));
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, (int)mo, julian) || h > 23 || mi > 59 ||
      s > 60)
    return false;
  *unit = in_seconds;
  *origin = (double)(days_of(y, mo, d, julian) * 86400 + h * 3600 + mi * 60 + s - shift) + fraction;
  return true;
}
