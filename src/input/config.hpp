// The configuration file: one keyword and one value per line, and the checks of what it set.
#pragma once

#include <cstdio>

#include "core/plume_model.hpp"
#include "core/records.hpp"
#include "core/status.hpp"

// Reads the configuration file at `path` into `config` (whose fields not named in the file keep
// their values), echoing what it reads on standard error, and the selected plume model from
// `models` on `log` or standard error as the model's row says. Returns STATUS_FAILED, with the
// message written, when the file cannot be opened.
Status read_config(const char* path, PlumeModelTable models, FILE* log, Configuration& config);
// Refuses a configuration that cannot give a finite result: writes one line naming the key and
// returns STATUS_FAILED; returns STATUS_OK when the configuration can run. The model's checks
// come first, then the search's, then the aggregates', then CLASS_WEIGHT's.
Status check_configuration(const Configuration& config);
// The keywords in the order a token is tried against them: config_keyword(k) for k from 0 to
// config_keyword_count() - 1.
int config_keyword_count();
const char* config_keyword(int k);
// `value` as "%g" prints it, or with as many more digits as it takes to give the value back
// exactly, so that a value just off a bound does not print as the bound itself; in `text`.
const char* as_read(double value, char (&text)[32]);
// The checks of what the model reads, the only ones a run without a search needs.
Status check_model_configuration(const Configuration& config);
// The checks of what only the search reads; they end with check_misfit_configuration's.
Status check_search_configuration(const Configuration& config);
// The checks of a hazard run, after the model's: the sampled box (and the vent below its lowest
// plume height), the misfit and switches, HAZARD_RUNS from 1 to 10000000, and WIND_START and
// WIND_END as wind times, the first not after the second. `runs_drawn` false: the runs come
// from a samples file, and HAZARD_RUNS is not read.
Status check_hazard_configuration(const Configuration& config, bool runs_drawn = true);
// The checks of the misfit, its floor and the 0-or-1 switches, which a run without a search
// makes after the model's checks.
Status check_misfit_configuration(const Configuration& config);
// The checks of the aggregates of fine ash, after every other check of the configuration: the
// fraction from 0 to 1, the phi they form from and their own phi finite, their density a
// finite number above 0.
Status check_aggregation_configuration(const Configuration& config);
// The check of CLASS_WEIGHT, the last: a finite number, at least 0.
Status check_class_weight_configuration(const Configuration& config);
