// The products of a hazard, each a file of its directory: written under a temporary name, then
// published together, so that the directory holds the products of the last run that ended well
// and never a mix of two runs' (see publish_products).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/point_hazard.hpp"
#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "core/status.hpp"
#include "output/product_place.hpp"

struct PartWatch;

// A product written under its temporary name, watched so that a signal removes it.
struct ProductFile {
  std::string temporary, final_path;
  PartWatch* watch = nullptr;
};

// The files written so far under their temporary names, to be renamed to their own at the end.
struct ProductFiles {
  std::string dir;
  std::vector<ProductFile> written;
  // Products of a previous run that this one writes nothing in place of (those of a month it
  // leaves out), taken away as the new ones are published; then each directory of `emptied`,
  // removed when that leaves it empty.
  std::vector<std::string> withdrawn;
  std::vector<std::string> emptied;
  const char* kind = "hazard";  // what the messages call a product: "hazard file=[...]"
  // How a file is renamed: rename(3); a test puts one that fails in its place.
  int (*rename_file)(const char* from, const char* to) = ::rename;
  // The temporary path of product `name` ("mean.asc" -> DIR/mean.part.asc).
  std::string temporary(const std::string& name) const;
  // Where the previous run's product `final` waits while the new one takes its place
  // (DIR/mean.asc -> DIR/mean.previous.asc).
  static std::string previous(const std::string& final);
  std::string final_path(const std::string& name) const { return dir + "/" + name; }
};

// The products of `files` as the map writers place them: each at its temporary name, noted for
// the renaming (and watched) as soon as that name is asked for, before the file is begun.
ProductPlace product_place(ProductFiles& files);

// Opens product `name` under its temporary name, noting it for the renaming; null, after a line
// naming the file, when it cannot be opened.
FILE* open_product(ProductFiles& files, const std::string& name);
// Closes the product last opened. Returns STATUS_FAILED, with a line naming the file, when
// something written did not reach it.
Status close_product(FILE* out, const ProductFiles& files);

// Writes the grid `values` as product `name` (an ESRI ASCII grid), with its ".prj" when `wkt`
// is not null. Returns STATUS_FAILED, with a line naming the file, when it cannot be written.
Status write_product_grid(ProductFiles& files, const std::string& name, const MapGrid& grid,
                          const double* values, const char* wkt);
// Writes samples.csv: a header, then run, the four parameters ("%.17g"), with `fractions` the
// aggregated fraction (the configured one, `configured_fraction`, for a run without one of its
// own), and the wind time (empty without one) of every run from `sample(k)`; with `durations`,
// each run's duration_s too (empty when it has none).
Status write_samples_csv(ProductFiles& files, int64_t runs,
                         const std::function<RunSample(int64_t)>& sample, bool fractions = false,
                         double configured_fraction = 0, bool durations = false);

// Writes hazard_curves.csv (or `name`): for each point (numbered from 1 in file order) its coordinates
// (longitude and latitude as read too, when they were), then per threshold the probability and
// its interval, then per probability the load.
Status write_hazard_curves_csv(ProductFiles& files, const PointSet& pts,
                               const std::vector<double>& thresholds,
                               const std::vector<double>& percents,
                               const std::vector<PointHazard>& curves,
                               const std::string& name = "hazard_curves.csv");
// The columns of a point that the tables per point begin with: its number, its coordinates and,
// when the points were read in longitude and latitude, those as read. The header's names, then
// point i's values (numbered from 1 in file order), "%.17g", neither ending its line.
void write_point_header(FILE* out, const PointSet& pts);
void write_point_columns(FILE* out, const PointSet& pts, int32_t i);
// Writes `text` as product `name`.
Status write_product_text(ProductFiles& files, const std::string& name, const std::string& text);
// Renames every product written to its own name, all or nothing: with SIGINT, SIGTERM and SIGHUP
// held back, each withdrawn product and each product of the previous run that is there is moved
// to its previous() name and the new one renamed in; once all are in, the previous ones are
// removed, then the emptied directories left empty. When a rename fails, every previous product
// is put back and the new ones renamed in are removed. Returns STATUS_FAILED after one line
// naming the rename that failed.
Status publish_products(ProductFiles& files);
// Removes the temporary files written so far (after a failure), and forgets the withdrawn.
void discard_products(ProductFiles& files);
// "%g" of a threshold or probability, as the products' names give it.
std::string product_number(double v);
