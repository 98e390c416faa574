// The shape of a plume model: what a model reads from the set-up, and its row in the table of
// models (defined by the model layer, handed to the configuration reader by the driver).
#pragma once

#include <cstdint>

#include "core/text_sink.hpp"

// What the plume models read, assigned by every set-up; the uniform model's per-step value is
// kept from one set-up to the next.
struct PlumeConstants {
  double threshold;           // the uniform model's threshold, a fraction of the column
  double two_beta_sqrd;       // 2 x COLUMN_BETA^2
  double beta_x_sqrt_two_pi;  // COLUMN_BETA x sqrt(2 pi)
  double uniform_prob;        // 1/N of the uniform model's last normalising call with N steps
  int32_t col_steps;
  TextSink* reports;          // the beta model's NaN reports
};

// Relative mass density at normalised height x_norm of the column. A sum_prob of exactly 0
// marks the normalising call; any other value is a per-cell call.
typedef double (*PlumeDensity)(PlumeConstants& c, double x_norm, double step, double alpha,
                               double beta, double sum_prob);

// One plume model: its PLUME_MODEL number, the name its selection echoes, where that echo goes,
// its density, the keywords of its own parameters (echoed as they are read only while the last
// PLUME_MODEL number read is the model's), a keyword it needs above 0, and how a refusal calls it.
struct PlumeModel {
  int32_t id;
  const char* name;
  bool echo_to_log;  // else to standard error
  PlumeDensity density;
  const char* parameters[2];     // null where it has fewer
  const char* needs_above_zero;  // or null
  const char* called;
};

// The table of plume models and its length.
struct PlumeModelTable {
  const PlumeModel* rows;
  int count;
};

// The row of `id`, or null.
inline const PlumeModel* find_plume_model(PlumeModelTable table, int64_t id) {
  for (int k = 0; k < table.count; k++)
    if (table.rows[k].id == id) return &table.rows[k];
  return nullptr;
}
