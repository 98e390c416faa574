// The ensemble sampler on every core without waiting for whole halves: a walker's move at a step
// needs only its own position before it and its partner's (the partner of a walker of the first
// half as it was before the step, of the second half as it is after the first half's move), so
// each move is run as soon as those two are known, and moves of the next steps go on while the
// last of a step are still running. The chain, the listener's calls and every count are those of
// run_ensemble with one evaluator in turn, bit for bit, at any thread count.
#pragma once

#include "core/posterior_records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/ensemble_sampler.hpp"
#include "parallel/walkers_side_by_side.hpp"

// Runs run_ensemble's steps on the threads of `threads` (prepared): the same listener calls in
// step order, the same messages, *run and failures; the beta model's reports go to `reports` in
// the order run_ensemble's evaluations would write them.
Status run_ensemble_side_by_side(const PosteriorSpace& space, const SamplerSettings& settings,
                                 const double* best, WalkersSideBySide& threads,
                                 ChainListener& listener, TextSink& messages, TextSink& reports,
                                 SamplerRun* run);
