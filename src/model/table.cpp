/*
 * Fills the global table T for one eruption, a row per grain-size class and a cell per column
 * step. set_eruption_values assigns the model constants, sums the class weights in a first pass to
 * get the mass divisor, allocates the rows, then walks each row upward from the vent in a second
 * pass, accumulating fall time and drift. T and the constants are shared globals that hold until
 * the next call replaces them. A failed allocation ends the process.
 */
#include "model/table.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/alloc.hpp"
#include "model/grain.hpp"
#include "model/plume.hpp"

TableCell** T = nullptr;
double SCALED_EDDY_CONST = 0;
FILE* model_log = nullptr;

void set_global_values(FILE* log) { model_log = log; }

#ifdef VULMAR_PLAIN_ALLOC
static int32_t table_rows = 0;  // rows of the table that T holds, to hand it back
// Frees by table_rows, the count the held table was built with, since PART_STEPS may differ by the
// next set-up.
static void release_table() {
  if (T == nullptr) return;
  for (int32_t i = 0; i < table_rows; i++) vulmar_release(T[i]);
  vulmar_release(T);
  T = nullptr;
}
#endif

// Ends the run on a failed table allocation; reports held back for replay go out first, as
// they would have been written before the allocation.
[[noreturn]] static void table_alloc_failed(int32_t row) {
  // Saved first, because the output calls below could overwrite errno.
  int err = errno;
  if (plume_report_capture != nullptr) {
    fputs(plume_report_capture->c_str(), stderr);
    plume_report_capture->clear();
  }
  FILE* log = model_log != nullptr ? model_log : stderr;
  if (row < 0)
    fprintf(log, "Cannot malloc memory for Integration Table:[%s]\n", strerror(err));
  else
    fprintf(log, "Cannot malloc memory for Integration Table[%d]:[%s]\n", row, strerror(err));
  exit(1);
}

static void assign_model_constants(const Eruption& er) {
  BETA_x_SQRT_TWO_PI = 2.5066282747946493 * er.column_beta;
  TWO_BETA_SQRD = (2.0 * er.column_beta) * er.column_beta;
  PDF_GRAINSIZE_DEMON1 = 1.0 / (2.506628 * er.std_grainsize);
  SCALED_EDDY_CONST = (8.0 * er.eddy_const) / 5.0;
  TWO_x_PART_SIGMA_SIZE = (2.0 * er.std_grainsize) * er.std_grainsize;
  AIR_VISCOSITY_x_18 = 0.00032985;
  LITHIC_DENSITY_minus_PUMICE_DENSITY = er.lithic_density - er.pumice_density;
  PLUME_THRESHOLD = er.plume_ratio;
  PUMICE_DIAMETER_THRESHOLD_minus_LITHIC_DIAMETER_THRESHOLD = -8.0;
  ONE_THIRD = 0.3333333333333333;
  AIR_VISCOSITY_x_225 = 0.004123125;
  GRAV_SQRD_x_4 = 384.94440000000003;
}

void set_eruption_values(Eruption& er, WindLevel* wind) {
  assign_model_constants(er);

  // From -5 to 5 phi in 10 classes the width is 1 and the classes sit at -5, -4 and so on up to 4,
  // so min_grainsize itself is not visited.
  double class_width = (er.min_grainsize - er.max_grainsize) / (double)PART_STEPS;
  double column_height = er.plume_height - er.vent_elevation;
  double section_height = column_height / (double)COL_STEPS;
  double step = section_height / column_height;

  double normaliser = er.pdf(0.0, step, er.alpha, er.beta, 0.0);

  double grain_sum = 0.0;
  double phi = er.max_grainsize;
  for (int32_t i = 0; i < PART_STEPS; i++) {
    grain_sum = grain_sum + pdf_grainsize(er.median_grainsize, phi, class_width);
    phi = phi + class_width;
  }
  double mass_divisor = grain_sum * normaliser;

#ifdef VULMAR_PLAIN_ALLOC
  release_table();
#endif
  T = (TableCell**)vulmar_alloc(block_bytes(PART_STEPS, sizeof(TableCell*)));
  if (T == nullptr) table_alloc_failed(-1);
#ifdef VULMAR_PLAIN_ALLOC
  table_rows = 0;
#endif
  for (int32_t i = 0; i < PART_STEPS; i++) {
    T[i] = (TableCell*)vulmar_alloc(block_bytes(COL_STEPS, sizeof(TableCell)));
    if (T[i] == nullptr) table_alloc_failed(i);
#ifdef VULMAR_PLAIN_ALLOC
    table_rows = i + 1;
#endif
  }

  // A row has cells only for COL_STEPS of 1 or more; the class values live in its first cell.
  phi = er.max_grainsize;
  // phi is stepped by the same repeated additions as in the summing loop, so each class meets the
  // identical value and its weight matches its term of grain_sum.
  for (int32_t i = 0; i < PART_STEPS; i++, phi = phi + class_width) {
    if (COL_STEPS <= 0) continue;
    TableCell* row = T[i];
    row[0].density = particle_density(phi, er.lithic_density, er.pumice_density);
    row[0].diameter = phi2m(phi);
    double weight = pdf_grainsize(er.median_grainsize, phi, class_width);

    double z = er.vent_elevation;
    double x = 0.0;
    // Running sums, since a particle released at step j also falls through the sections beneath:
    // fall times of 10 s and 12 s in winds of 5 and 10 m/s, both at direction 0, give drift_north
    // 50, then 170.
    double fall_time_sum = 0.0;
    double north_sum = 0.0;
    double east_sum = 0.0;
    for (int32_t j = 0; j < COL_STEPS; j++) {
      TableCell& cell = row[j];
      x = x + step;
      z = z + section_height;

      double t = part_fall_time(z, section_height, row[0].diameter, row[0].density);
      cell.fall_time = t;

      double h = z - er.vent_elevation;
      cell.eddy_time_offset = pow((0.2 * h) * h, 0.4);
      cell.linear_time_offset = ((h * h) * 0.0032) / er.diffusion_coefficient;

      // z is already at the top of the section, so level 0 is not read and wind must hold
      // COL_STEPS + 1 levels.
      double speed = wind[j + 1].wind_speed;
      double sin_dir, cos_dir;
      sincos(wind[j + 1].wind_direction, &sin_dir, &cos_dir);
      fall_time_sum = fall_time_sum + t;
      north_sum = north_sum + (t * speed) * cos_dir;
      east_sum = east_sum + (t * speed) * sin_dir;
      cell.total_fall_time = fall_time_sum;
      cell.drift_north = north_sum;
      cell.drift_east = east_sum;

      // The last step brings x to about 1, and a value at or past 1 is pulled back by 0.001: with
      // 4 steps the cells use 0.25, 0.5, 0.75 and 0.999.
      double x_pdf = x <= 0.0 ? x + 0.001 : (x >= 1.0 ? x - 0.001 : x);
      double p = er.pdf(x_pdf, step, er.alpha, er.beta, normaliser);
      // Dividing by grain_sum x normaliser turns the class weight and p into shares of the erupted
      // mass.
      cell.mass = ((p * er.eruption_mass) * weight) / mass_divisor;
      cell.release_height = z;
    }
  }
}
