// Fuzzes the readers of times that reanalysis winds bring: WIND_TIME's UTC time and a time
// coordinate's units under each calendar. A time read is written back and read again to the
// same second; the origin of units read is a finite number of seconds.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_file.hpp"
#include "core/wind_time.hpp"
#include "input/reanalysis_time.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text((const char*)data, strnlen((const char*)data, size));
  WindSeconds seconds = 0;
  if (parse_wind_time(text.c_str(), &seconds)) {
    char written[40];
    format_utc_time((double)seconds, written);
    WindSeconds again = 0;
    if (!parse_wind_time(written, &again) || again != seconds) fuzz_fail("a time does not read back");
    char whole[40];
    if (strcmp(wind_time_text(seconds, whole, sizeof whole), written) != 0)
      fuzz_fail("the two writers of a time differ");
  }
  for (const char* calendar : {(const char*)nullptr, "standard", "gregorian", "proleptic_gregorian", "julian"}) {
    double unit = 0.0, origin = 0.0;
    if (parse_time_units(text.c_str(), calendar, &unit, &origin)) {
      if (!(unit == 1.0 || unit == 60.0 || unit == 3600.0 || unit == 86400.0)) fuzz_fail("an unknown unit");
      if (!std::isfinite(origin)) fuzz_fail("an origin that is not finite");
      if (std::fabs(origin) <= 1e14) {
        char written[40];
        format_utc_time(origin, written);
      }
    }
  }
  return 0;
}
