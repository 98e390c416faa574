#include <cerrno>
#include <vector>

#include "input/wind.hpp"

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "core/wind_layout.hpp"
#include "input/line.hpp"

// Parses one wind line; an interrupted scan is tried once more.
static int parse_wind_line(const char* line, WindLine* w) {
  errno = 0;
  int ret = sscanf(line, "%lf %lf %lf", &w->height, &w->speed, &w->direction);
  if (ret == -1 && errno == EINTR) {
    errno = 0;
    ret = sscanf(line, "%lf %lf %lf", &w->height, &w->speed, &w->direction);
  }
  return ret;
}

// The direction the wind blows towards, from the direction it blows from.
static double blowing_towards(double from) { return from < 180.0 ? from + 180.0 : from - 180.0; }

// The next data line of the stream (a line that begins with "#" is skipped) into *w, its
// direction turned first when the file gives where the wind blows from; *got false at the end
// of the file. Returns STATUS_FAILED after the message on a line that is not three numbers.
static Status next_data_line(FILE* in, WindLine* w, WindDirections given, bool* got) {
  char line[LINE_BUFFER];
  *got = false;
  while (fgets(line, LINE_BUFFER, in) != nullptr) {
    if (line[0] == '#') continue;
    int ret = parse_wind_line(line, w);
    // Line 1, whichever line it is, as this refusal has always said.
    if (ret != 3) return refuse_data_line(1, ret, "3 parameters");
    if (given == WIND_BLOWS_FROM) w->direction = blowing_towards(w->direction);
    *got = true;
    return STATUS_OK;
  }
  return STATUS_OK;
}

// Writes level k, complete, on the log.
static void log_level(FILE* log, int32_t k, const WindLevel& level) {
  fprintf(log, "[%d] %f %f %f\n", k, level.wind_height, level.wind_speed, level.wind_direction);
}

namespace {
// The stream as the layout's source: every level reads the file again from its start, as far
// as the first line at or above it, and is logged when complete.
struct WindFile final : WindLineSource {
  WindFile(FILE* stream, FILE* log_stream, WindDirections directions)
      : in(stream), log(log_stream), given(directions) {}
  void restart() override { rewind_past_byte_order_mark(in); }
  Status next(WindLine* line, bool* got) override { return next_data_line(in, line, given, got); }
  void level_done(int32_t k, const WindLevel& level) override { log_level(log, k, level); }
  FILE* in;
  FILE* log;
  WindDirections given;
};

// Lines held in memory as the layout's source, each level logged as the file's are.
struct LoggedLines final : LinesInMemory {
  LoggedLines(const WindLines& held, FILE* log_stream) : LinesInMemory(held), log(log_stream) {}
  void level_done(int32_t k, const WindLevel& level) override { log_level(log, k, level); }
  FILE* log;
};

// The levels of `er`'s column from `source`, logged on `log`.
Status lay_out_logged(WindLineSource& source, const Eruption& er, FILE* log, WindProfile& out) {
  fprintf(log, "ENTER[get_wind].\n");
  const int32_t steps = er.col_steps;
  out.levels = (WindLevel*)vulmar_alloc(block_bytes((long long)steps + 1, sizeof(WindLevel)));
  if (out.levels == nullptr) return refuse_allocation(stderr, "wind rows %d", 0);
  if (lay_out_wind(source, er.vent_elevation, er.plume_height, steps, out.levels) != STATUS_OK)
    return STATUS_FAILED;
  int levels = steps >= 0 ? steps + 1 : 0;
  out.count = levels;
  fprintf(log, "\tRead %d wind days with %d wind levels per day.\n", 1, levels);
  fprintf(log, "EXIT[get_wind].\n");
  return STATUS_OK;
}
}  // namespace

Status read_wind(FILE* in, const Eruption& er, FILE* log, WindProfile& out,
                 WindDirections given) {
  skip_byte_order_mark(in);
  WindFile source(in, log, given);
  return lay_out_logged(source, er, log, out);
}

Status read_wind_from_lines(const WindLines& lines, const Eruption& er, FILE* log,
                            WindProfile& out) {
  LoggedLines source(lines, log);
  return lay_out_logged(source, er, log, out);
}

Status read_wind_lines(FILE* in, WindLines& out, WindDirections given) {
  rewind_past_byte_order_mark(in);
  std::vector<WindLine> lines;
  WindLine line;
  bool got = true;
  while (got) {
    if (next_data_line(in, &line, given, &got) != STATUS_OK) return STATUS_FAILED;
    if (got) lines.push_back(line);
  }
  out.lines = (WindLine*)vulmar_alloc(lines.size() * sizeof(WindLine));  // already held once
  if (out.lines == nullptr) return refuse_allocation(stderr, "wind lines");
  for (size_t k = 0; k < lines.size(); k++) out.lines[k] = lines[k];
  out.count = (int32_t)lines.size();
  rewind(in);
  return STATUS_OK;
}
