#include "input/reanalysis_grid.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The two entries of an ascending-sorted coordinate around x (i0 == i1 when x is on one) and
// the weight of the second; false when x is outside.
bool bracket(const std::vector<double>& sorted, double x, size_t* i0, size_t* i1, double* f) {
  if (!(x >= sorted.front() && x <= sorted.back())) return false;
  size_t hi = (size_t)(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
  if (sorted[hi] == x) {
    *i0 = *i1 = hi;
    *f = 0.0;
    return true;
  }
  *i0 = hi - 1;
  *i1 = hi;
  *f = (x - sorted[hi - 1]) / (sorted[hi] - sorted[hi - 1]);
  return true;
}

// Longitudes in [0, 360).
double modulo_360(double lon) {
  double m = fmod(lon, 360.0);
  if (m < 0.0) m += 360.0;
  if (m >= 360.0) m -= 360.0;
  return m;
}

}  // namespace

std::vector<size_t> ascending(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  return order;
}

bool bracket_latitude(const std::vector<double>& lats, double lat, size_t* j0, size_t* j1, double* f,
                      double* south, double* north) {
  std::vector<size_t> order = ascending(lats);
  std::vector<double> sorted(lats.size());
  for (size_t k = 0; k < lats.size(); k++) sorted[k] = lats[order[k]];
  *south = sorted.front();
  *north = sorted.back();
  if (!bracket(sorted, lat, j0, j1, f)) return false;
  *j0 = order[*j0];
  *j1 = order[*j1];
  return true;
}

bool bracket_longitude(const std::vector<double>& lons, double vent, size_t* i0, size_t* i1, double* f,
                       double* west, double* east) {
  const size_t n = lons.size();
  std::vector<double> m(n);
  for (size_t k = 0; k < n; k++) m[k] = modulo_360(lons[k]);
  std::vector<size_t> order = ascending(m);
  // The widest gap between neighbours, the one across 360 included: the grid starts after it.
  size_t start = 0;
  double widest = -1.0, others = 0.0;
  for (size_t k = 0; k < n; k++) {
    double next = k + 1 < n ? m[order[k + 1]] : m[order[0]] + 360.0;
    double gap = next - m[order[k]];
    if (gap > widest) {
      if (widest > others) others = widest;
      widest = gap;
      start = (k + 1) % n;
    } else if (gap > others) {
      others = gap;
    }
  }
  std::vector<double> unwrapped(n);
  std::vector<size_t> index(n);
  for (size_t k = 0; k < n; k++) {
    index[k] = order[(start + k) % n];
    unwrapped[k] = m[index[k]] + (start + k >= n ? 360.0 : 0.0);
  }
  *west = lons[index[0]];
  *east = lons[index[n - 1]];
  // Around the globe: the gap across the seam no wider than the others (to a millionth).
  const bool global = n > 2 && widest <= others * (1.0 + 1e-6);
  double x = modulo_360(vent);
  if (x < unwrapped[0]) x += 360.0;
  size_t a, b;
  if (bracket(unwrapped, x, &a, &b, f)) {
    *i0 = index[a];
    *i1 = index[b];
    return true;
  }
  if (!global) return false;
  // Between the last node and the first one round again.
  *i0 = index[n - 1];
  *i1 = index[0];
  *f = (x - unwrapped[n - 1]) / (unwrapped[0] + 360.0 - unwrapped[n - 1]);
  return true;
}
