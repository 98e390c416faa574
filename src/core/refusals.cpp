/*
 * Turns printf-style arguments into finished refusal lines and hands back STATUS_FAILED, so that a
 * caller can refuse and return in one statement. The variadic helpers format their text first,
 * through WHAT_OF, and then join the fixed wording around it; a percent sign that came in with a
 * path or value is therefore not read as a format again. Two helpers only build the line, and
 * write_refusal prints it later.
 */
#include "core/refusals.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The text of `format` with `args`, whole.
std::string text_of(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses `args` up, so a second pass over the same arguments needs its own
  // copy, taken beforehand.
  va_copy(again, args);
  char small[512];
  const int n = vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (n < 0) {
    text = small;
  } else if ((size_t)n < sizeof small) {
    // `n` leaves out the terminator: 511 bytes still fit in `small`, 512 do not and take the
    // second pass.
    text.assign(small, (size_t)n);
  } else {
    // One byte more than the text, because vsnprintf also writes a terminator; the last resize
    // drops it again.
    text.resize((size_t)n + 1);
    vsnprintf(text.data(), text.size(), format, again);
    text.resize((size_t)n);
  }
  va_end(again);
  return text;
}

// At most the first `keep` bytes of the same: the readers whose refusals have always been cut
// there.
std::string cut_text_of(const char* format, va_list args, size_t keep) {
  std::string what(keep + 1, '\0');
  vsnprintf(what.data(), what.size(), format, args);
  // A text shorter than `keep` leaves zero bytes behind it, which would otherwise stay in the
  // string and end up in the middle of the line.
  what.resize(strlen(what.c_str()));
  return what;
}

Status written(const std::string& line) {
  fputs(line.c_str(), stderr);
  return STATUS_FAILED;
}

Refusal refusal_of(std::string line) { return Refusal{STATUS_FAILED, std::move(line)}; }

// "KIND file=[PATH] line N: WHAT. Exiting.\n", or without "line N:" when `line` is 0.
Status written_at_line(const char* kind, const char* path, long line, const std::string& what) {
  // Room for the longest case: 6 bytes of " line ", 19 digits of a 64-bit number, the colon and
  // the terminator make 27.
  char at[32] = "";
  if (line > 0) snprintf(at, sizeof at, " line %ld:", line);
  return written(std::string(kind) + " file=[" + path + "]" + at + " " + what + ". Exiting.\n");
}

}  // namespace

Status write_refusal(const Refusal& refusal) {
  if (refusal.status != STATUS_OK) fputs(refusal.line.c_str(), stderr);
  return refusal.status;
}

// WHAT from a helper's own format and arguments, whole or (`keep` above 0) at most `keep` bytes.
#define WHAT_OF(format, keep)                                                                  \
  va_list args;                                                                               \
  va_start(args, format);                                                                     \
  const std::string what = (keep) > 0 ? cut_text_of(format, args, keep) : text_of(format, args); \
  va_end(args)

Refusal configuration_refusal(const char* format, ...) {
  // The macro declares `args` and `what` in the function's own scope, so it can stand only once in
  // a function, and `format` must be the last named parameter.
  WHAT_OF(format, 0);
  return refusal_of("Configuration refused: " + what + ".\n");
}

Status refuse_configuration(const char* format, ...) {
  WHAT_OF(format, 0);
  return written("Configuration refused: " + what + ".\n");
}

Refusal command_line_refusal(const char* format, ...) {
  // The cut counts the 8 bytes of "vulmar: ", which leaves 1015 for the text; the newline is added
  // after it and so survives the cut.
  WHAT_OF(format, 0);
  // An option's refusal has always been cut at 1023 bytes, its end apart.
  return refusal_of(("vulmar: " + what).substr(0, 1023) + "\n");
}

Status refuse_command_line(const char* format, ...) {
  WHAT_OF(format, 0);
  return written("vulmar: " + what + "\n");
}

Status refuse_points(const char* path, const char* format, ...) {
  WHAT_OF(format, 0);
  return written_at_line("Points", path, 0, what);
}

Status refuse_wind(const char* path, const char* format, ...) {
  WHAT_OF(format, 0);
  return written_at_line("Wind", path, 0, what);
}

Status refuse_wind_file(const char* path, const char* format, ...) {
  WHAT_OF(format, 1023);
  return written(std::string("Wind file=[") + path + "]: " + what + ". Exiting.\n");
}

Status refuse_grain_sizes(const char* path, long line, const char* format, ...) {
  // The limit holds only for a refusal about one line; with `line` 0 the 0 passed on means the
  // whole text.
  WHAT_OF(format, line > 0 ? 511 : 0);
  return written_at_line("Grain-size", path, line, what);
}

Status refuse_samples(const char* path, long line, const char* format, ...) {
  WHAT_OF(format, 0);
  return written_at_line("Samples", path, line, what);
}

Status refuse_draw_list(const char* name, const char* path, long line, const char* format, ...) {
  WHAT_OF(format, 0);
  // The temporary string lives until the call returns, so its c_str() stays valid throughout.
  return written_at_line((std::string("LIST_") + name).c_str(), path, line, what);
}

Status refuse_data_line(int line, int ret, const char* what) {
  const int err = errno;
  fprintf(stderr, "[line=%d,ret=%d] Did not read in %s:[%s]\n", line, ret, what, strerror(err));
  return STATUS_FAILED;
}

Status refuse_file(const char* verb, const char* kind, const char* path, int err) {
  // strerror gives a char pointer, which selects the overload taking `why`, not this one again.
  return refuse_file(verb, kind, path, strerror(err));
}

Status refuse_file(const char* verb, const char* kind, const char* path, const char* why) {
  fprintf(stderr, "Cannot %s %s file=[%s]:[%s]. Exiting.\n", verb, kind, path, why);
  return STATUS_FAILED;
}

Status refuse_standard_output(const char* what, int err) {
  fprintf(stderr, "Cannot write %s to standard output:[%s]. Exiting.\n", what, strerror(err));
  return STATUS_FAILED;
}

Status refuse_rename(const char* kind, const char* from, const char* to, int err) {
  fprintf(stderr, "Cannot rename %s file=[%s] to [%s]:[%s]. Exiting.\n", kind, from, to,
          strerror(err));
  return STATUS_FAILED;
}

Status refuse_allocation(FILE* to, const char* format, ...) {
  // Read before WHAT_OF, whose formatting and string allocation may change errno.
  const int err = errno;
  WHAT_OF(format, 0);
  fprintf(to, "Cannot malloc memory for %s:[%s]\n", what.c_str(), strerror(err));
  return STATUS_FAILED;
}
