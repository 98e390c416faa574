/*
 * Writes a run's products to temporary files and then swaps them into place as one set. The
 * writers here and the callbacks of product_place note a file in `files.written` before creating
 * it, so that list tells publish_products what to rename and discard_products what to remove. Text
 * products go through open_product and close_product, one at a time, as the close names the last
 * file noted. Publishing moves the old files aside, renames the new ones in and deletes the old
 * ones last; until that deletion, a failed rename makes it undo the earlier ones in reverse.
 */
#include "output/hazard_files.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/refusals.hpp"
#include "core/wind_time.hpp"
#include "output/file_names.hpp"
#include "output/grid_file.hpp"
#include "output/part_files.hpp"
#include "output/prj_file.hpp"
#include "output/written_file.hpp"

namespace {

// The error number is an argument because its source differs: errno straight after a failed fopen,
// or the value close_written_file hands back.
Status cannot_write(const ProductFiles& files, const std::string& path, int err) {
  return refuse_file("write", files.kind, path.c_str(), err);
}

// Notes a temporary file, watched before it is created.
void note_product(ProductFiles& files, const std::string& temporary, const std::string& final) {
  // The watch is set while the entry is being built, before the caller creates the file. Entries
  // stay in the order noted, which close_product relies on when it reads the last one.
  files.written.push_back({temporary, final, watch_part_file(temporary)});
}

// Reads errno itself, so it has to be called straight after the rename that failed, with no other
// library call between them.
Status cannot_rename(const ProductFiles& files, const std::string& from, const std::string& to) {
  return refuse_rename(files.kind, from.c_str(), to.c_str(), errno);
}

// Whether a previous run's product is at `path`: a file or a link, which is moved aside. Anything
// else there (a directory) is left for the rename to refuse.
bool previous_product_at(const std::string& path) {
  // lstat looks at a link itself rather than its target, so a link that points nowhere still
  // counts as a previous product and is moved aside like a file.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// Puts back what publishing products 0 to `reached` did (`moved[k]`: the previous product k was
// moved aside; `in[k]`: the new one renamed in).
void put_back(ProductFiles& files, size_t reached, const std::vector<bool>& moved,
              const std::vector<bool>& in) {
  // Counts down without letting the unsigned index pass below zero: with `reached` 2 the body sees
  // k = 2, 1, 0. Product `reached` is included because its old file may already be aside although
  // its new one never came in.
  for (size_t k = reached + 1; k-- > 0;) {
    const std::string& final = files.written[k].final_path;
    // Renaming the old file back also replaces a new one already in, so `in[k]` matters just for a
    // product that had no predecessor: that one is unlinked, leaving the name free as before.
    if (moved[k])
      files.rename_file(ProductFiles::previous(final).c_str(), final.c_str());
    else if (in[k])
      unlink(final.c_str());
  }
}

// Moves aside, each to its previous() name, the withdrawn products that are there (`aside[k]`:
// product k was). Returns STATUS_FAILED after one line at the first rename that fails.
Status set_withdrawn_aside(ProductFiles& files, std::vector<bool>& aside) {
  // Sized and cleared before the first rename, so that after a failure part way put_withdrawn_back
  // can read an entry for each withdrawn product.
  aside.assign(files.withdrawn.size(), false);
  for (size_t k = 0; k < files.withdrawn.size(); k++) {
    const std::string& path = files.withdrawn[k];
    // A withdrawn product that is not there is no error: its flag stays false, and neither the
    // putting back nor the final removal touches it.
    if (!previous_product_at(path)) continue;
    const std::string previous = ProductFiles::previous(path);
    if (files.rename_file(path.c_str(), previous.c_str()) != 0)
      return cannot_rename(files, path, previous);
    // Set after the rename has succeeded, so a product whose rename failed is not renamed back
    // from a name it never took.
    aside[k] = true;
  }
  return STATUS_OK;
}

// Undoes set_withdrawn_aside, last moved first. It also serves when that call stopped half way,
// since the flags tell which products were really moved.
void put_withdrawn_back(ProductFiles& files, const std::vector<bool>& aside) {
  for (size_t k = aside.size(); k-- > 0;)
    if (aside[k])
      files.rename_file(ProductFiles::previous(files.withdrawn[k]).c_str(),
                        files.withdrawn[k].c_str());
}

}  // namespace

ProductPlace product_place(ProductFiles& files) {
  ProductPlace place;
  // The callback holds `files` by reference: the ProductFiles must outlive the place, and asking
  // for a path changes its list. A name should be asked for once per file, as each request adds an
  // entry to be renamed.
  place.path_for = [&files](const std::string& name) {
    const std::string path = files.temporary(name);
    note_product(files, path, files.final_path(name));
    return path;
  };
  // Noted already: renamed with the others when they are published.
  place.complete = [](const std::string&, const std::string&) { return STATUS_OK; };
  return place;
}

// The product is noted even if the open then fails; the entry stays in `files.written` until
// discard_products clears it.
FILE* open_product(ProductFiles& files, const std::string& name) {
  const std::string path = files.temporary(name);
  note_product(files, path, files.final_path(name));
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) (void)cannot_write(files, path, errno);
  return out;
}

// Takes the name for its message from the last entry of `files.written`, so no other product may
// be noted between the open and this close. A failure that comes with error number 0 is reported
// as EIO, so that the line still gives a cause.
Status close_product(FILE* out, const ProductFiles& files) {
  int err;
  if (close_written_file(out, &err) == STATUS_OK) return STATUS_OK;
  return cannot_write(files, files.written.back().temporary, err != 0 ? err : EIO);
}

// Derived from the final path, so both names lie in the same directory and publishing is a rename
// there, not a copy from elsewhere.
std::string ProductFiles::temporary(const std::string& name) const {
  return temporary_path(final_path(name));
}

std::string ProductFiles::previous(const std::string& final) {
  return path_with_infix(final, ".previous");
}

// "%g" keeps six significant digits and drops trailing zeros: 0.10 gives "0.1" and 1000000 gives
// "1e+06". Values that differ only beyond the sixth digit give the same text, and so the same file
// or column name.
std::string product_number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

Status write_product_grid(ProductFiles& files, const std::string& name, const MapGrid& grid,
                          const double* values, const char* wkt) {
  const std::string path = files.temporary(name);
  note_product(files, path, files.final_path(name));
  FILE* out;
  if (open_grid_file(path.c_str(), &out) != STATUS_OK) return STATUS_FAILED;
  if (write_ascii_grid(out, path.c_str(), grid, values) != STATUS_OK) return STATUS_FAILED;
  if (wkt == nullptr) return STATUS_OK;
  // The .prj is a product of its own, noted before it is written. Its temporary path is taken from
  // the grid's temporary path and its final one from the grid's final path, so the pair still
  // match after the renaming.
  note_product(files, prj_path_beside(path.c_str()), prj_path_beside(files.final_path(name).c_str()));
  return write_prj_beside(path.c_str(), wkt);
}

Status write_samples_csv(ProductFiles& files, int64_t runs,
                         const std::function<RunSample(int64_t)>& sample, bool fractions,
                         double configured_fraction, bool durations) {
  FILE* out = open_product(files, "samples.csv");
  if (out == nullptr) return STATUS_FAILED;
  // The optional column names carry their own commas, the fraction's after it and the duration's
  // before it, so the header is well formed in all four combinations. The rows below must add
  // their commas the same way.
  fprintf(out, "run,eruption_mass_kg,alpha,median_phi,plume_height_m,%swind_time%s\n",
          fractions ? "aggregate_fraction," : "", durations ? ",duration_s" : "");
  char when[32];
  for (int64_t k = 0; k < runs; k++) {
    RunSample s = sample(k);
    fprintf(out, "%lld,%.17g,%.17g,%.17g,%.17g,", (long long)k, s.eruption_mass, s.alpha,
            s.median_grainsize, s.plume_height);
    // NaN marks a run without a fraction of its own, and the configured one is written in its
    // place, so this column is never empty.
    if (fractions)
      fprintf(out, "%.17g,",
              std::isnan(s.aggregate_fraction) ? configured_fraction : s.aggregate_fraction);
    fprintf(out, "%s",
            s.wind_time.given ? wind_time_text(s.wind_time.seconds, when, sizeof when) : "");
    // A run without a duration still gets its comma, so its row has as many fields as the header
    // and ends in an empty one.
    if (durations && !std::isnan(s.duration)) fprintf(out, ",%.17g", s.duration);
    if (durations && std::isnan(s.duration)) fputc(',', out);
    fputc('\n', out);
  }
  return close_product(out, files);
}

void write_point_header(FILE* out, const PointSet& pts) {
  fprintf(out, "point,easting_m,northing_m,elevation_m%s",
          pts.as_read != nullptr ? ",longitude_deg,latitude_deg" : "");
}

void write_point_columns(FILE* out, const PointSet& pts, int32_t i) {
  const Point& q = pts.points[i];
  fprintf(out, "%d,%.17g,%.17g,%.17g", i + 1, q.easting, q.northing, q.elevation);
  if (pts.as_read != nullptr)
    fprintf(out, ",%.17g,%.17g", pts.as_read[i].longitude, pts.as_read[i].latitude);
}

// `curves` must hold an entry for each point, in the order of `pts`, with `p`, `low` and `high` as
// long as `thresholds` and `loads` as long as `percents`; otherwise the rows no longer fit the
// header. A threshold of 0.5 heads three columns: p_ge_0.5, p_ge_0.5_low and p_ge_0.5_high.
Status write_hazard_curves_csv(ProductFiles& files, const PointSet& pts,
                               const std::vector<double>& thresholds,
                               const std::vector<double>& percents,
                               const std::vector<PointHazard>& curves,
                               const std::string& name) {
  FILE* out = open_product(files, name);
  if (out == nullptr) return STATUS_FAILED;
  write_point_header(out, pts);
  for (double t : thresholds) {
    const std::string n = product_number(t);
    fprintf(out, ",p_ge_%s,p_ge_%s_low,p_ge_%s_high", n.c_str(), n.c_str(), n.c_str());
  }
  for (double p : percents) fprintf(out, ",load_p%s_kg_m2", product_number(p).c_str());
  fputc('\n', out);
  for (int32_t i = 0; i < pts.count; i++) {
    write_point_columns(out, pts, i);
    const PointHazard& c = curves[(size_t)i];
    for (size_t t = 0; t < thresholds.size(); t++)
      fprintf(out, ",%.17g,%.17g,%.17g", c.p[t], c.low[t], c.high[t]);
    for (double load : c.loads) fprintf(out, ",%.17g", load);
    fputc('\n', out);
  }
  return close_product(out, files);
}

Status write_product_text(ProductFiles& files, const std::string& name, const std::string& text) {
  FILE* out = open_product(files, name);
  if (out == nullptr) return STATUS_FAILED;
  fputs(text.c_str(), out);
  return close_product(out, files);
}

Status publish_products(ProductFiles& files) {
  PartsHeld held;  // a signal now is acted on once every product is in, or put back
  const size_t n = files.written.size();
  // `moved` and `in` are kept apart because a product can fail between its two renames, with the
  // old file aside and the new one not yet in.
  std::vector<bool> moved(n, false), in(n, false), aside;
  if (set_withdrawn_aside(files, aside) != STATUS_OK) {
    put_withdrawn_back(files, aside);
    return STATUS_FAILED;
  }
  for (size_t k = 0; k < n; k++) {
    const ProductFile& f = files.written[k];
    const std::string previous = ProductFiles::previous(f.final_path);
    Status failed = STATUS_OK;
    if (previous_product_at(f.final_path)) {
      if (files.rename_file(f.final_path.c_str(), previous.c_str()) != 0)
        failed = cannot_rename(files, f.final_path, previous);
      else
        moved[k] = true;
    }
    // Skipped when moving the old file aside failed, so the new one never overwrites a product
    // that has no copy to go back to.
    if (failed == STATUS_OK && files.rename_file(f.temporary.c_str(), f.final_path.c_str()) != 0)
      failed = cannot_rename(files, f.temporary, f.final_path);
    // The withdrawn products go back last, as they were moved first. `files.written` is left as it
    // is, so discard_products can still remove the temporary files that were not renamed.
    if (failed != STATUS_OK) {
      put_back(files, k, moved, in);
      put_withdrawn_back(files, aside);
      return STATUS_FAILED;
    }
    in[k] = true;
    stop_watching(f.watch);
  }
  // From here nothing is undone: the old files are what a rollback needs, so they go once the last
  // new product is in. The directories follow, since a withdrawn file still waiting in one would
  // keep rmdir from removing it.
  for (size_t k = 0; k < n; k++)
    if (moved[k]) unlink(ProductFiles::previous(files.written[k].final_path).c_str());
  for (size_t k = 0; k < aside.size(); k++)
    if (aside[k]) unlink(ProductFiles::previous(files.withdrawn[k]).c_str());
  for (const std::string& dir : files.emptied) rmdir(dir.c_str());  // kept when it holds more
  files.written.clear();
  files.withdrawn.clear();
  files.emptied.clear();
  return STATUS_OK;
}

// Removes each file before ending its watch, so a signal in between still finds it watched. The
// result of remove is ignored, as a product noted but never created has no file.
void discard_products(ProductFiles& files) {
  for (const ProductFile& f : files.written) {
    remove(f.temporary.c_str());
    stop_watching(f.watch);
  }
  files.written.clear();
  files.withdrawn.clear();
  files.emptied.clear();
}
