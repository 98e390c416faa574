/*
 * Turns a PosteriorReport into posterior.json and words the warnings of a summary. Each helper
 * builds one section as an ordered_json, and write_posterior_json joins them and hands the text
 * over as a product. Two indices run through the code: j counts the sampled coordinates, p the
 * parameters, and space.parameter[j] leads from the first to the second. The warnings are worded
 * by posterior_warnings but reach the JSON through the report, so the caller has to put them
 * there.
 */
#include "output/posterior_json.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The percentiles' keys, in POSTERIOR_PERCENTS' order.
const char* const PERCENTILE_KEYS[POSTERIOR_PERCENTILES] = {"p5",  "p16",  "p50",  "p84",
                                                            "p95", "p0_5", "p99_5"};

// A number, or null when it is not finite (JSON has no NaN).
ordered_json number(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

// A parameter with no normal prior gives null, so a reader can tell it from one whose mean and sd
// are given.
ordered_json prior_json(const NormalPrior& p) {
  if (!p.given) return nullptr;
  return ordered_json{{"mean", p.mean}, {"sd", p.sd}};
}

// The bounds and the summary are indexed by coordinate j, but the priors and column names by
// parameter p; mixing them up would go unnoticed whenever the two happen to agree.
ordered_json coordinate_json(const PosteriorReport& r, int32_t j) {
  const PosteriorSpace& space = *r.space;
  const CoordinateSummary& c = r.summary->coordinate[j];
  const int32_t p = space.parameter[j];
  ordered_json o{{"name", coordinate_name(space, j)},
                 {"column", POSTERIOR_COLUMNS[p]},
                 {"lower", space.lower[j]},
                 {"upper", space.upper[j]},
                 {"prior", prior_json(r.prior[p])},
                 {"mean", number(c.mean)},
                 {"sd", number(c.sd)}};
  for (int q = 0; q < POSTERIOR_PERCENTILES; q++) o[PERCENTILE_KEYS[q]] = number(c.percentile[q]);
  o["highest_posterior"] = number(c.best);
  o["tau"] = number(c.tau);
  o["tau_window"] = c.window;
  o["effective_samples"] = number(c.effective_samples);
  if (p == POSTERIOR_MASS && space.log_mass) {
    // Percentiles carry over to the mass in kg; the mean and sd do not.
    ordered_json kg;
    // A power of ten is increasing, so it keeps the order of the samples: a percentile of 12 in
    // log10 becomes 1e12 kg. The mean of the logarithms would become a geometric mean instead.
    for (int q = 0; q < POSTERIOR_PERCENTILES; q++)
      kg[PERCENTILE_KEYS[q]] = number(pow(10.0, c.percentile[q]));
    kg["highest_posterior"] = number(pow(10.0, c.best));
    o["in_kg"] = kg;
  }
  return o;
}

// The three main roles are written even when a path or the hashes are not told, with empty strings
// in their place; grain_sizes appears only when its path is set.
ordered_json inputs_json(const PosteriorReport& r) {
  const char* const roles[3] = {"configuration", "points", "wind"};
  ordered_json o;
  for (int k = 0; k < 3; k++)
    o[roles[k]] = ordered_json{{"path", r.input_paths[k] != nullptr ? r.input_paths[k] : ""},
                               {"sha256", r.input_sha256 != nullptr ? r.input_sha256[k] : ""}};
  if (r.grain_sizes_path != nullptr)
    o["grain_sizes"] = ordered_json{{"path", r.grain_sizes_path}, {"sha256", r.grain_sizes_sha256}};
  return o;
}

// Each search's seed, in search order.
ordered_json search_seeds_json(const PosteriorReport& r) {
  if (r.search_seeds == nullptr) return ordered_json::array();
  return *r.search_seeds;
}

// The best search, the sampler's start: its index, its seed, where it ended (the aggregated
// fraction when sampled) and its misfit; null when not told.
ordered_json start_json(const PosteriorReport& r) {
  if (r.start == nullptr) return nullptr;
  const size_t k = (size_t)r.start_search;
  // The seed is null when there is no list or the index lies past its end. A negative index turns
  // into a huge size_t and fails the same test.
  const bool seeded = r.search_seeds != nullptr && k < r.search_seeds->size();
  ordered_json o{{"search", r.start_search},
                 {"seed", seeded ? ordered_json((*r.search_seeds)[k]) : ordered_json(nullptr)}};
  // The aggregated fraction is listed only when it is one of the sampled coordinates; the other
  // parameters are listed whether sampled or fixed.
  bool fraction = false;
  for (int32_t j = 0; j < r.space->dimensions; j++)
    fraction = fraction || r.space->parameter[j] == POSTERIOR_AGGREGATE;
  for (int32_t p = 0; p < POSTERIOR_PARAMETERS; p++)
    if (p != POSTERIOR_AGGREGATE || fraction) o[POSTERIOR_COLUMNS[p]] = r.start->value[p];
  o["misfit"] = number(r.start->misfit);
  return o;
}

// A parameter that is no coordinate goes under "fixed" with its value, so each one is found either
// there or among the report's "parameters".
ordered_json settings_json(const PosteriorReport& r) {
  ordered_json fixed = ordered_json::object();
  bool sampled[POSTERIOR_PARAMETERS] = {};
  for (int32_t j = 0; j < r.space->dimensions; j++) sampled[r.space->parameter[j]] = true;
  for (int32_t p = 0; p < POSTERIOR_PARAMETERS; p++)
    if (!sampled[p]) fixed[POSTERIOR_COLUMNS[p]] = r.space->fixed[p];
  // A load_error of 0 means unknown, not exact, which is why load_error_known stands beside it.
  return ordered_json{
      {"walkers", r.walkers},
      {"steps", r.steps},
      {"burn", r.burn},
      {"seed", r.seed},
      {"seed_fixed", r.seed_fixed},
      {"search_seeds", search_seeds_json(r)},
      {"start", start_json(r)},
      {"threads", r.threads},
      {"misfit", r.misfit_name},
      {"log_mass", r.space->log_mass},
      {"load_error", r.load_error},
      {"load_error_known", r.load_error > 0},
      {"class_error", r.class_error},
      {"move", "stretch move, a = 2, the ensemble in two halves"},
      {"percentiles", "linear interpolation between order statistics, position (n - 1) p"},
      {"fixed", fixed}};
}

// The values pass through natural_value and take the plain column names, whereas highest_posterior
// in coordinate_json stays in the coordinate's own scale.
ordered_json best_json(const PosteriorReport& r) {
  const PosteriorSummary& s = *r.summary;
  ordered_json o{{"step", s.best_step}, {"walker", s.best_walker}};
  for (int32_t j = 0; j < r.space->dimensions; j++)
    o[POSTERIOR_COLUMNS[r.space->parameter[j]]] = number(natural_value(*r.space, j, s.best.x[j]));
  o["log_prior"] = number(s.best.log_prior);
  o["log_likelihood"] = number(s.best.log_likelihood);
  o["misfit"] = number(s.best.misfit);
  return o;
}

ordered_json correlation_json(const PosteriorReport& r) {
  const int32_t d = r.space->dimensions;
  ordered_json names = ordered_json::array(), rows = ordered_json::array();
  for (int32_t a = 0; a < d; a++) {
    names.push_back(coordinate_name(*r.space, a));
    ordered_json row = ordered_json::array();
    // The matrix is stored row by row: with d = 4, the pair a = 1, b = 2 is element 6. Rows and
    // columns follow the order of `names`.
    for (int32_t b = 0; b < d; b++)
      row.push_back(number(r.summary->correlation[(size_t)(a * d + b)]));
    rows.push_back(row);
  }
  return ordered_json{{"parameters", names}, {"matrix", rows}};
}

}  // namespace

const char* coordinate_name(const PosteriorSpace& space, int32_t j) {
  const int32_t p = space.parameter[j];
  return p == POSTERIOR_MASS && space.log_mass ? "log10_eruption_mass" : POSTERIOR_COLUMNS[p];
}

std::vector<std::string> posterior_warnings(const PosteriorSpace& space,
                                            const PosteriorSummary& s) {
  std::vector<std::string> said;
  char line[256];
  // The summary already carries the verdict; the tests below only pick the reasons to name, so a
  // change to the rule has to be made in both places.
  if (s.too_short) {
    std::string why;
    for (int32_t j = 0; j < s.dimensions; j++) {
      const double tau = s.coordinate[j].tau;
      // A coordinate with enough steps is passed over. If the limit were 50, a tau of 30 would ask
      // for 1500 kept steps. A NaN tau fails the comparison and so is reported.
      if ((double)s.kept_steps >= LEAST_STEPS_PER_TAU * tau) continue;
      snprintf(line, sizeof line, "%s%s: %lld kept steps, %g tau = %.4g", why.empty() ? "" : "; ",
               coordinate_name(space, j), (long long)s.kept_steps, LEAST_STEPS_PER_TAU,
               LEAST_STEPS_PER_TAU * tau);
      why += line;
    }
    // Written as a negation so that a NaN acceptance is reported too, which a plain "less than"
    // would miss.
    if (!(s.acceptance_mean >= LEAST_ACCEPTANCE)) {
      snprintf(line, sizeof line, "%smean acceptance %.3g, below %g", why.empty() ? "" : "; ",
               s.acceptance_mean, LEAST_ACCEPTANCE);
      why += line;
    }
    said.push_back("the chain is too short to trust its intervals (" + why + "): run more steps");
  }
  if (!s.other_modes.empty()) {
    std::string which;
    for (size_t k = 0; k < s.other_modes.size(); k++)
      which += (k == 0 ? "" : ", ") + std::to_string(s.other_modes[k]);
    // lround matters here: 0.29 * 100 falls just under 29 in floating point, and a bare cast would
    // print 28.
    said.push_back(std::string(s.other_modes.size() == 1 ? "search " : "searches ") + which +
                   " ended within " + std::to_string((int)lround(NEAR_BEST_MISFIT * 100)) +
                   " % of the best misfit but outside the posterior's 99 % "
                   "interval: the sampler explored one mode");
  }
  return said;
}

// The space, summary and prior pointers must be set, as they are followed without a test;
// warnings, search_seeds, start, input_sha256 and the paths may be null.
Status write_posterior_json(ProductFiles& files, const PosteriorReport& r) {
  const PosteriorSummary& s = *r.summary;
  ordered_json parameters = ordered_json::array();
  for (int32_t j = 0; j < r.space->dimensions; j++) parameters.push_back(coordinate_json(r, j));
  ordered_json warnings = ordered_json::array();
  if (r.warnings != nullptr)
    for (const std::string& w : *r.warnings) warnings.push_back(w);
  // Keys keep the order they are inserted in, so this list sets the order in the file.
  // samples_kept is walkers times kept steps in 64 bits: 64 walkers over 5000 steps give 320000.
  ordered_json j{{"version", r.version},
                 {"inputs", inputs_json(r)},
                 {"settings", settings_json(r)},
                 {"parameters", parameters},
                 {"correlation", correlation_json(r)},
                 {"acceptance", ordered_json{{"mean", number(s.acceptance_mean)},
                                             {"lowest", number(s.acceptance_lowest)},
                                             {"lowest_walker", s.lowest_walker}}},
                 {"highest_posterior", best_json(r)},
                 {"evaluations", s.evaluations},
                 {"samples_kept", (int64_t)s.walkers * s.kept_steps},
                 {"too_short", s.too_short},
                 {"other_modes", s.other_modes},
                 {"warnings", warnings},
                 {"wall_time_s", r.wall_time_s}};
  return write_product_text(files, "posterior.json", j.dump(2) + "\n");
}
