// Plume mass-distribution models: relative mass density at a normalised column height.
#pragma once

#include "core/plume_model.hpp"

double plume_pdf0(PlumeConstants& c, double x_norm, double step, double alpha, double beta,
                  double sum_prob);
double plume_pdf1(PlumeConstants& c, double x_norm, double step, double alpha, double beta,
                  double sum_prob);
double plume_pdf2(PlumeConstants& c, double x_norm, double step, double alpha, double beta,
                  double sum_prob);

// The models a configuration can select: 0 uniform with threshold, 1 log-normal, 2 beta.
extern const PlumeModelTable PLUME_MODELS;
