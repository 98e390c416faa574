/*
 * Maps grid formats to their names and extensions through one table, and reads a comma-separated
 * list of names into a bit set. The lookups and the parser share that table, but the refusal text
 * spells the names out and must be kept in step with it.
 */
#include "output/grid_formats.hpp"

#include <string>

#include "core/refusals.hpp"

namespace {

struct FormatRow {
  GridFormat format;
  const char* name;
  const char* extension;
};

constexpr FormatRow FORMATS[] = {
    {GRID_ASC, "asc", ".asc"},
    {GRID_TIF, "tif", ".tif"},
    {GRID_NC, "nc", ".nc"},
    {GRID_KMZ, "kmz", ".kmz"},
};

const FormatRow* row_of(GridFormat f) {
  for (const FormatRow& r : FORMATS)
    if (r.format == f) return &r;
  return nullptr;
}

Refusal refused(const char* option, const std::string& why) {
  return command_line_refusal(
      "option '--%s': %s; give asc, tif, nc or kmz, comma-separated, each at most once.", option,
      why.c_str());
}

}  // namespace

const char* grid_format_name(GridFormat f) {
  const FormatRow* r = row_of(f);
  return r == nullptr ? "" : r->name;
}

const char* grid_format_extension(GridFormat f) {
  const FormatRow* r = row_of(f);
  return r == nullptr ? "" : r->extension;
}

Refusal parse_grid_formats(const char* list, GridFormats* out, const char* option) {
  GridFormats read;
  // A new set starts with asc in it; uncleared, a list naming asc would be refused as a repeat.
  read.bits = 0;
  std::string rest = list;
  // Takes one name a pass: "asc,tif" yields asc and leaves "tif", which has no comma and so ends
  // the loop. "asc," leaves an empty rest, refused on the next pass.
  for (bool last = false; !last;) {
    size_t comma = rest.find(',');
    last = comma == std::string::npos;
    const std::string name = rest.substr(0, comma);
    if (!last) rest.erase(0, comma + 1);
    if (name.empty()) return refused(option, "an empty format name");
    const FormatRow* found = nullptr;
    for (const FormatRow& r : FORMATS)
      if (name == r.name) found = &r;
    if (found == nullptr) return refused(option, "'" + name + "' is not a grid format");
    if (read.has(found->format)) return refused(option, "'" + name + "' given twice");
    read.bits |= found->format;
  }
  *out = read;
  return Refusal();
}
