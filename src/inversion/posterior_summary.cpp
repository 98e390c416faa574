/*
 * Reduces a finished chain to statistics per coordinate, correlations, acceptance and a verdict on
 * its length, and derives other modes and predicted loads from it. The summary has to be filled
 * first, since chain_too_short and other_modes read its autocorrelation times, acceptance and
 * percentiles. predictive_loads goes back to the kept samples and runs the model again on an even
 * selection of them.
 */
#include "inversion/posterior_summary.hpp"

#include <algorithm>
#include <cmath>

#include "inversion/chain_statistics.hpp"

namespace {

// Coordinate j of every kept sample, walker after walker.
const double* chains_of(const KeptSamples& k, int32_t j) {
  // A coordinate's walkers x steps values are contiguous, so one pointer serves all its
  // statistics.
  return k.at.data() + (size_t)j * (size_t)k.walkers * (size_t)k.steps;
}

CoordinateSummary coordinate_summary(const KeptChain& chain, int32_t j,
                                     std::vector<double>& sorted) {
  const KeptSamples& k = chain.kept;
  const int64_t n = (int64_t)k.walkers * k.steps;
  const double* x = chains_of(k, j);
  CoordinateSummary c;
  c.mean = mean_of(x, n);
  c.sd = sd_of(x, n, c.mean);
  // Sorts a copy, because the autocorrelation time below needs x in step order; the caller's
  // buffer is reused between coordinates.
  sorted.assign(x, x + n);
  std::sort(sorted.begin(), sorted.end());
  for (int q = 0; q < POSTERIOR_PERCENTILES; q++)
    c.percentile[q] = percentile_of_sorted(sorted.data(), n, POSTERIOR_PERCENTS[q]);
  c.best = chain.best.x[j];
  const AutocorrelationTime t = autocorrelation_time(x, k.walkers, k.steps, AUTOCORRELATION_WINDOW);
  c.tau = t.tau;
  c.window = t.window;
  // For example, 10000 samples with a tau of 50 count as 200.
  c.effective_samples = (double)n / t.tau;
  return c;
}

void acceptance(const SamplerRun& run, int64_t steps, PosteriorSummary& s) {
  double sum = 0.0;
  for (size_t w = 0; w < run.accepted.size(); w++) {
    const double f = (double)run.accepted[w] / (double)steps;
    sum = sum + f;
    // The strict comparison names the first of equally low walkers; a negative lowest_walker means
    // none has been taken yet.
    if (s.lowest_walker < 0 || f < s.acceptance_lowest) {
      s.acceptance_lowest = f;
      s.lowest_walker = (int32_t)w;
    }
  }
  s.acceptance_mean = sum / (double)run.accepted.size();
}

}  // namespace

PosteriorSummary summarise_posterior(const KeptChain& chain, const SamplerRun& run, int64_t steps) {
  const KeptSamples& k = chain.kept;
  PosteriorSummary s;
  s.dimensions = k.dimensions;
  s.walkers = k.walkers;
  s.kept_steps = k.steps;
  std::vector<double> sorted;
  for (int32_t j = 0; j < k.dimensions; j++) s.coordinate[j] = coordinate_summary(chain, j, sorted);
  const int64_t n = (int64_t)k.walkers * k.steps;
  // The diagonal keeps this 1.0; the pairs above it are computed and mirrored below.
  s.correlation.assign((size_t)k.dimensions * (size_t)k.dimensions, 1.0);
  for (int32_t a = 0; a < k.dimensions; a++)
    for (int32_t b = a + 1; b < k.dimensions; b++) {
      const double r = correlation_of(chains_of(k, a), s.coordinate[a].mean, chains_of(k, b),
                                      s.coordinate[b].mean, n);
      s.correlation[(size_t)a * (size_t)k.dimensions + (size_t)b] = r;
      s.correlation[(size_t)b * (size_t)k.dimensions + (size_t)a] = r;
    }
  acceptance(run, steps, s);
  s.evaluations = run.evaluations;
  s.best_step = chain.best_step;
  s.best_walker = chain.best_walker;
  s.best = chain.best;
  // Has to follow the steps above: it reads kept_steps, the taus and the mean acceptance.
  s.too_short = chain_too_short(s);
  return s;
}

// Both tests are negated so that a NaN tau or acceptance reports the chain as too short.
bool chain_too_short(const PosteriorSummary& s) {
  for (int32_t j = 0; j < s.dimensions; j++)
    if (!((double)s.kept_steps >= LEAST_STEPS_PER_TAU * s.coordinate[j].tau)) return true;
  return !(s.acceptance_mean >= LEAST_ACCEPTANCE);
}

// A search end counts as another mode when its misfit is close to the best one's, yet at least one
// sampled coordinate falls outside the chain's interval.
std::vector<int32_t> other_modes(const PosteriorSpace& space, const PosteriorSummary& s,
                                 const std::vector<SearchEnd>& ends, int32_t best) {
  std::vector<int32_t> found;
  const double near = ends[(size_t)best].misfit * (1.0 + NEAR_BEST_MISFIT);
  for (size_t k = 0; k < ends.size(); k++) {
    // The best is where the sampler started, wherever it ended.
    if ((int32_t)k == best || !(ends[k].misfit <= near)) continue;
    for (int32_t j = 0; j < space.dimensions; j++) {
      const int32_t p = space.parameter[j];
      double x = ends[k].value[p];
      // The percentiles are in sampled units, so the mass in kg must be converted before the
      // comparison.
      if (p == POSTERIOR_MASS && space.log_mass) x = log10(x);
      // POSTERIOR_PERCENTS ends with the 99 % interval's 0.5 and 99.5.
      const CoordinateSummary& c = s.coordinate[j];
      if (x < c.percentile[POSTERIOR_PERCENTILES - 2] ||
          x > c.percentile[POSTERIOR_PERCENTILES - 1]) {
        // One coordinate outside is enough, and leaving the loop keeps the end from being listed
        // twice.
        found.push_back((int32_t)k);
        break;
      }
    }
  }
  return found;
}

SearchEnd search_end(const SearchResult& r, double aggregate_fraction) {
  SearchEnd e;
  e.value[POSTERIOR_MASS] = r.eruption_mass;
  e.value[POSTERIOR_ALPHA] = r.alpha;
  e.value[POSTERIOR_MEDIAN] = r.median_grainsize;
  e.value[POSTERIOR_HEIGHT] = r.plume_height;
  e.value[POSTERIOR_AGGREGATE] = aggregate_fraction;
  e.misfit = r.misfit;
  return e;
}

std::vector<int64_t> predictive_picks(int64_t kept, int32_t most) {
  std::vector<int64_t> picks;
  const int64_t n = kept <= most ? kept : most;
  // Multiplying before dividing spreads the picks evenly: 10 kept and most = 4 give 0, 2, 5 and 7.
  for (int64_t k = 0; k < n; k++) picks.push_back(kept <= most ? k : k * kept / most);
  return picks;
}

Status predictive_loads(WalkerEvaluations& evals, const KeptChain& chain,
                        std::vector<PointPredictive>& out) {
  const KeptSamples& k = chain.kept;
  const std::vector<int64_t> picks =
      predictive_picks((int64_t)k.walkers * k.steps, PREDICTIVE_SAMPLES);
  const size_t n = picks.size(), points = (size_t)evals.point_count();
  // The highest-posterior sample first, then the picks.
  std::vector<WalkerState> states(n + 1);
  states[0] = chain.best;
  for (size_t s = 0; s < n; s++) {
    // Samples are numbered step by step, so with 4 walkers pick 22 is walker 2 at kept step 5,
    // both counted from 0.
    const int64_t step = picks[s] / k.walkers;
    const int32_t w = (int32_t)(picks[s] % k.walkers);
    for (int32_t j = 0; j < k.dimensions; j++) states[s + 1].x[j] = k.coordinate(j, w, step);
  }
  std::vector<double> loads((n + 1) * points);
  if (evals.evaluate((int32_t)(n + 1), states.data(), loads.data()) != STATUS_OK)
    return STATUS_FAILED;
  out.assign(points, PointPredictive{});
  std::vector<double> at(n);
  for (size_t i = 0; i < points; i++) {
    out[i].at_best = loads[i];
    // Row 0 holds the best sample's loads and is left out, so the percentiles describe the picks
    // alone.
    for (size_t s = 0; s < n; s++) at[s] = loads[(s + 1) * points + i];
    std::sort(at.begin(), at.end());
    out[i].p5 = percentile_of_sorted(at.data(), (int64_t)n, 5.0);
    out[i].p50 = percentile_of_sorted(at.data(), (int64_t)n, 50.0);
    out[i].p95 = percentile_of_sorted(at.data(), (int64_t)n, 95.0);
  }
  return STATUS_OK;
}
