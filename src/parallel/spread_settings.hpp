// How a run's searches are spread over threads, and what every evaluation of them shares
// besides the points and the wind.
#pragma once

#include <cstdint>

#include "core/grain_size_data.hpp"
#include "core/wind_layout.hpp"

// How the searches are spread.
struct SpreadSettings {
  int threads = 0;  // threads of the run; 0: as OpenMP decides (OMP_NUM_THREADS)
  // Cells times points below which no search takes helpers for its points (as
  // DepositScratch::parallel_min_work).
  int64_t parallel_min_work = 32768;
  // The wind file's lines when every evaluation lays its levels out from its own plume height
  // (WIND_FOLLOWS_PLUME 1); null: every evaluation takes the start-up levels.
  const WindLines* follow_lines = nullptr;
  // The sieve data fitted with the loads by every evaluation; null: none given.
  const GrainSizeData* grain_sizes = nullptr;
};
