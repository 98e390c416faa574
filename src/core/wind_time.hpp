// Times of winds as the configuration, the samples file and the products give them:
// "YYYY-MM-DDTHH:MM", with ":SS" and a final "Z" optional, always UTC.
#pragma once

#include <cstddef>

#include "core/run_winds.hpp"

// Parses `text` (exactly the time, nothing around it) into *out. Returns false when it is not a
// time of that form, or names a day or hour that does not exist (2023-02-29, 24:00, :60).
bool parse_wind_time(const char* text, WindSeconds* out);
// The time as "YYYY-MM-DDTHH:MM:SSZ" in `text` (at least 21 bytes).
const char* wind_time_text(WindSeconds t, char* text, size_t size);
