// The draw of one parameter of a hazard run from its distribution, and the mass of an eruption
// from its plume height and its duration.
#pragma once

#include <cstdint>
#include <vector>

#include "core/draw_settings.hpp"

// The ids of a run's draws (hazard/run_stream.hpp) below this are the parameters' own and the
// wind's; a normal's tries of the parameter whose own draw is d take the draws
// d + DRAW_ID_STRIDE x (2a + 1) and d + DRAW_ID_STRIDE x (2a + 2) for try a = 0, 1, ...
constexpr uint32_t DRAW_ID_STRIDE = 16;
// The tries of a normal before it takes its mean (within the box) instead. A normal is refused
// unless its box holds at least LEAST_NORMAL_INSIDE of it, so that a run passes these tries with
// a probability below 10^-700.
constexpr int64_t NORMAL_TRIES = 1 << 24;

// Draws a value between `low` and `high` (the box's bounds, low <= high) as `kind` says, from
// draw `draw` of run `run` under `seed`: uniform; log-uniform (uniform in log10); normal of
// `mean` and `sd` (of log10 of the value when `on_log10`), drawn again until the value falls
// inside the box; or one of `list` with equal weight. Equal bounds give the bound itself,
// whatever the kind.
double draw_value(Distribution kind, const ParameterDistribution& d, bool on_log10, double low,
                  double high, const std::vector<double>& list, uint32_t seed, uint64_t run,
                  uint32_t draw);

// The standard normal of two uniforms in [0, 1) (Box and Muller, 1958): sqrt(-2 ln(1 - u1))
// cos(2 pi u2).
double standard_normal(double u1, double u2);

// Mastin et al. (2009): H = 2.00 V^0.241, the plume height H in km above the vent and V the
// flow of magma as dense rock in m3/s; so V = ((H - vent) / 2000 m)^(1 / 0.241).
constexpr double MASTIN_HEIGHT_M = 2000.0;  // the height above the vent at V = 1 m3/s
constexpr double MASTIN_EXPONENT = 0.241;
// The mass in kg of an eruption of plume height `height` (m above sea level) over a vent at
// `vent` (m), lasting `duration` s: dre_density x ((height - vent) / 2000)^(1 / 0.241) x
// duration.
double mass_from_height(double dre_density, double height, double vent, double duration);
