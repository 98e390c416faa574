// The hazard's maps and curves: the year's, from every run, and with --by-month each month's,
// from the runs whose wind blew in it, in DIR/month_MM/ in the same formats.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/run_state.hpp"
#include "hazard/accumulators.hpp"
#include "hazard/run_list.hpp"
#include "output/hazard_files.hpp"

// The months of a hazard run with --by-month.
struct HazardMonths {
  bool on = false;
  MonthSet asked = 0;          // the months whose products are asked for
  int64_t runs[MONTHS] = {};   // the runs whose wind blew in each month
  MonthAccumulators acc;       // with a grid: those of each month that has runs
  // The month directories this run made, watched so that a signal before their products are in
  // removes them.
  std::vector<PartWatch*> made;
};

// One set of products: the year's (no prefix) or a month's ("month_06/").
struct ProductSet {
  std::string prefix;
  const GridAccumulators* acc = nullptr;  // with a grid
  int64_t runs = 0;
  const double* point_loads = nullptr;    // site i's run j at point_loads[i x runs + j]
  const nlohmann::ordered_json* settings = nullptr;  // what a netCDF map says of the run
};

// With --by-month, before DIR is made: each month's count of runs from `list`, the months asked
// for (those `listed` by WIND_MONTHS, or every month when it lists none), and the accumulators of
// the year and of the months with runs (with a grid of `nodes` nodes) within the 4 GiB bound.
// Returns STATUS_FAILED after one line when the bound is passed.
Status count_month_runs(const Options& options, const RunList& list, const MapGrid& grid,
                        int64_t nodes, MonthSet listed, HazardMonths& months);
// Once DIR is made: the accumulators of the months with runs sized and their directories made
// (those it makes noted in months.made). Returns STATUS_FAILED after one line when the memory
// cannot be had or a directory made.
Status make_month_memory(const Options& options, int64_t nodes, HazardMonths& months);
// Once the products are published: the month directories made hold them, and stay.
void keep_month_dirs(HazardMonths& months);

// Notes in `files` what an earlier run left in DIR/month_MM/ for each month this run writes no
// products in (every month without --by-month): the files there of the names a month's products
// take (no other), to be taken away as this run's products are published, and the directory,
// to be removed when that leaves it empty. A month_MM/ that is a link is left alone.
void withdraw_other_months(const std::string& dir, const HazardMonths& months, ProductFiles& files);

// Writes a set's maps (with a grid, in the formats asked for, each computed once from its
// accumulators) and curves (with points) under its prefix, their names added to `names`;
// *nan_point_loads: the loads at the points that were not a number.
Status write_maps_and_curves(const RunState& run, const Options& options, const MapGrid* grid,
                             const ProductSet& set, ProductFiles& files,
                             std::vector<std::string>& names, int64_t* nan_point_loads);

// Writes the maps and curves of each month with runs, from `months` and every run's loads at the
// points (site i's run k at point_loads[i x list.runs + k]).
// `settings`: what the year's netCDF map says of the run, to which a month's adds its month.
Status write_month_products(const RunState& run, const Options& options, const MapGrid* grid,
                            const RunList& list, const HazardMonths& months,
                            const std::vector<double>& point_loads,
                            const nlohmann::ordered_json& settings, ProductFiles& files,
                            std::vector<std::string>& names);
