// Whether an eruption forms aggregates of fine ash, and which of its classes give mass to them:
// the rules the set-up builds its table by and the sieved loads are taken apart by.
#pragma once

#include "core/records.hpp"

// Whether `er` forms aggregates: a fraction above 0 (its table then has one more row).
inline bool forms_aggregates(const Eruption& er) { return er.aggregation.fraction > 0.0; }

// Whether the class of size `phi` gives part of its mass to the aggregates.
inline bool class_aggregates(const Aggregation& a, double phi) { return phi >= a.from_phi; }
