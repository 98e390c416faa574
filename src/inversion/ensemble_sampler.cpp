/*
 * Samples a posterior density with an ensemble of walkers that move by stretching towards or away
 * from one another. Walkers start scattered around the best search result and are evaluated once.
 * Each step then moves the first half against the second, and the second against the first as just
 * updated. For each half, proposals inside the box are gathered, evaluated as one batch and then
 * accepted or refused. Random numbers are asked for by seed, step, walker and purpose, not taken
 * from a running generator, so a refused proposal does not shift later draws.
 */
#include "inversion/ensemble_sampler.hpp"

#include <cmath>
#include <cstdio>

#include "core/expects.hpp"
#include "inversion/posterior_stream.hpp"

namespace {

const double TWO_PI = 6.283185307179586;

// A normal deviate from two uniforms (Box and Muller), the first taken in (0, 1].
double normal_deviate(double u1, double u2) {
  return sqrt(-2.0 * log(1.0 - u1)) * cos(TWO_PI * u2);
}

// `x` folded back into [lower, upper] at the bound it passed; its lower bound when the offset is
// larger than the range.
double reflected(double x, double lower, double upper) {
  if (x < lower) x = lower + (lower - x);
  if (x > upper) x = upper - (x - upper);
  // With bounds 0 and 10, -3 becomes 3 and 12 becomes 8, while 23 folds to -3 and is held at 0.
  if (x < lower) x = lower;
  return x;
}

// The proposals of the walkers of one half, those inside the box in `proposals` (their walker
// and move in `moves`); returns how many.
int32_t propose_half(const PosteriorSpace& space, uint32_t seed, int64_t step, int32_t first,
                     int32_t half, const std::vector<WalkerState>& walkers,
                     std::vector<WalkerState>& proposals, std::vector<WalkerMove>& moves) {
  int32_t n = 0;
  for (int32_t k = 0; k < half; k++) {
    const WalkerMove m = walker_move(seed, step, first + k, half);
    if (!propose(space, m, walkers[(size_t)m.walker], walkers[(size_t)m.partner],
                 &proposals[(size_t)n]))
      continue;
    // n advances only for a proposal inside the box; one outside leaves its slot to the next, and
    // its walker stays put for this step without costing an evaluation.
    moves[(size_t)n] = m;
    n++;
  }
  return n;
}

// Each evaluated proposal accepted or not; returns the moves accepted.
int64_t accept_half(const PosteriorSpace& space, uint32_t seed, int32_t n,
                    std::vector<WalkerState>& walkers, const std::vector<WalkerState>& proposals,
                    const std::vector<WalkerMove>& moves, SamplerRun* run) {
  int64_t accepted = 0;
  for (int32_t k = 0; k < n; k++) {
    const WalkerMove& m = moves[(size_t)k];
    WalkerState& x = walkers[(size_t)m.walker];
    if (!accepts(space, seed, m, x, proposals[(size_t)k])) continue;
    // The whole state is copied, density included, so the next step compares against it without
    // evaluating the walker again.
    x = proposals[(size_t)k];
    run->accepted[(size_t)m.walker]++;
    accepted++;
  }
  return accepted;
}

}  // namespace

WalkerMove walker_move(uint32_t seed, int64_t step, int32_t walker, int32_t half) {
  // The partner comes from the half that is not moving, whose indices begin at half or at 0.
  const int32_t other = walker < half ? half : 0;
  const uint64_t bits = posterior_bits(seed, (uint64_t)step, (uint32_t)walker, DRAW_PARTNER);
  const double u = posterior_uniform(seed, (uint64_t)step, (uint32_t)walker, DRAW_STRETCH);
  // Squaring a uniform root gives a stretch between 1 / STRETCH_SCALE and STRETCH_SCALE, with
  // smaller values likelier. With a scale of 2, u = 0 gives 0.5, u = 0.5 gives 1.125 and u = 1
  // gives 2.
  const double root = (STRETCH_SCALE - 1.0) * u + 1.0;
  return {step, walker, other + (int32_t)counter_pick(bits, (uint32_t)half),
          root * root / STRETCH_SCALE};
}

bool propose(const PosteriorSpace& space, const WalkerMove& m, const WalkerState& walker,
             const WalkerState& partner, WalkerState* y) {
  // The new point lies on the line through both walkers: partner 2, walker 5 and z 0.5 give 3.5.
  // Only coordinates are set here, so y must be evaluated before accepts reads its density.
  for (int32_t d = 0; d < space.dimensions; d++)
    y->x[d] = partner.x[d] + m.z * (walker.x[d] - partner.x[d]);
  return inside_space(space, y->x);
}

bool accepts(const PosteriorSpace& space, uint32_t seed, const WalkerMove& m,
             const WalkerState& current, const WalkerState& proposal) {
  const double u = posterior_uniform(seed, (uint64_t)m.step, (uint32_t)m.walker, DRAW_ACCEPT);
  // The log(z) term makes up for the change of volume under the stretch; without it the chain
  // would settle on a different distribution. A NaN proposal density makes q NaN, the comparison
  // false and the move refused.
  const double q = (double)(space.dimensions - 1) * log(m.z) +
                   (log_posterior(proposal) - log_posterior(current));
  return log(1.0 - u) < q;
}

// Gives the lowest such index, or -1 when all are finite. A walker starting at NaN would fail
// every later acceptance test and never move.
int32_t first_not_finite(const WalkerState* walkers, int32_t count) {
  for (int32_t w = 0; w < count; w++)
    if (!std::isfinite(log_posterior(walkers[w]))) return w;
  return -1;
}

void say_not_finite_start(int32_t w, TextSink& messages) {
  char line[160];
  snprintf(line, sizeof line,
           "The posterior density is not finite where walker %d starts, beside the best search "
           "result. Exiting.\n",
           w);
  messages.write(line);
}

void walker_start(const PosteriorSpace& space, const double* best, uint32_t seed, int32_t w,
                  double* x) {
  // Coordinate d uses draws 2d and 2d + 1 of step 0, so no two coordinates share a uniform.
  for (int32_t d = 0; d < space.dimensions; d++) {
    const double u1 = posterior_uniform(seed, 0, (uint32_t)w, (uint32_t)(2 * d));
    const double u2 = posterior_uniform(seed, 0, (uint32_t)w, (uint32_t)(2 * d + 1));
    const double range = space.upper[d] - space.lower[d];
    x[d] = reflected(best[d] + START_BALL * range * normal_deviate(u1, u2), space.lower[d],
                     space.upper[d]);
  }
}

Status run_ensemble(const PosteriorSpace& space, const SamplerSettings& settings,
                    const double* best, WalkerEvaluations& evals, ChainListener& listener,
                    TextSink& messages, SamplerRun* run) {
  // An odd count would leave the last walker out of both halves, never moved.
  VULMAR_EXPECTS(settings.walkers % 2 == 0 && settings.walkers >= 2 * space.dimensions,
                 "an even count of walkers, at least twice the coordinates");
  const int32_t count = settings.walkers, half = settings.walkers / 2;
  std::vector<WalkerState> walkers((size_t)count), proposals((size_t)half);
  std::vector<WalkerMove> moves((size_t)half);
  run->accepted.assign((size_t)count, 0);
  run->evaluations = 0;
  for (int32_t w = 0; w < count; w++)
    walker_start(space, best, settings.seed, w, walkers[(size_t)w].x);
  if (evals.evaluate(count, walkers.data(), nullptr) != STATUS_OK) return STATUS_FAILED;
  run->evaluations += count;
  const int32_t bad = first_not_finite(walkers.data(), count);
  if (bad >= 0) {
    say_not_finite_start(bad, messages);
    return STATUS_FAILED;
  }
  int64_t accepted = 0;
  // Counting from 1 keeps the moves' draws apart from those of the starting points, which used
  // step 0.
  for (int64_t step = 1; step <= settings.steps; step++) {
    // The halves must run in turn: a batch can be evaluated together only because its partners
    // stay fixed meanwhile.
    for (int32_t h = 0; h < 2; h++) {
      const int32_t n =
          propose_half(space, settings.seed, step, h * half, half, walkers, proposals, moves);
      if (evals.evaluate(n, proposals.data(), nullptr) != STATUS_OK) return STATUS_FAILED;
      run->evaluations += n;
      accepted += accept_half(space, settings.seed, n, walkers, proposals, moves, run);
    }
    // The listener sees the walkers after both halves have moved, with the accepted total since
    // the start; its failure ends the run.
    if (listener.on_step(step, walkers.data(), count, accepted) != STATUS_OK) return STATUS_FAILED;
  }
  return STATUS_OK;
}
