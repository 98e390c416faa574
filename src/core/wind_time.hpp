// Times of winds as the configuration, the samples file and the products give them:
// "YYYY-MM-DDTHH:MM", with ":SS" and a final "Z" optional, always UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.hpp"
#include "core/run_winds.hpp"

// What a time must look like, as every message about one says it.
#define WIND_TIME_FORM "a UTC time YYYY-MM-DDTHH:MM[:SS][Z]"

// Parses `text` (exactly the time, nothing around it) into *out. Returns false when it is not a
// time of that form, or names a day or hour that does not exist (2023-02-29, 24:00, :60).
bool parse_wind_time(const char* text, WindSeconds* out);
// Days from 1970-01-01 to the day (y, m, d) of the proleptic Gregorian calendar, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d);
void civil_from_days(int64_t days, int64_t* y, int64_t* m, int64_t* d);
// The months that `text` names ("6,7,8": months from 1 to 12 separated by commas, each at most
// once), or 0 when it names anything else.
MonthSet parse_months(const char* text);
// "6,7,8": the months of `months`, in order.
std::string month_list_text(MonthSet months);

// The month of the time, 1 (January) to 12, in UTC.
int32_t wind_month(WindSeconds t);
// The time as "YYYY-MM-DDTHH:MM:SSZ" in `text` (at least 21 bytes).
const char* wind_time_text(WindSeconds t, char* text, size_t size);
