#include "inversion/searches.hpp"

#include <cmath>

#include "inversion/anneal.hpp"
#include "inversion/random_source.hpp"

Status run_searches(Evaluator& ev, Eruption& er, PointSet pts, const SearchSettings& settings,
                    SearchListener& listener, TextSink& messages, SearchResult* best) {
  *best = {};
  for (int k = 0; k < settings.searches; k++) {
    // Its numbers are rebuilt by the search's first evaluation; what it reports is written.
    if (build_setup(ev.setup, er, ev.wind, ev.reports) != STATUS_OK) return STATUS_FAILED;
    RandomSource random(listener.seed_of(k));
    SearchResult r;
    if (simulated_annealing(ev, er, pts.points, pts.count, settings, random, k == 0, &r) !=
        STATUS_OK)
      return STATUS_FAILED;
    if (k == 0 && std::isnan(r.misfit)) {
      messages.write(NO_FINITE_DEPOSIT);
      return STATUS_FAILED;
    }
    if (k == 0 || r.misfit < best->misfit) *best = r;  // the earliest of equal misfits stands
    if (listener.on_result(k, r, *best) != STATUS_OK) return STATUS_FAILED;
  }
  return STATUS_OK;
}
