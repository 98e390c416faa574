// The affine-invariant ensemble sampler of the posterior (Goodman and Weare 2010): every walker
// moves by the stretch move towards or away from a walker of the other half of the ensemble,
// the two halves in turn (Foreman-Mackey et al. 2013), so that each half's proposals depend only
// on the other half and are evaluated side by side.
#pragma once

#include <cstdint>
#include <vector>

#include "core/posterior_records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/walker_evaluations.hpp"

// The stretch move's scale a: z is drawn with density 1 / sqrt(z) between 1/a and a.
constexpr double STRETCH_SCALE = 2.0;
// The walkers' start: around the given point, a normal offset of this fraction of each range.
constexpr double START_BALL = 1e-4;

// A walker's log posterior, up to a constant: its log prior plus its log likelihood.
inline double log_posterior(const WalkerState& s) { return s.log_prior + s.log_likelihood; }

struct SamplerSettings {
  int32_t walkers = 32;  // even, at least twice the coordinates
  int64_t steps = 2000;  // moves of every walker after the start
  uint32_t seed = 0;     // of the walkers' streams
};

// What the sampler tells as it goes.
struct ChainListener {
  // After step `step` (from 1): the `count` walkers' states, and the moves accepted so far over
  // every walker. A status other than STATUS_OK ends the run.
  virtual Status on_step(int64_t step, const WalkerState* walkers, int32_t count,
                         int64_t accepted) = 0;

 protected:
  ~ChainListener() = default;
};

// What the run did, for the statistics.
struct SamplerRun {
  std::vector<int64_t> accepted;  // per walker, the moves it accepted
  int64_t evaluations = 0;        // of the density, the start's included
};

// One walker's stretch move at a step (from 1): its partner, drawn from the other half of the
// ensemble, and its z.
struct WalkerMove {
  int64_t step;
  int32_t walker;
  int32_t partner;
  double z;
};
// Walker `walker`'s move at `step`, in an ensemble of two halves of `half` walkers.
WalkerMove walker_move(uint32_t seed, int64_t step, int32_t walker, int32_t half);
// The proposal partner + z (walker - partner) into y->x; whether it lies inside the box.
bool propose(const PosteriorSpace& space, const WalkerMove& m, const WalkerState& walker,
             const WalkerState& partner, WalkerState* y);
// Whether the walker moves from `current` to the evaluated `proposal`: with probability
// min(1, z^(D-1) p(proposal) / p(current)); a density that is not a number never moves it.
bool accepts(const PosteriorSpace& space, uint32_t seed, const WalkerMove& m,
             const WalkerState& current, const WalkerState& proposal);
// The first of `count` walkers whose density is not finite, or -1.
int32_t first_not_finite(const WalkerState* walkers, int32_t count);
// The line that refuses a start where walker `w`'s density is not finite.
void say_not_finite_start(int32_t w, TextSink& messages);

// The start of walker `w` around `best` (space.dimensions coordinates): each coordinate offset
// by START_BALL x its range x a normal deviate of step 0's stream, reflected into the box.
void walker_start(const PosteriorSpace& space, const double* best, uint32_t seed, int32_t w,
                  double* x);

// Runs settings.steps steps of the ensemble from around `best`, evaluating with `evals` and
// telling `listener` after every step. A proposal outside the box is rejected without an
// evaluation. Returns STATUS_FAILED when an evaluation or the listener fails, and, after a line
// to `messages`, when a walker starts where the density is not finite.
Status run_ensemble(const PosteriorSpace& space, const SamplerSettings& settings,
                    const double* best, WalkerEvaluations& evals, ChainListener& listener,
                    TextSink& messages, SamplerRun* run);
