// Plume mass-distribution models: relative mass density at a normalised column height.
#pragma once

#include <string>

extern double PLUME_THRESHOLD;
extern double TWO_BETA_SQRD;
extern double BETA_x_SQRT_TWO_PI;

double plume_pdf0(double x_norm, double step, double alpha, double beta, double sum_prob);
double plume_pdf1(double x_norm, double step, double alpha, double beta, double sum_prob);
double plume_pdf2(double x_norm, double step, double alpha, double beta, double sum_prob);

// Per-step value of the uniform model from its last normalising call that reached the threshold.
double plume_pdf0_prob();
void reset_plume_pdf0_prob();  // back to the start-of-run value, for tests

// While not null, the beta model's NaN reports are appended here instead of written to
// standard error, so that one set-up's reports can be replayed.
extern std::string* plume_report_capture;
