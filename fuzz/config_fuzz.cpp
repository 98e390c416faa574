// Fuzzes the configuration reader and the checks that follow it, in the order each mode makes
// them: the inversion, the posterior, forward mode, the hazard with its runs drawn or read,
// --wind-profile.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/keywords.hpp"
#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "driver/config_rules.hpp"
#include "fuzz_file.hpp"
#include "input/config.hpp"

namespace {


// Whether `config` passes the checks of `scope`; a refusal must be one line.
bool accepted(const Configuration& config, const ConfigScope& scope) {
  // The rules run afresh for the scope on an unchanged configuration, so one input can be put to
  // several scopes and the answers compared.
  const Refusal refusal = validate_configuration(config, scope, config_rules());
  if (refusal.status == STATUS_OK) return true;
  const char* line = refusal.line.c_str();
  const size_t n = strlen(line);
  // The prefix is 23 characters with its closing space. An empty line already fails that
  // comparison, so line[n - 1] is never read with n at 0. The first newline must also be the last
  // character: "Configuration refused: a\nb\n" fails because strchr stops at the earlier one.
  if (strncmp(line, "Configuration refused: ", 23) != 0 || n == 0 || line[n - 1] != '\n' ||
      strchr(line, '\n') != line + n - 1)
    fuzz_fail("a refusal that is not one line");
  return false;
}

// What every run counts on once its configuration is accepted.
void expect_runnable(const Configuration& config, bool deposit) {
  const Eruption& er = config.eruption;
  const PlumeModel* model = find_plume_model(PLUME_MODELS, er.plume_model);
  // The height test is negated so that a NaN height or vent elevation fails too, as does a plume
  // top level with the vent.
  if (er.part_steps < 1 || er.part_steps > MAX_PART_STEPS || er.col_steps < 1 ||
      model == nullptr || model->density == nullptr || !(er.plume_height > er.vent_elevation) ||
      find_misfit_kind(config.search.misfit) == nullptr)
    fuzz_fail("a configuration that cannot run was accepted");
  for (const char* key : {"PART_STEPS", "COL_STEPS", "MISFIT", "LONLAT", "WIND_FROM", "LOG_MASS"})
    if (read_unfit(config, *find_keyword(key)))
      fuzz_fail("a whole number its field cannot hold was accepted");
  // Only callers that go on to a deposit ask for the fall checks; --wind-profile passes false and
  // may hold grains that would not fall.
  if (deposit && first_fall_fault(er, er.vent_elevation).cause != FallCause::NONE)
    fuzz_fail("grains that cannot fall were accepted");
  // The fraction the run takes, and the greatest a search or a draw may reach.
  Configuration settled = config;
  // Settling changes the fraction, so it works on a copy and `config` stays as it was read.
  settle_aggregate_fraction(settled);
  Eruption at_most = settled.eruption;
  const SearchBox& box = config.search.box;
  // Without a search over the fraction, at_most keeps the settled one, and the last check below
  // tests that instead of the box's upper end.
  if (aggregate_fraction_searched(box)) at_most.aggregation.fraction = box.max_aggregate_fraction;
  const double f = settled.eruption.aggregation.fraction;
  if (deposit && (!(f >= 0.0 && f <= 1.0) || (aggregate_fraction_searched(box) &&
                                               !(box.min_aggregate_fraction >= 0.0 &&
                                                 box.max_aggregate_fraction <= 1.0))))
    fuzz_fail("an aggregated fraction outside 0 to 1 was accepted");
  if (deposit && first_fall_fault(at_most, er.vent_elevation).cause != FallCause::NONE)
    fuzz_fail("aggregates that cannot fall at the greatest fraction were accepted");
}

// What the posterior counts on once its configuration is accepted.
void expect_sampleable(const Configuration& config) {
  const PosteriorSettings& p = config.posterior;
  const int32_t d = sampled_parameters(config.search.box);
  const int64_t burn = burn_of(p);
  // The order matters: burn is known to lie in 0 to steps - 1 before kept_bytes is given steps -
  // burn, which is then at least 1. With d = 5, 10 walkers pass, while 8 are too few and 11 are
  // odd.
  if (d < 1 || p.walkers % 2 != 0 || p.walkers < 2 * d || p.walkers > 100000 || p.steps < 1 ||
      p.steps > 10000000 || burn < 0 || burn >= p.steps ||
      kept_bytes(p.walkers, p.steps - burn, d) > MOST_KEPT_BYTES ||
      !(p.load_error >= 0.0 && std::isfinite(p.load_error)) ||
      !(p.class_error >= 0.0 && std::isfinite(p.class_error)))
    fuzz_fail("a posterior that cannot be sampled was accepted");
  // A NaN mean skips the prior, whatever its sd. An infinite mean does not skip it and fails, as
  // does an sd of 0.
  for (const PriorKeys* k : {&p.log10_mass, &p.alpha, &p.median_phi, &p.plume_height,
                             &p.aggregate_fraction})
    if (!std::isnan(k->mean) && !(std::isfinite(k->mean) && std::isfinite(k->sd) && k->sd > 0.0))
      fuzz_fail("a prior without a finite mean and an sd above 0 was accepted");
}

}  // namespace

// libFuzzer calls this once, before the first input; the log and file path set here serve every
// input after it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write(data, size);
  Configuration config;
  // Whatever the bytes are, the read must return STATUS_OK, so faults in the contents can only
  // show through the checks below.
  if (read_config(fuzz_path, PLUME_MODELS, fuzz_log, config) != STATUS_OK)
    fuzz_fail("an existing file was not read");
  // All six scopes are tried even after a refusal, since the comparison below needs every answer.
  // Acceptance must carry down two chains: posterior, inversion, forward, profile; and hazard,
  // samples, forward, profile.
  const bool inversion = accepted(config, INVERSION_CHECKS);
  const bool posterior = accepted(config, POSTERIOR_CHECKS);
  const bool forward = accepted(config, FORWARD_CHECKS);
  const bool hazard = accepted(config, HAZARD_CHECKS);
  const bool samples = accepted(config, HAZARD_SAMPLES_CHECKS);
  const bool profile = accepted(config, WIND_PROFILE_CHECKS);
  // Each mode's checks hold those of the modes that read less.
  if ((posterior && !inversion) || (inversion && !forward) || (hazard && !samples) ||
      (samples && !forward) || (forward && !profile))
    fuzz_fail("a mode that reads less refused what one that reads more accepted");
  if (profile) expect_runnable(config, false);
  // A forward configuration has also passed the call above; this one adds the fall and fraction
  // checks.
  if (forward) expect_runnable(config, true);
  if (inversion && (config.search.searches < 1 || config.search.max_iterations < 1))
    fuzz_fail("an inversion without searches was accepted");
  if (posterior) expect_sampleable(config);
  if (hazard && (config.hazard_runs < 1 || config.hazard_runs > MAX_HAZARD_RUNS))
    fuzz_fail("a hazard without its runs was accepted");
  // Compares the lowest free descriptor with the one fuzz_write noted, so it has to follow every
  // read of this input.
  fuzz_end();
  return 0;
}
