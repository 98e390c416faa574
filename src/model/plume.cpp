#include "model/plume.hpp"

#include <cmath>
#include <cstdio>

#include "inversion/progress.hpp"
#include "vulmar.hpp"

double PLUME_THRESHOLD = 0;
double TWO_BETA_SQRD = 0;
double BETA_x_SQRT_TWO_PI = 0;
std::string* plume_report_capture = nullptr;

static double prob = 0;  // 1/N of the uniform model's last normalising call that found N steps

double plume_pdf0_prob() { return prob; }
void reset_plume_pdf0_prob() { prob = 0; }

double plume_pdf0(double x_norm, double step, double, double, double sum_prob) {
  if (sum_prob != 0.0) return x_norm >= PLUME_THRESHOLD ? prob : 0.0;

  if (COL_STEPS <= 0) return 0.0;
  double sum = 0.0;
  double x = x_norm;
  int32_t n = 0;  // steps from the first one at the threshold to the top; 0 while none
  for (int32_t k = 1; k <= COL_STEPS; k++) {
    x = x + step;
    if (x >= PLUME_THRESHOLD) {
      if (n == 0) n = COL_STEPS - k + 1;
      sum = sum + 1.0 / n;
    }
  }
  if (n != 0) prob = 1.0 / n;
  return sum;
}

double plume_pdf1(double x_norm, double, double alpha, double beta, double) {
  double z = alpha - (x_norm * alpha) / beta;
  if (z <= 0.0) z = 1e-9;
  double ln_z = log(z);
  return exp(-(ln_z * ln_z) / TWO_BETA_SQRD) / (z * BETA_x_SQRT_TWO_PI);
}

static void report_nan(double x_norm, double step, double sum_prob, double p) {
  static const char* const format = "ERROR: x_norm=%g step=%g sum_prob=%g prob=%g\n";
  if (plume_report_capture != nullptr) {
    char line[256];
    int len = snprintf(line, sizeof line, format, x_norm, step, sum_prob, p);
    if (len > 0) plume_report_capture->append(line, (size_t)len < sizeof line ? len : sizeof line - 1);
    return;
  }
  progress_erase();
  fprintf(stderr, format, x_norm, step, sum_prob, p);
}

double plume_pdf2(double x_norm, double step, double alpha, double beta, double sum_prob) {
  double a = alpha - 1.0;
  double b = beta - 1.0;
  double p;
  if (sum_prob == 0.0) {
    if (COL_STEPS <= 0) return 0.0;
    p = 0.0;
    double x = x_norm;
    for (int32_t k = 1; k <= COL_STEPS; k++) {
      x = x + step;
      double xs = x <= 0.0 ? 0.001 + x : (x >= 1.0 ? x - 0.001 : x);
      p = p + pow(xs, a) * pow(1.0 - xs, b);
    }
  } else {
    p = pow(x_norm, a) * pow(1.0 - x_norm, b);
  }
  if (std::isnan(p)) {
    report_nan(x_norm, step, sum_prob, p);
    return 0.0;
  }
  return p;
}
