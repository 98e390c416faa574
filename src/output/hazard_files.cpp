#include "output/hazard_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/wind_time.hpp"
#include "output/grid_file.hpp"
#include "output/prj_file.hpp"
#include "output/written_file.hpp"

namespace {

Status cannot_write(const ProductFiles& files, const std::string& path, int err) {
  fprintf(stderr, "Cannot write %s file=[%s]:[%s]. Exiting.\n", files.kind, path.c_str(),
          strerror(err));
  return STATUS_FAILED;
}

}  // namespace

FILE* open_product(ProductFiles& files, const std::string& name) {
  const std::string path = files.temporary(name);
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    (void)cannot_write(files, path, errno);
    return nullptr;
  }
  files.written.emplace_back(path, files.final_path(name));
  return out;
}

Status close_product(FILE* out, const ProductFiles& files) {
  int err;
  if (close_written_file(out, &err)) return STATUS_OK;
  return cannot_write(files, files.written.back().first, err != 0 ? err : EIO);
}

std::string ProductFiles::temporary(const std::string& name) const {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return dir + "/" + name + ".part";
  return dir + "/" + name.substr(0, dot) + ".part" + name.substr(dot);
}

std::string product_number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

Status write_product_grid(ProductFiles& files, const std::string& name, const MapGrid& grid,
                          const double* values, const char* wkt) {
  const std::string path = files.temporary(name);
  FILE* out;
  if (open_grid_file(path.c_str(), &out) != STATUS_OK) return STATUS_FAILED;
  files.written.emplace_back(path, files.final_path(name));
  if (write_ascii_grid(out, path.c_str(), grid, values) != STATUS_OK) return STATUS_FAILED;
  if (wkt == nullptr) return STATUS_OK;
  if (write_prj_beside(path.c_str(), wkt) != STATUS_OK) return STATUS_FAILED;
  files.written.emplace_back(prj_path_beside(path.c_str()),
                             prj_path_beside(files.final_path(name).c_str()));
  return STATUS_OK;
}

Status write_samples_csv(ProductFiles& files, int64_t runs,
                         const std::function<RunSample(int64_t)>& sample) {
  FILE* out = open_product(files, "samples.csv");
  if (out == nullptr) return STATUS_FAILED;
  fprintf(out, "run,eruption_mass_kg,alpha,median_phi,plume_height_m,wind_time\n");
  char when[32];
  for (int64_t k = 0; k < runs; k++) {
    RunSample s = sample(k);
    fprintf(out, "%lld,%.17g,%.17g,%.17g,%.17g,%s\n", (long long)k, s.eruption_mass, s.alpha,
            s.median_grainsize, s.plume_height,
            s.wind_time.given ? wind_time_text(s.wind_time.seconds, when, sizeof when) : "");
  }
  return close_product(out, files);
}

Status write_hazard_curves_csv(ProductFiles& files, const PointSet& pts,
                               const std::vector<double>& thresholds,
                               const std::vector<double>& percents,
                               const std::vector<PointHazard>& curves) {
  FILE* out = open_product(files, "hazard_curves.csv");
  if (out == nullptr) return STATUS_FAILED;
  const bool lonlat = pts.as_read != nullptr;
  fprintf(out, "point,easting_m,northing_m,elevation_m%s", lonlat ? ",longitude_deg,latitude_deg" : "");
  for (double t : thresholds) {
    const std::string n = product_number(t);
    fprintf(out, ",p_ge_%s,p_ge_%s_low,p_ge_%s_high", n.c_str(), n.c_str(), n.c_str());
  }
  for (double p : percents) fprintf(out, ",load_p%s_kg_m2", product_number(p).c_str());
  fputc('\n', out);
  for (int32_t i = 0; i < pts.count; i++) {
    const Point& q = pts.points[i];
    fprintf(out, "%d,%.17g,%.17g,%.17g", i + 1, q.easting, q.northing, q.elevation);
    if (lonlat) fprintf(out, ",%.17g,%.17g", pts.as_read[i].longitude, pts.as_read[i].latitude);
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
  for (const auto& f : files.written) {
    if (rename(f.first.c_str(), f.second.c_str()) != 0) {
      fprintf(stderr, "Cannot rename %s file=[%s] to [%s]:[%s]. Exiting.\n", files.kind,
              f.first.c_str(), f.second.c_str(), strerror(errno));
      return STATUS_FAILED;
    }
  }
  files.written.clear();
  return STATUS_OK;
}

void discard_products(ProductFiles& files) {
  for (const auto& f : files.written) remove(f.first.c_str());
  files.written.clear();
}
