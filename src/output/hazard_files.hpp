// The products of a hazard, each a file of its directory: written under a temporary name and
// renamed once every one is written, so that a run that fails leaves no product half-written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/point_hazard.hpp"
#include "core/records.hpp"
#include "core/run_sample.hpp"
#include "core/status.hpp"

// The files written so far under their temporary names, to be renamed to their own at the end.
struct ProductFiles {
  std::string dir;
  std::vector<std::pair<std::string, std::string>> written;  // temporary, final
  const char* kind = "hazard";  // what the messages call a product: "hazard file=[...]"
  // The temporary path of product `name` ("mean.asc" -> DIR/mean.part.asc).
  std::string temporary(const std::string& name) const;
  std::string final_path(const std::string& name) const { return dir + "/" + name; }
};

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
// Writes samples.csv: a header, then run, the four parameters ("%.17g") and the wind time (empty
// without one) of every run from `sample(k)`.
Status write_samples_csv(ProductFiles& files, int64_t runs,
                         const std::function<RunSample(int64_t)>& sample);

// Writes hazard_curves.csv: for each point (numbered from 1 in file order) its coordinates
// (longitude and latitude as read too, when they were), then per threshold the probability and
// its interval, then per probability the load.
Status write_hazard_curves_csv(ProductFiles& files, const PointSet& pts,
                               const std::vector<double>& thresholds,
                               const std::vector<double>& percents,
                               const std::vector<PointHazard>& curves);
// Writes `text` as product `name`.
Status write_product_text(ProductFiles& files, const std::string& name, const std::string& text);
// Renames every product written to its own name. Returns STATUS_FAILED after one line when one
// cannot be renamed.
Status publish_products(ProductFiles& files);
// Removes the temporary files written so far (after a failure).
void discard_products(ProductFiles& files);
// "%g" of a threshold or probability, as the products' names give it.
std::string product_number(double v);
