/*
 * Lays out a forward run's maps and a hazard's on the frame that begin_map_file makes. Both
 * functions define their axes and map variables first and then call end_definitions, after which
 * put_map may write values. The forward writer does the whole job in one call. The hazard one
 * stops once the definitions end, leaving the open file and the variable ids in HazardNetcdf for
 * its caller to fill and finish.
 */
#include "output/netcdf_products.hpp"

#include <cstdio>

Status write_forward_netcdf_file(const std::string& path, const MapGrid& grid,
                                 const CoordinateSystem& cs, const ForwardMaps& maps,
                                 const nlohmann::ordered_json& settings) {
  // Each early return below relies on the destructor of f to close the file.
  NcMapFile f;
  if (begin_map_file(path, grid, cs, "vulmar forward deposit", settings, f) != STATUS_OK)
    return STATUS_FAILED;
  // aggregates stays -1 unless its variable is defined, and that decides below whether its map is
  // written.
  int deposit, classes = -1, class_load = -1, aggregates = -1;
  if (define_map(f, "deposit", -1, "tephra load on the ground", "kg m-2", &deposit) != STATUS_OK)
    return STATUS_FAILED;
  if (maps.classes > 0) {
    std::vector<double> phi(maps.class_phi, maps.class_phi + maps.classes);
    if (define_axis(f, "class", phi, "grain-size class, its phi (diameter 2^-phi mm)", "1",
                    &classes) != STATUS_OK ||
        define_map(f, "class_load", classes, "load of the class as a sieve finds it",
                   "kg m-2", &class_load) != STATUS_OK)
      return STATUS_FAILED;
  }
  if (maps.classes > 0 && maps.aggregates != nullptr &&
      define_map(f, "aggregates", -1,
                 "load that fell as aggregates (counted in class_load as they break up)",
                 "kg m-2", &aggregates) != STATUS_OK)
    return STATUS_FAILED;
  if (end_definitions(f) != STATUS_OK || put_map(f, deposit, -1, maps.deposit) != STATUS_OK)
    return STATUS_FAILED;
  // The class maps lie end to end, `nodes` values each: on a 200 x 100 grid class 2 starts at
  // value 40000. Both factors are widened before the product.
  const size_t nodes = (size_t)grid.ncols * (size_t)grid.nrows;
  for (int32_t k = 0; k < maps.classes; k++)
    if (put_map(f, class_load, k, maps.class_loads + (size_t)k * nodes) != STATUS_OK)
      return STATUS_FAILED;
  if (aggregates >= 0 && put_map(f, aggregates, -1, maps.aggregates) != STATUS_OK)
    return STATUS_FAILED;
  // The close can still fail after every put_map went well, so its status is the result.
  return finish_map_file(f);
}

Status begin_hazard_netcdf(const std::string& path, const MapGrid& grid, const CoordinateSystem& cs,
                           const std::vector<double>& thresholds,
                           const std::vector<double>& probabilities,
                           const nlohmann::ordered_json& settings, HazardNetcdf& out) {
  // The file belongs to `out`, so after a failure it stays there until `out` is destroyed.
  NcMapFile& f = out.file;
  if (begin_map_file(path, grid, cs, "vulmar hazard maps", settings, f) != STATUS_OK)
    return STATUS_FAILED;
  int threshold, probability;
  if (define_axis(f, "threshold", thresholds, "load threshold", "kg m-2", &threshold) != STATUS_OK ||
      define_axis(f, "probability", probabilities, "probability of the quantile, of the runs",
                  "percent", &probability) != STATUS_OK ||
      define_map(f, "exceedance", threshold,
                 "probability of a load of at least the threshold, over the runs", "1",
                 &out.exceedance) != STATUS_OK ||
      define_map(f, "quantile", probability,
                 "load reached or exceeded in the probability's share of the runs", "kg m-2",
                 &out.quantile) != STATUS_OK ||
      define_map(f, "mean", -1, "mean load over the runs", "kg m-2", &out.mean) != STATUS_OK)
    return STATUS_FAILED;
  return end_definitions(f);
}
