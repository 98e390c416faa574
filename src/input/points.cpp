#include <cerrno>
#include <cstring>

#include "driver/state.hpp"
#include "input/line.hpp"
#include "input/readers.hpp"
#include "model/alloc.hpp"

static bool is_data_line(const char* line) { return line[0] != '#' && line[0] != '\n'; }

int get_points(FILE* in, const char* name) {
  char line[LINE_BUFFER];
  num_pts = 0;
  while (fgets(line, LINE_BUFFER, in) != nullptr)
    if (is_data_line(line)) num_pts++;
  rewind(in);

  pt = (Point*)vulmar_alloc(block_bytes(num_pts, sizeof(Point)));
  if (pt == nullptr) {
    fprintf(stderr, "Cannot malloc memory for my points:[%s]\n", strerror(errno));
    return -1;
  }

  int classes = PART_STEPS < MAX_PART_STEPS ? PART_STEPS : MAX_PART_STEPS;
  for (int32_t i = 0; i < num_pts; i++) {
    bool got_line;
    while ((got_line = fgets(line, LINE_BUFFER, in) != nullptr) && !is_data_line(line)) {
    }
    if (!got_line) {  // the file changed since it was counted
      fprintf(stderr, "Points file=[%s] ended early: expected %d points, found %d. Exiting.\n",
              name, num_pts, i);
      return -1;
    }
    Point& p = pt[i];
    errno = 0;
    int ret = sscanf(line, "%lf %lf %lf %lf", &p.easting, &p.northing, &p.elevation,
                     &p.observed_mass);
    if (ret == -1 && errno == EINTR) {
      errno = 0;
      ret = sscanf(line, "%lf %lf %lf %lf", &p.easting, &p.northing, &p.elevation,
                   &p.observed_mass);
    }
    if (ret != 4) {
      fprintf(stderr, "[line=%d,ret=%d] Did not read in 3 coordinates:[%s]\n", i + 1, ret,
              strerror(errno));
      return -1;
    }
    p.calculated_mass = 0.0;
    for (int j = 0; j < classes; j++) p.class_mass[j] = 0.0;
  }
  fprintf(log_file, "EXIT[get_points]:Read %d points.\n", num_pts);
  return 0;
}
