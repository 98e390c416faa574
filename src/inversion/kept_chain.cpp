/*
 * Stores the ensemble's positions after the burn-in in flat arrays sized once, and tracks the best
 * sample as steps arrive. make_room must succeed before the first on_step, which writes by index
 * without growing anything.
 */
#include "inversion/kept_chain.hpp"

#include <cstdio>

#include "core/alloc.hpp"

Status KeptChain::make_room(int32_t walkers, int32_t dimensions, int64_t steps, int64_t burn_steps,
                            TextSink& messages) {
  burn = burn_steps;
  kept = KeptSamples{};
  kept.walkers = walkers;
  kept.dimensions = dimensions;
  kept.steps = steps - burn_steps;
  kept.first_step = burn_steps + 1;
  // Negative while no sample is kept, so on_step takes the first one as best.
  best_walker = -1;
  const size_t samples = (size_t)walkers * (size_t)kept.steps;
  const Status had = within_memory([&] {
    kept.at.resize(samples * (size_t)dimensions);
    kept.log_posterior.resize(samples);
  });
  if (had != STATUS_OK) {
    kept = KeptSamples{};
    char line[160];
    snprintf(line, sizeof line, "Cannot hold the %.0f bytes of the kept samples. Exiting.\n",
             kept_bytes(walkers, steps - burn_steps, dimensions));
    messages.write(line);
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status KeptChain::on_step(int64_t step, const WalkerState* walkers, int32_t count, int64_t) {
  if (step <= burn) return STATUS_OK;
  const size_t i = (size_t)(step - kept.first_step);
  const size_t steps = (size_t)kept.steps;
  for (int32_t w = 0; w < count; w++) {
    const WalkerState& s = walkers[w];
    // Each walker's series is contiguous: with 4 walkers and 100 kept steps, coordinate 1 of
    // walker 2 at i = 5 lands at (1 x 4 + 2) x 100 + 5 = 605.
    for (int32_t j = 0; j < kept.dimensions; j++)
      kept.at[((size_t)j * (size_t)count + (size_t)w) * steps + i] = s.x[j];
    const double lp = log_posterior(s);
    // Ordered by step, then walker, unlike the positions.
    kept.log_posterior[i * (size_t)count + (size_t)w] = lp;
    if (best_walker < 0 || lp > log_posterior(best)) {
      best_step = step;
      best_walker = w;
      best = s;
    }
  }
  return STATUS_OK;
}
