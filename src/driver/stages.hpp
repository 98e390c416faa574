// The stages of a run, in the order main calls them.
#pragma once

#include "core/status.hpp"
#include "driver/run_state.hpp"
#include "driver/seeds.hpp"

// Start-up from the log file to the wind profile: the configuration, its checks, the points and
// the wind. Returns STATUS_FAILED, with the message written, on any failure.
Status start_up(RunState& run, const char* config_path, const char* points_path,
                const char* wind_path);
// The searches, their result lines, the summary and the log's last line. Returns STATUS_FAILED,
// with the message written, on any failure.
Status run_inversion(RunState& run, SeedSource& seeds);
