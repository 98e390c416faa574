// Shared records, run-wide counts and the operations the driver calls in the model.
#pragma once

#include <cstdint>
#include <cstdio>

// Plume model: relative mass density at normalised height x_norm of the column.
// sum_prob of exactly 0 marks the normalising call; any other value is a per-cell call.
typedef double (*plume_pdf_fn)(double x_norm, double step, double alpha, double beta,
                               double sum_prob);

// Eruption and model parameters; one instance, `e`, owned by the driver.
struct Eruption {
  int32_t plume_model;           // 0 uniform, 1 log-normal, 2 beta; only steers the echoes
  double vent_northing;          // m
  double vent_easting;           // m
  double eruption_mass;          // kg, searched
  double max_grainsize;          // phi of the first (coarsest) class
  double min_grainsize;          // phi at the fine end of the range
  double median_grainsize;       // phi, searched
  double std_grainsize;          // phi
  double vent_elevation;         // m above sea level; wind level 0
  double plume_height;           // m above sea level, searched
  double plume_ratio;            // threshold of the uniform model, fraction of the column
  double pumice_density;         // kg/m3 at phi -1 and coarser
  double lithic_density;         // kg/m3 at phi 7 and finer
  double column_beta;            // spread of the log-normal model
  double alpha;                  // first plume model parameter, searched
  double beta;                   // second plume model parameter
  double diffusion_coefficient;  // m2/s, linear diffusion law; at least 1 once read
  double fall_time_threshold;    // s; from here on the eddy law applies
  double eddy_const;             // as configured; the set-up scales it
  plume_pdf_fn pdf;              // the selected plume model, or none
};

// One observation point with its observed and computed deposit (kg/m2).
struct Point {
  double easting;
  double northing;
  double elevation;
  double observed_mass;
  double calculated_mass;
  double class_mass[100];  // per grain-size class; PART_STEPS entries used
};

// Wind at one level of the column; direction in degrees while read, radians after.
struct WindLevel {
  double wind_height;
  double wind_speed;
  double wind_direction;
};

// One grain-size class released at one column step.
struct TableCell {
  double release_height;
  double diameter;  // first cell of a row only
  double density;   // first cell of a row only
  double fall_time;
  double eddy_time_offset;
  double linear_time_offset;
  double total_fall_time;
  double drift_north;
  double drift_east;
  double mass;
};

// Bounds of the searched parameters, in the box's own order.
struct SearchBox {
  double min_alpha;
  double max_alpha;
  double min_eruption_mass;
  double max_eruption_mass;
  double min_plume_height;
  double max_plume_height;
  double min_median_grainsize;
  double max_median_grainsize;
};

// Best set of one search, in the result's own order.
struct AnnealResult {
  double eruption_mass;
  double alpha;
  double median_grainsize;
  double plume_height;
  double rmse;
};

// Run-wide counts: grain-size classes and column steps.
extern int32_t PART_STEPS;
extern int32_t COL_STEPS;

// Capacity of Point::class_mass.
constexpr int MAX_PART_STEPS = 100;

// ---- model (vulmar_calc) ----
void set_global_values(FILE* log);
void set_eruption_values(Eruption& er, WindLevel* wind);
void tephra_calc(Eruption& er, Point& p, WindLevel* wind);

// ---- inversion (vulmar_calc) ----
double calculate_rmse(const Point* pts, int32_t num_pts);
AnnealResult simulated_annealing(Eruption& er, Point* pts, WindLevel* wind, int32_t num_pts,
                                 double initial_temp, double min_temp, double cooling,
                                 SearchBox box, int32_t max_iterations, unsigned int seed,
                                 bool stop_on_nan_start);
