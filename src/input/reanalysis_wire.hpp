// A reanalysis file read at the vent as bytes, and back: how the child that reads the file sends
// its result to the process that asked. Every number travels as its eight bytes, so the record
// read back is bit for bit the one read.
#pragma once

#include <string>

#include "input/reanalysis.hpp"

// Appends `w` to `out`.
void reanalysis_to_bytes(const ReanalysisWind& w, std::string& out);
// Reads `bytes` into `out`. Returns STATUS_FAILED, with nothing written (the caller says the
// result came back damaged), when they are cut short, run on, or describe a record whose parts
// do not fit together (the sizes of its values against its steps and levels, a node's indices).
Status reanalysis_from_bytes(const std::string& bytes, ReanalysisWind& out);
