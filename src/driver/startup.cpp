#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/run.hpp"
#include "driver/state.hpp"
#include "input/line.hpp"
#include "input/readers.hpp"

static const char* const LOG_NAME = "node_";

void start_up(const char* config_path, const char* points_path, const char* wind_path) {
  fprintf(stderr, "%s\n", LOG_NAME);
  log_file = fopen(LOG_NAME, "w+");
  if (log_file == nullptr) {
    fprintf(stderr, "Cannot open LOG file=[%s]:[%s]. Exiting.\n", LOG_NAME, strerror(errno));
    exit(1);
  }

  // No input stream is open yet: a plain exit will do.
  if (init_globals(config_path) != 0) exit(1);
  if (check_configuration() != 0) exit(1);

  in_points = open_input(points_path);
  if (in_points == nullptr) {
    fprintf(stderr, "Cannot open points  file=[%s]:[%s]. Exiting.\n", points_path,
            strerror(errno));
    exit_now(1);
  }
  if (get_points(in_points, points_path) != 0) exit_now(1);
  if (num_pts == 0) {
    fprintf(stderr, "Points file=[%s] holds no observation points. Exiting.\n", points_path);
    exit_now(1);
  }

  in_wind = open_input(wind_path);
  if (in_wind == nullptr) {
    fprintf(stderr, "Cannot open wind file=[%s]:[%s]. Exiting.\n", wind_path, strerror(errno));
    exit_now(1);
  }
  if (get_wind(in_wind) != 0) exit_now(1);
}
