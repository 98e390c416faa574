// The three input readers. Each prints its own message on failure.
#pragma once

#include <cstdio>

// Reads the configuration file into `e` and the counts, echoing what it reads.
// Returns 0, or 1 when the file cannot be opened.
int init_globals(const char* path);
// Refuses a configuration that cannot give a finite result: prints one line naming the key
// and returns 1; returns 0 when the configuration can run.
int check_configuration();
// Reads the points file into `pt` and `num_pts`; `name` is the path, for messages.
// Returns 0, or -1 on failure.
int get_points(FILE* in, const char* name);
// Lays out the wind levels from the configuration and resamples the wind file at them.
// Returns 0, or -1 on failure.
int get_wind(FILE* in);
