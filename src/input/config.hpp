// The configuration file: one keyword and one value per line, read and checked as the rows of
// the keyword table (core/keywords.hpp) say.
#pragma once

#include <cstdio>

#include "core/fall_check.hpp"
#include "core/misfit_kind.hpp"
#include "core/plume_model.hpp"
#include "core/records.hpp"
#include "core/status.hpp"

// Reads the configuration file at `path` into `config` (whose fields not named in the file keep
// their values), echoing what it reads on standard error, and the selected plume model from
// `models` on `log` or standard error as the model's row says. A UTF-8 byte-order mark that
// opens the file and a carriage return that ends a line are no part of any line. Returns
// STATUS_FAILED, with the message written, when the file cannot be opened.
Status read_config(const char* path, PlumeModelTable models, FILE* log, Configuration& config);

// The checks a run makes of its configuration, beyond those of every run: what a mode reads.
struct ConfigScope {
  bool search = true;             // the inversion's searches: their box and annealing
  bool hazard = false;            // the hazard's sampled box and wind span
  bool hazard_runs_drawn = true;  // with `hazard`: HAZARD_RUNS draws the runs (no samples file)
  bool deposit = true;            // a deposit is computed: the aggregates, CLASS_WEIGHT, the falls
  bool posterior = false;         // the posterior's sampler: its settings and priors
};

// The checks of each mode: the inversion's (with or without --report), the posterior's, forward
// mode's, the hazard's with its runs drawn or read from a samples file, and --wind-profile's.
inline constexpr ConfigScope INVERSION_CHECKS{};
inline constexpr ConfigScope POSTERIOR_CHECKS{.posterior = true};
inline constexpr ConfigScope FORWARD_CHECKS{.search = false};
inline constexpr ConfigScope HAZARD_CHECKS{.search = false, .hazard = true};
inline constexpr ConfigScope HAZARD_SAMPLES_CHECKS{
    .search = false, .hazard = true, .hazard_runs_drawn = false};
inline constexpr ConfigScope WIND_PROFILE_CHECKS{.search = false, .deposit = false};

// What the checks need of the layers above: the tables that PLUME_MODEL and MISFIT name (with
// what each row needs of the configuration) and the model's check of the grains' falls.
struct ConfigRules {
  PlumeModelTable plume_models;
  MisfitKindTable misfit_kinds;
  FallCheck first_fall_fault;  // or null: the falls are not checked
};

// The checks of the keyword table's rows, from the least place up, those of `scope` only, then,
// for a run that computes a deposit, the model's check of the falls. Returns the first refusal
// ("Configuration refused: ...", unwritten), or STATUS_OK when the configuration can run.
Refusal validate_configuration(const Configuration& config, const ConfigScope& scope,
                               const ConfigRules& rules);
// The same, with the refusal written on standard error; returns its status.
Status check_configuration(const Configuration& config, const ConfigScope& scope,
                           const ConfigRules& rules);

// The model's check of the falls alone, of the configured eruption at aggregated fraction
// `fraction` (runs that take their fractions from elsewhere: from the greatest of them), as the
// checks above refuse it. Returns the refusal (unwritten), or STATUS_OK.
Refusal validate_falls_at_fraction(const Configuration& config, double fraction,
                                   const ConfigRules& rules);

// Once the checks have passed: with MIN_ and MAX_AGGREGATE_FRACTION given, the eruption's
// fraction is the least of them, where the searches start (their lower corner), forward mode's
// and, with equal bounds, the only one.
void settle_aggregate_fraction(Configuration& config);

// Row `row` of the table of `er` as a refusal names it: "class 3 (phi -1.25)", "the aggregates
// (phi 2.4)".
const char* table_row_text(const Eruption& er, int32_t row, double phi, char (&text)[64]);

// The keywords in the order a token is tried against them: config_keyword(k) for k from 0 to
// config_keyword_count() - 1.
int config_keyword_count();
const char* config_keyword(int k);
// `value` as "%g" prints it, or with as many more digits as it takes to give the value back
// exactly, so that a value just off a bound does not print as the bound itself; in `text`.
const char* as_read(double value, char (&text)[32]);
