// The misfit of the sieved grain sizes: the loads per phi bin at the sites, observed against
// computed, with the aggregates broken up into their classes as a sieve would find them.
#pragma once

#include <cstdint>

#include "core/grain_size_data.hpp"
#include "core/records.hpp"
#include "inversion/misfit.hpp"
#include "model/setup.hpp"

// The observed and computed load of every (site, bin) pair, site after site in the file's order,
// bins in order: observed = the point's observed load x percent / 100, computed = the sum of the
// per-class loads of the bin's classes, each with its share of the aggregates. `pts` holds the
// loads computed with the set-up `s`; observed and computed take g.sites x g.bins values.
void grain_size_pairs(const ModelSetup& s, const Point* pts, const GrainSizeData& g,
                      double* observed, double* computed);

// The sum of the kind's terms over the g.sites x g.bins pairs, from 0.0 in pair order.
double grain_size_term_sum(const MisfitKind& kind, double load_floor, const ModelSetup& s,
                           const Point* pts, const GrainSizeData& g);

// sqrt(sum / N) of the kind's terms over the N pairs, summed from 0.0 in pair order.
double grain_size_misfit(const MisfitKind& kind, double load_floor, const ModelSetup& s,
                         const Point* pts, const GrainSizeData& g);
