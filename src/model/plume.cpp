#include "model/plume.hpp"

#include <cmath>
#include <cstdio>

static const PlumeModel MODEL_ROWS[] = {
    {0, "Uniform Distribution with threshold", false, plume_pdf0, {"PLUME_RATIO", nullptr},
     nullptr, "the uniform plume model"},
    {1, "log-normal Distribution using beta", false, plume_pdf1, {"COLUMN_BETA", nullptr},
     "COLUMN_BETA", "the log-normal plume model"},
    {2, "Beta Distribution with ALPHA and BETA parameteres", true, plume_pdf2, {"ALPHA", "BETA"},
     nullptr, "the beta plume model"},
};
const PlumeModelTable PLUME_MODELS = {MODEL_ROWS, 3};

// Uniform above PLUME_RATIO: the normalising call counts the N steps at or above the threshold
// (their 1/N added N times), and each of them releases 1/N.
double plume_pdf0(PlumeConstants& c, double x_norm, double step, double, double,
                  double sum_prob) {
  // Relies on uniform_prob, which the summing call stores.
  if (sum_prob != 0.0) return x_norm >= c.threshold ? c.uniform_prob : 0.0;

  if (c.col_steps <= 0) return 0.0;
  double sum = 0.0;
  double x = x_norm;
  int32_t n = 0;  // steps from the first one at the threshold to the top; 0 while none
  for (int32_t k = 1; k <= c.col_steps; k++) {
    x = x + step;
    if (x >= c.threshold) {
      // Set once: if the 8th of 10 steps is the first to reach the threshold, n is 3 and each adds
      // 1/3.
      if (n == 0) n = c.col_steps - k + 1;
      sum = sum + 1.0 / n;
    }
  }
  if (n != 0) c.uniform_prob = 1.0 / n;
  return sum;
}

// Log-normal in z = alpha - x alpha / beta: exp(-(ln z)^2 / (2 b^2)) / (z b sqrt(2 pi)), with
// b = COLUMN_BETA, z taken as 1e-9 where it is not above 0.
double plume_pdf1(PlumeConstants& c, double x_norm, double, double alpha, double beta, double) {
  double z = alpha - (x_norm * alpha) / beta;
  // The logarithm below needs a positive argument.
  if (z <= 0.0) z = 1e-9;
  double ln_z = log(z);
  return exp(-(ln_z * ln_z) / c.two_beta_sqrd) / (z * c.beta_x_sqrt_two_pi);
}

static void report_nan(TextSink* reports, double x_norm, double step, double sum_prob, double p) {
  char line[256];
  snprintf(line, sizeof line, "ERROR: x_norm=%g step=%g sum_prob=%g prob=%g\n", x_norm, step,
           sum_prob, p);
  reports->write(line);
}

// The beta distribution's shape x^(alpha - 1) (1 - x)^(beta - 1); the normalising call sums it
// over the steps' heights, each moved 0.001 inside (0, 1) at the ends.
double plume_pdf2(PlumeConstants& c, double x_norm, double step, double alpha, double beta,
                  double sum_prob) {
  double a = alpha - 1.0;
  double b = beta - 1.0;
  double p;
  if (sum_prob == 0.0) {
    if (c.col_steps <= 0) return 0.0;
    p = 0.0;
    double x = x_norm;
    for (int32_t k = 1; k <= c.col_steps; k++) {
      x = x + step;
      // An end such as 1 moves to 0.999, since 0 raised to a negative power is infinite; the
      // set-up shifts x likewise before asking for a single density.
      double xs = x <= 0.0 ? 0.001 + x : (x >= 1.0 ? x - 0.001 : x);
      p = p + pow(xs, a) * pow(1.0 - xs, b);
    }
  } else {
    p = pow(x_norm, a) * pow(1.0 - x_norm, b);
  }
  // A report from a row on lent threads makes the set-up fill every row again on the caller.
  if (std::isnan(p)) {
    report_nan(c.reports, x_norm, step, sum_prob, p);
    return 0.0;
  }
  return p;
}
