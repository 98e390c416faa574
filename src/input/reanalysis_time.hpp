// Times of reanalysis files, as seconds since 1970-01-01T00:00:00 UTC (WIND_TIME and the other
// times a user writes are read by parse_wind_time).
#pragma once

// Writes `seconds` as "YYYY-MM-DDTHH:MM:SSZ" (the seconds rounded down, a fraction of a second
// as ".fff" when there is one) into `text`, which holds 40 bytes.
void format_utc_time(double seconds, char (&text)[40]);

// Reads the units of a time coordinate, "UNIT since Y-M-D[ H:M[:S[.fraction]]][ ZONE]" as CF
// readers take them: UNIT one of days, hours, minutes, seconds in any case, singular or plural,
// or their short forms (d; h, hr, hrs; min, mins; s, sec, secs); a "T" allowed between date
// and time; ZONE "Z", "UTC", "GMT" or an offset from UTC ("+02", "+0200", "+02:00", "-5"),
// which is taken off the reference time. With its calendar (null or empty: the standard one),
// a value v then means the time `origin + v * unit` seconds. Under "standard" and "gregorian" a
// reference date before 1582-10-15 is a date of the Julian calendar, as those calendars count
// it (such as "hours since 1-1-1 00:00:0.0"); under "proleptic_gregorian" every date is
// Gregorian. Returns false on other units or another calendar.
bool parse_time_units(const char* units, const char* calendar, double* unit, double* origin);
