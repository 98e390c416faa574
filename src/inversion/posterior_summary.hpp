// What the kept samples say of the posterior: per coordinate the moments, percentiles,
// autocorrelation time and effective sample size, the correlations, the acceptance, and the two
// warnings' rules; and the model's loads at the points over the kept samples.
#pragma once

#include <cstdint>
#include <vector>

#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "inversion/ensemble_sampler.hpp"
#include "inversion/kept_chain.hpp"
#include "inversion/walker_evaluations.hpp"

// The summary of `chain` (kept by KeptChain) after the run `run` of `steps` steps: the
// acceptance is over every step; mean, sd, percentiles and correlations over the kept samples,
// summed walker after walker, each walker's steps in order.
PosteriorSummary summarise_posterior(const KeptChain& chain, const SamplerRun& run, int64_t steps);

// Whether the rule of a too short chain holds for `s`.
bool chain_too_short(const PosteriorSummary& s);

// The searches other than the best, `ends[best]`, the sampler's start (their indices in `ends`),
// whose misfit is within NEAR_BEST_MISFIT of the best's and which lie outside the posterior's
// 99 % interval (from its 0.5 to its 99.5 percentile) in some sampled coordinate: the modes the
// sampler did not explore.
std::vector<int32_t> other_modes(const PosteriorSpace& space, const PosteriorSummary& s,
                                 const std::vector<SearchEnd>& ends, int32_t best);
// Where a search ended, with the aggregated fraction it ran at.
SearchEnd search_end(const SearchResult& r, double aggregate_fraction);

// The most samples the predictive loads are taken over.
constexpr int32_t PREDICTIVE_SAMPLES = 1000;
// Which of `kept` samples (in step order, then walker) the predictive takes: every one up to
// `most`, else `most` spread evenly, sample floor(k x kept / most) for k from 0.
std::vector<int64_t> predictive_picks(int64_t kept, int32_t most);
// Each point's load at the highest-posterior sample and its 5, 50 and 95 % over the picked
// samples (percentiles as percentile_of_sorted), into `out`. Returns STATUS_FAILED as an
// evaluation does.
Status predictive_loads(WalkerEvaluations& evals, const KeptChain& chain,
                        std::vector<PointPredictive>& out);
