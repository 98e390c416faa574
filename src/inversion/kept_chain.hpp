// The walkers' positions after the burn-in, held for the statistics, and the highest-posterior
// sample among them; and a listener that passes every step on to several others in turn.
#pragma once

#include <cstdint>
#include <vector>

#include "core/posterior_records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/ensemble_sampler.hpp"

struct KeptChain final : ChainListener {
  // Makes room for the positions of `walkers` walkers in `dimensions` coordinates at the steps
  // after `burn` up to `steps`. Returns STATUS_FAILED, after a line to `messages`, when that
  // room cannot be had.
  Status make_room(int32_t walkers, int32_t dimensions, int64_t steps, int64_t burn,
                   TextSink& messages);
  Status on_step(int64_t step, const WalkerState* walkers, int32_t count,
                 int64_t accepted) override;

  KeptSamples kept;
  int64_t burn = 0;
  // The kept sample with the highest log posterior, the earliest of equals (step, then walker).
  int64_t best_step = 0;
  int32_t best_walker = -1;
  WalkerState best;
};

// Passes every step to each listener in order; the first failure ends it.
struct ChainListeners final : ChainListener {
  Status on_step(int64_t step, const WalkerState* walkers, int32_t count,
                 int64_t accepted) override {
    for (ChainListener* l : listeners)
      if (l->on_step(step, walkers, count, accepted) != STATUS_OK) return STATUS_FAILED;
    return STATUS_OK;
  }
  std::vector<ChainListener*> listeners;
};
