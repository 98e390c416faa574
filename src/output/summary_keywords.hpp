// The keywords of the configuration that a summary.json section shows, as the keyword table
// places them (core/keywords.hpp).
#pragma once

#include <nlohmann/json.hpp>

#include "core/keywords.hpp"

// The two summaries.
enum class SummaryOf { INVERSION, HAZARD };

// Appends to `section` every keyword that `summary` places in `which`, from the least place up,
// with its value in `config` as its kind gives it: a number as read, a switch as 0 or 1, a choice
// as its number, a name as its row's name, a time, months or a text as written. Those shown only
// when on or given are left out otherwise, those shown with grain sizes unless `grain_sizes`, and
// those shown under HAZARD_MASS_FROM_HEIGHT 1 unless it is.
void put_keywords(nlohmann::ordered_json& section, const Configuration& config, SummaryOf summary,
                  SummarySection which, bool grain_sizes = false);
