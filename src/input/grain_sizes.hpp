// The grain-size file: sieve data at some of the points. Lines beginning with "#" and blank
// lines are skipped; the first data line gives the bin edges in phi, coarse to fine; each
// further line a point's number (its data line in the points file, from 1) and one weight
// percent per bin.
#pragma once

#include <cstdio>

#include "core/grain_size_data.hpp"
#include "core/status.hpp"

// Reads `in` into new blocks of `out` (its class_weight and first_class left as they are), for
// a run of `num_points` points; `name` is the path, for messages. Lines are read whole, however
// long. Returns STATUS_FAILED, with one line naming the file, the line, what is wrong and what
// is expected written on standard error, on: no edges line; an edge that is not a finite number;
// fewer than two edges or edges that do not increase strictly; a point number that is not a
// whole number from 1 to num_points; a point given twice; a count of percents other than the
// bins'; a percent that is not a finite number at least 0; percents that add up to more than
// 100.5; no point's line at all; a block that cannot be allocated.
Status read_grain_sizes(FILE* in, const char* name, int32_t num_points, GrainSizeData& out);
