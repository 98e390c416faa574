// The posterior's tables, each a product of its directory written under a temporary name and
// renamed with the others at the end (ProductFiles): the chain of every step, streamed as it
// runs; the kept samples, as the hazard's samples file takes them; the predictive at the points.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/posterior_records.hpp"
#include "core/records.hpp"
#include "core/status.hpp"
#include "output/hazard_files.hpp"

// chain.csv: step, walker, each sampled parameter in its natural unit (the mass in kg), the log
// prior, the log likelihood and the misfit, one line per walker and step, "%.17g".
struct ChainCsv {
  // Opens the file and writes its header. Returns STATUS_FAILED, with a line naming the file,
  // when it cannot be opened.
  Status open(ProductFiles& files, const PosteriorSpace& space);
  // The lines of step `step`'s `count` walkers.
  void write_step(int64_t step, const WalkerState* walkers, int32_t count);
  // Closes the file. Returns STATUS_FAILED, with a line naming the file, when something written
  // did not reach it.
  Status close();

  ProductFiles* files = nullptr;
  PosteriorSpace space;
  FILE* out = nullptr;
};

// Writes posterior_samples.csv: step, walker, then eruption_mass_kg, alpha, median_phi and
// plume_height_m (a parameter not sampled at its fixed value), and aggregate_fraction when it is
// sampled, for every kept sample, step after step, walker after walker.
Status write_posterior_samples_csv(ProductFiles& files, const PosteriorSpace& space,
                                   const KeptSamples& kept);

// Writes predictive.csv: per point (numbered from 1 in file order) its coordinates (longitude
// and latitude as read too, when they were), the observed load, and the model's load (no error
// term added) at the highest-posterior sample and its 5, 50 and 95 % over the samples taken.
Status write_predictive_csv(ProductFiles& files, const PointSet& pts,
                            const std::vector<PointPredictive>& predictive);
