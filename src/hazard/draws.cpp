/*
 * Turns a run's counter-based uniforms into parameter values: draw_value dispatches on the
 * distribution, and the normal redraws until it lands in the box. No generator state is kept,
 * since seed, run and draw id name each uniform, so a value does not depend on what was drawn
 * before it.
 */
#include "hazard/draws.hpp"

#include <algorithm>
#include <cmath>

#include "hazard/run_stream.hpp"

namespace {

constexpr double TWO_PI = 6.283185307179586;

double uniform_between(double low, double high, double u) {
  if (low == high) return low;
  return low + u * (high - low);
}

// A normal truncated to [low, high] by drawing again.
double truncated_normal(const ParameterDistribution& d, bool on_log10, double low, double high,
                        uint32_t seed, uint64_t run, uint32_t draw) {
  for (int64_t a = 0; a < NORMAL_TRIES; a++) {
    // For draw 1, try 0 reads ids 17 and 33 and try 1 reads 49 and 65, so tries never touch the
    // ids below the stride. The largest offset is 2^29, well inside 32 bits.
    const uint32_t first = draw + DRAW_ID_STRIDE * (uint32_t)(2 * a + 1);
    const double z = standard_normal(run_stream_uniform(seed, run, first),
                                     run_stream_uniform(seed, run, first + DRAW_ID_STRIDE));
    const double x = d.mean + d.sd * z;
    const double v = on_log10 ? pow(10.0, x) : x;
    if (v >= low && v <= high) return v;
  }
  return std::clamp(on_log10 ? pow(10.0, d.mean) : d.mean, low, high);
}

}  // namespace

double standard_normal(double u1, double u2) {
  // 1 - u1 lies in (0, 1], which keeps the logarithm finite even at u1 = 0.
  return sqrt(-2.0 * log(1.0 - u1)) * cos(TWO_PI * u2);
}

double draw_value(Distribution kind, const ParameterDistribution& d, bool on_log10, double low,
                  double high, const std::vector<double>& list, uint32_t seed, uint64_t run,
                  uint32_t draw) {
  if (low == high) return low;
  switch (kind) {
    case Distribution::UNIFORM:
      return uniform_between(low, high, run_stream_uniform(seed, run, draw));
    case Distribution::LOG_UNIFORM:
      return pow(10.0, uniform_between(log10(low), log10(high), run_stream_uniform(seed, run, draw)));
    case Distribution::NORMAL:
      return truncated_normal(d, on_log10, low, high, seed, run, draw);
    case Distribution::LIST:  // as a wind step is picked (a list holds far fewer than 2^32)
      return list[counter_pick(run_stream_bits(seed, run, draw), (uint32_t)list.size())];
  }
  return low;
}

double mass_from_height(double dre_density, double height, double vent, double duration) {
  // A plume 10000 m above the vent gives 5^(1 / 0.241), about 795 m3/s.
  return dre_density * pow((height - vent) / MASTIN_HEIGHT_M, 1.0 / MASTIN_EXPONENT) * duration;
}
