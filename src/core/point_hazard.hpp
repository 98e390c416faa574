// What a hazard says at one site: per threshold the probability of reaching it with its 95 %
// interval, per probability the load reached that often. One line of hazard_curves.csv.
#pragma once

#include <vector>

struct PointHazard {
  std::vector<double> p, low, high;  // per threshold
  std::vector<double> loads;         // per probability
};
