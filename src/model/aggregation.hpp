// Aggregates of fine ash: which classes give mass to them, and the loads a sieve would measure,
// where each aggregate breaks up into the classes it was made of.
#pragma once

#include <cstdint>

#include "core/records.hpp"
#include "model/aggregate_rules.hpp"

struct ModelSetup;

// The loads of `p` per class as deposited, its computed rows being those of the set-up `s`: each
// class's own row, and for a class that aggregates its share of the aggregates' row,
// aggregates x ((f x w_i) / A), nothing where A is 0. Writes s.classes values to `sieved`.
void sieved_class_loads(const ModelSetup& s, const Point& p, double* sieved);

// The fraction of the erupted mass that the set-up `s` gives to the aggregates: A over the sum of
// the classes' weights; 0 without aggregates.
double aggregated_mass_fraction(const ModelSetup& s);
