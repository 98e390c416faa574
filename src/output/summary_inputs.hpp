// The inputs of a summary.json: each file read, by role, with its SHA-256; a wind given as a
// directory by the files of it that were read, each with its own.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/wind_source.hpp"

// {"config": {"path", "sha256"}, "points": ..., "wind": ...} of `paths` (configuration, points,
// wind) and their `hashes`; a directory wind's "wind" holds its "path" and its "files" (each
// with its "path" and "sha256", `file_hashes` in the order of wind.files) in place of a hash.
nlohmann::ordered_json summary_inputs(const char* const paths[3], const std::string* hashes,
                                      const WindSource* wind, const std::vector<std::string>* file_hashes);
