// The run's results on standard output and its summary file.
#pragma once

#include "core/records.hpp"
#include "core/status.hpp"

// The header line above the result lines; its last word names the misfit. With `fraction` (the
// aggregated fraction searched) its name follows the plume height's.
void write_results_header(const char* misfit_word, bool fraction = false);
// One search's result line, flushed at once, with `fraction` its aggregated fraction after the
// plume height. Returns STATUS_FAILED, with the message written, when it cannot be written.
Status write_result_line(const SearchResult& r, bool fraction = false);
// Writes the summary line of the best result to "plume2.dat", or to standard output when the
// file cannot be opened; `er` gives the configured values. Returns STATUS_FAILED, with the
// message written, when the line cannot be written.
Status write_summary(const SearchResult& best, const Eruption& er);
