#include "output/grid_formats.hpp"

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

GridFormatList refused(const char* option, const std::string& why) {
  GridFormatList out;
  out.status = STATUS_FAILED;
  out.refusal = "vulmar: option '--" + std::string(option) + "': " + why +
                "; give asc, tif, nc or kmz, comma-separated, each at most once.";
  return out;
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

GridFormatList parse_grid_formats(const char* list, const char* option) {
  GridFormatList out;
  out.formats.bits = 0;
  std::string rest = list;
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
    if (out.formats.has(found->format)) return refused(option, "'" + name + "' given twice");
    out.formats.bits |= found->format;
  }
  return out;
}
