/*
 * Writes the hazard's maps and curves for one set of runs, and repeats that for each month that
 * has runs. The calls follow the run: count_month_runs fills the counts that every later step
 * reads, make_month_memory readies accumulators and directories before the runs start, and the
 * writers read the results afterwards. All products go through the same ProductFiles under
 * temporary names, so the year's and the months' appear together. withdraw_other_months adds an
 * earlier run's leftovers to that object just before publishing, and keep_month_dirs comes last,
 * once publishing has succeeded.
 */
#include "driver/hazard_products.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "hazard/products.hpp"
#include "hazard/sizes.hpp"
#include "output/grid_products.hpp"
#include "output/output_dir.hpp"
#include "output/part_files.hpp"

namespace {

// "month_06/": where month m's products go in DIR.
std::string month_prefix(int m) {
  char text[16];
  snprintf(text, sizeof text, "month_%02d/", m);
  return text;
}

// Where a set's products go: under its prefix in DIR, each noted to be published with the others.
ProductPlace place_of(ProductFiles& files, const std::string& prefix) {
  // Both callbacks hold their own copy of the base place and the prefix, so they stay usable after
  // this function's locals are gone.
  const ProductPlace base = product_place(files);
  ProductPlace place;
  place.path_for = [base, prefix](const std::string& name) { return base.path_for(prefix + name); };
  place.complete = [base, prefix](const std::string& name, const std::string& written) {
    return base.complete(prefix + name, written);
  };
  return place;
}

// A set's maps in the formats asked for, their names under its prefix added to `names`.
Status write_maps(const RunState& run, const Options& options, const MapGrid& grid,
                  const ProductSet& set, ProductFiles& files, std::vector<std::string>& names) {
  const GridAccumulators& acc = *set.acc;
  const int64_t runs = set.runs;
  HazardGridProducts maps;
  maps.grid = grid;
  maps.thresholds = options.thresholds;
  maps.probabilities = options.probabilities;
  maps.runs = runs;
  // These callbacks hold `acc`, `runs` and `options` by reference: `maps` must not outlive this
  // call.
  maps.exceedance = [&](size_t t, double* out) { exceedance_grid(acc, t, runs, out); };
  maps.quantile = [&](size_t k, double* out) {
    quantile_grid(acc, options.probabilities[k], runs, out);
  };
  maps.mean = [&](double* out) { mean_grid(acc, runs, out); };
  maps.cs = &run.coordinates;
  maps.vent_easting = run.config.eruption.vent_easting;
  maps.vent_northing = run.config.eruption.vent_northing;
  if (set.settings != nullptr) maps.settings = *set.settings;
  std::vector<std::string> written;
  const Status status =
      write_hazard_grid_products(options.grid_formats, maps, place_of(files, set.prefix), written);
  for (const std::string& name : written) names.push_back(set.prefix + name);
  return status;
}

}  // namespace

Status count_month_runs(const Options& options, const RunList& list, const MapGrid& grid,
                        int64_t nodes, MonthSet listed, HazardMonths& months) {
  months.on = true;
  // Month m is bit m - 1, so June is 1 << 5 = 32; with nothing listed, the lowest MONTHS bits are
  // all set.
  months.asked = listed != 0 ? listed : (MonthSet)((1u << MONTHS) - 1);
  month_run_counts(list, months.runs);
  int with_runs = 0;
  for (int64_t r : months.runs) with_runs += r > 0 ? 1 : 0;
  // Only months with runs get accumulators, so runs falling in three months count as three sets
  // here, however many months were asked for.
  return check_accumulator_size(grid, nodes, options.thresholds.size(), with_runs);
}

Status make_month_memory(const Options& options, int64_t nodes, HazardMonths& months) {
  for (int m = 1; m <= MONTHS; m++) {
    if (months.runs[m - 1] == 0) continue;
    if (nodes > 0 && make_accumulators(months.acc.month[m - 1], nodes, options.thresholds) != STATUS_OK) {
      fprintf(stderr, "Cannot allocate the hazard's accumulators of month %d (%lld nodes). "
                      "Exiting.\n", m, (long long)nodes);
      return STATUS_FAILED;
    }
    const std::string prefix = options.hazard_dir + std::string("/") + month_prefix(m);
    // The trailing slash is dropped because lstat on "month_06/" would follow a link of that name
    // instead of looking at the link itself.
    const std::string dir = prefix.substr(0, prefix.size() - 1);
    struct stat st;
    // Looked up before the directory is made: only one that did not exist is watched, so a
    // directory from an earlier run is not put among those a signal removes.
    if (lstat(dir.c_str(), &st) != 0) months.made.push_back(watch_part_dir(dir));
    if (make_output_dir(dir.c_str(), "hazard") != STATUS_OK) return STATUS_FAILED;
  }
  return STATUS_OK;
}

void keep_month_dirs(HazardMonths& months) {
  for (PartWatch* w : months.made) stop_watching(w);
  months.made.clear();
}

void withdraw_other_months(const std::string& dir, const HazardMonths& months,
                           ProductFiles& files) {
  namespace fs = std::filesystem;
  for (int m = 1; m <= MONTHS; m++) {
    if (months.on && months.runs[m - 1] > 0) continue;
    const std::string prefix = dir + "/" + month_prefix(m);
    const std::string month_dir = prefix.substr(0, prefix.size() - 1);
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory is passed over, as is a month
    // that has no directory.
    if (fs::symlink_status(month_dir, ec).type() != fs::file_type::directory) continue;
    std::vector<std::string> names;
    for (fs::directory_iterator it(month_dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::file_type type = it->symlink_status(ec).type();
      const std::string name = it->path().filename().string();
      if ((type == fs::file_type::regular || type == fs::file_type::symlink) &&
          (name == "hazard_curves.csv" || hazard_map_name(name)))
        names.push_back(name);
    }
    // A directory holding none of our product names is not noted in `emptied` either, so it stays
    // even when it is empty.
    if (names.empty()) continue;
    // Directory iteration has no set order; sorting makes the order of withdrawal repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.withdrawn.push_back(prefix + name);
    files.emptied.push_back(month_dir);
  }
}

Status write_maps_and_curves(const RunState& run, const Options& options, const MapGrid* grid,
                             const ProductSet& set, ProductFiles& files,
                             std::vector<std::string>& names, int64_t* nan_point_loads) {
  *nan_point_loads = 0;
  // `set.acc` is dereferenced only past this test, so a set may leave it null when there is no
  // grid.
  if (grid != nullptr && write_maps(run, options, *grid, set, files, names) != STATUS_OK)
    return STATUS_FAILED;
  if (run.points.count > 0) {
    const std::vector<PointHazard> curves =
        point_hazards(set.point_loads, run.points.count, set.runs, options.thresholds,
                      options.probabilities, nan_point_loads);
    const std::string name = set.prefix + "hazard_curves.csv";
    if (write_hazard_curves_csv(files, run.points, options.thresholds, options.probabilities,
                                curves, name) != STATUS_OK)
      return STATUS_FAILED;
    names.push_back(name);
  }
  return STATUS_OK;
}

Status write_month_products(const RunState& run, const Options& options, const MapGrid* grid,
                            const RunList& list, const HazardMonths& months,
                            const std::vector<double>& point_loads,
                            const nlohmann::ordered_json& settings, ProductFiles& files,
                            std::vector<std::string>& names) {
  std::vector<double> loads;
  for (int m = 1; m <= MONTHS; m++) {
    if (months.runs[m - 1] == 0) continue;
    nlohmann::ordered_json of_month = settings;
    // The settings are empty unless a netCDF map was asked for, and then stay empty rather than
    // holding a month alone.
    if (!of_month.empty()) of_month["month"] = m;
    // The set only points at `of_month` and, below, at `loads`; both must live until the write
    // returns.
    ProductSet set{month_prefix(m), &months.acc.month[m - 1], months.runs[m - 1], nullptr,
                   &of_month};
    if (run.points.count > 0) {
      // The month's loads are packed anew with the month's own run count as stride: with 40 runs
      // in the month, site 1 starts at loads[40], not at the whole list's run count. `loads` is
      // reused from month to month.
      month_point_loads(list, m, point_loads.data(), run.points.count, loads);
      set.point_loads = loads.data();
    }
    int64_t nan_loads;  // counted with the year's
    if (write_maps_and_curves(run, options, grid, set, files, names, &nan_loads) != STATUS_OK)
      return STATUS_FAILED;
  }
  return STATUS_OK;
}
