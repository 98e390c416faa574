/*
 * Reads the points in two passes over one stream: the first counts the data lines to size the
 * block, the second parses each into its point. Both passes use is_data_line, so the count and the
 * parse agree on what a point is, and the stream must be one that can be rewound.
 */
#include "input/points.hpp"

#include <cerrno>

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "input/line.hpp"

// A line of spaces, or one with a space before its #, counts as data and is then refused for
// lacking four numbers.
static bool is_data_line(const char* line) { return line[0] != '#' && line[0] != '\n'; }

Status read_points(FILE* in, const char* name, int32_t part_steps, FILE* log, PointSet& out) {
  char line[LINE_BUFFER];
  int32_t count = 0;
  skip_byte_order_mark(in);
  while (fgets(line, LINE_BUFFER, in) != nullptr)
    if (is_data_line(line)) count++;
  rewind_past_byte_order_mark(in);
  out.count = count;

  out.points = (Point*)vulmar_alloc(block_bytes(count, sizeof(Point)));
  if (out.points == nullptr) return refuse_allocation(stderr, "my points");

  // Every row of the table, the aggregates' included.
  int classes = part_steps < MAX_PART_STEPS ? part_steps + 1 : MAX_TABLE_ROWS;
  for (int32_t i = 0; i < count; i++) {
    bool got_line;
    while ((got_line = fgets(line, LINE_BUFFER, in) != nullptr) && !is_data_line(line)) {
    }
    if (!got_line)  // the file changed since it was counted
      return refuse_points(name, "ended early: expected %d points, found %d", count, i);
    Point& p = out.points[i];
    // Cleared so that an EINTR seen below comes from this sscanf.
    errno = 0;
    int ret = sscanf(line, "%lf %lf %lf %lf", &p.easting, &p.northing, &p.elevation,
                     &p.observed_mass);
    if (ret == -1 && errno == EINTR) {
      errno = 0;
      ret = sscanf(line, "%lf %lf %lf %lf", &p.easting, &p.northing, &p.elevation,
                   &p.observed_mass);
    }
    if (ret != 4) return refuse_data_line(i + 1, ret, "3 coordinates");
    p.calculated_mass = 0.0;
    for (int j = 0; j < classes; j++) p.class_mass[j] = 0.0;
  }
  fprintf(log, "EXIT[get_points]:Read %d points.\n", count);
  return STATUS_OK;
}
