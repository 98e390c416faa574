#include "output/report_files.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "output/written_file.hpp"

using nlohmann::ordered_json;

namespace {

Status cannot_write(const char* path, int err) {
  fprintf(stderr, "Cannot write report file=[%s]:[%s]. Exiting.\n", path, strerror(err));
  return STATUS_FAILED;
}

// Closes `out`, opened at `path`, and says whether everything reached the file.
Status close_report_file(FILE* out, const char* path) {
  int err;
  return close_written_file(out, &err) ? STATUS_OK : cannot_write(path, err != 0 ? err : EIO);
}

// The SHA-256 of the file at `path` in hex, or an empty string when it cannot be read.
std::string sha256_of(const char* path) {
  FILE* in = fopen(path, "rb");
  if (in == nullptr) return std::string();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  unsigned char buffer[65536];
  size_t n;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = EVP_DigestUpdate(ctx, buffer, n) == 1;
  ok = ok && !ferror(in);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  fclose(in);
  if (!ok) return std::string();
  std::string hex;
  char two[3];
  for (unsigned int k = 0; k < length; k++) {
    snprintf(two, sizeof two, "%02x", digest[k]);
    hex += two;
  }
  return hex;
}

ordered_json spread_json(const Spread& s) {
  return ordered_json{{"min", s.min}, {"p5", s.p5}, {"median", s.median}, {"p95", s.p95},
                      {"max", s.max}};
}

// The spreads of the four parameters and the misfit over the searches `keep` lets through.
template <typename Keep>
ordered_json spreads(const std::vector<SearchResult>& results, Keep keep) {
  std::vector<double> mass, alpha, median, height, misfit;
  for (const SearchResult& r : results) {
    if (std::isnan(r.misfit) || !keep(r)) continue;  // a NaN misfit takes part in no statistic
    mass.push_back(r.eruption_mass);
    alpha.push_back(r.alpha);
    median.push_back(r.median_grainsize);
    height.push_back(r.plume_height);
    misfit.push_back(r.misfit);
  }
  return ordered_json{{"count", (int)misfit.size()},
                      {"eruption_mass", spread_json(spread_of(mass))},
                      {"alpha", spread_json(spread_of(alpha))},
                      {"median_grainsize", spread_json(spread_of(median))},
                      {"plume_height", spread_json(spread_of(height))},
                      {"misfit", spread_json(spread_of(misfit))}};
}

}  // namespace

std::string file_sha256(const char* path) { return sha256_of(path); }

Spread spread_of(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
  std::sort(values.begin(), values.end());
  const double nan = NAN;
  const int32_t n = (int32_t)values.size();
  if (n == 0) return {0, nan, nan, nan, nan, nan};
  // ceil(p n / 100) in whole numbers; position 1 at the least.
  auto at = [&](int p) { return values[(size_t)((p * (int64_t)n + 99) / 100) - 1]; };
  return {n, values.front(), at(5), at(50), at(95), values.back()};
}

Status write_results_csv(const char* path, const std::vector<unsigned int>& seeds,
                         const std::vector<SearchResult>& results) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) return cannot_write(path, errno);
  fprintf(out, "search,seed,eruption_mass_kg,alpha,median_phi,plume_height_m,misfit\n");
  for (size_t k = 0; k < results.size(); k++) {
    const SearchResult& r = results[k];
    fprintf(out, "%zu,%u,%.17g,%.17g,%.17g,%.17g,%.17g\n", k, k < seeds.size() ? seeds[k] : 0u,
            r.eruption_mass, r.alpha, r.median_grainsize, r.plume_height, r.misfit);
  }
  return close_report_file(out, path);
}

Status write_fit_csv(const char* path, const PointSet& pts) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) return cannot_write(path, errno);
  // Points given in longitude and latitude: those first, as read, and the metres last.
  const bool lonlat = pts.as_read != nullptr;
  fprintf(out, "%s,elevation_m,observed_kg_m2,computed_kg_m2,"
               "computed_minus_observed_kg_m2,computed_over_observed%s\n",
          lonlat ? "longitude_deg,latitude_deg" : "easting_m,northing_m", lonlat ? ",x_m,y_m" : "");
  for (int32_t i = 0; i < pts.count; i++) {
    const Point& p = pts.points[i];
    if (lonlat)
      fprintf(out, "%.17g,%.17g,", pts.as_read[i].longitude, pts.as_read[i].latitude);
    else
      fprintf(out, "%.17g,%.17g,", p.easting, p.northing);
    fprintf(out, "%.17g,%.17g,%.17g,%.17g,", p.elevation, p.observed_mass, p.calculated_mass,
            p.calculated_mass - p.observed_mass);
    if (p.observed_mass != 0.0) fprintf(out, "%.17g", p.calculated_mass / p.observed_mass);
    if (lonlat) fprintf(out, ",%.17g,%.17g", p.easting, p.northing);
    fputc('\n', out);
  }
  return close_report_file(out, path);
}

// The summary's JSON text.
static std::string summary_json_text(const ReportSummary& s) {
  const std::string* hashes = s.input_sha256;
  const Eruption& e = s.config->eruption;
  const SearchSettings& search = s.config->search;
  const std::vector<SearchResult>& results = *s.results;
  const char* const file_roles[3] = {"config", "points", "wind"};

  ordered_json j;
  j["program"] = "vulmar";
  j["version"] = s.version;
  ordered_json inputs;
  for (int k = 0; k < 3; k++)
    inputs[file_roles[k]] = ordered_json{{"path", s.input_paths[k]}, {"sha256", hashes[k]}};
  j["inputs"] = inputs;
  j["configuration"] = ordered_json{
      {"PLUME_MODEL", e.plume_model},
      {"PLUME_RATIO", e.plume_ratio},
      {"COLUMN_BETA", e.column_beta},
      {"ALPHA", e.alpha},
      {"BETA", e.beta},
      {"PLUME_HEIGHT", e.plume_height},
      {"ERUPTION_MASS", e.eruption_mass},
      {"MAX_GRAINSIZE", e.max_grainsize},
      {"MIN_GRAINSIZE", e.min_grainsize},
      {"PART_STEPS", e.part_steps},
      {"MEDIAN_GRAINSIZE", e.median_grainsize},
      {"STD_GRAINSIZE", e.std_grainsize},
      {"PUMICE_DENSITY", e.pumice_density},
      {"LITHIC_DENSITY", e.lithic_density},
      {"COL_STEPS", e.col_steps},
      {"DIFFUSION_COEFFICIENT", e.diffusion_coefficient},
      {"FALL_TIME_THRESHOLD", e.fall_time_threshold},
      {"EDDY_CONST", e.eddy_const},
      {"VENT_EASTING", e.vent_easting},
      {"VENT_NORTHING", e.vent_northing},
      {"VENT_ELEVATION", e.vent_elevation},
  };
  // How the inputs gave coordinates and wind, only when not as by default: the vent above is
  // then in the metres of the system named here, and was given in degrees.
  ordered_json& configured = j["configuration"];
  if (s.config->lonlat != 0) configured["LONLAT"] = s.config->lonlat;
  if (s.config->wind_from != 0) configured["WIND_FROM"] = s.config->wind_from;
  // The aggregates of fine ash, only when they form.
  const Aggregation& agg = e.aggregation;
  if (agg.fraction > 0.0)
    j["aggregation"] = ordered_json{{"AGGREGATE_FRACTION", agg.fraction},
                                    {"AGGREGATE_FROM_PHI", agg.from_phi},
                                    {"AGGREGATE_PHI", agg.phi},
                                    {"AGGREGATE_DENSITY", agg.density},
                                    {"aggregated_mass_fraction", s.aggregated_mass_fraction}};
  if (s.coordinates != nullptr && s.coordinates->name[0] != '\0') {
    ordered_json system{{"name", s.coordinates->name}};
    if (s.coordinates->projects_inputs == 1) {
      system["vent_longitude"] = s.coordinates->vent_as_read.longitude;
      system["vent_latitude"] = s.coordinates->vent_as_read.latitude;
    }
    j["coordinate_system"] = system;
  }
  j["search"] = ordered_json{
      {"min_eruption_mass", search.box.min_eruption_mass},
      {"max_eruption_mass", search.box.max_eruption_mass},
      {"min_alpha", search.box.min_alpha},
      {"max_alpha", search.box.max_alpha},
      {"min_median_grainsize", search.box.min_median_grainsize},
      {"max_median_grainsize", search.box.max_median_grainsize},
      {"min_plume_height", search.box.min_plume_height},
      {"max_plume_height", search.box.max_plume_height},
      {"searches", search.searches},
      {"initial_temperature", search.initial_temperature},
      {"minimum_temperature", search.minimum_temperature},
      {"cooling_factor", search.cooling_factor},
      {"max_iterations", search.max_iterations},
      {"misfit", s.misfit_name},
      {"load_floor", search.load_floor},
      {"wind_follows_plume", search.wind_follows_plume},
      {"random_start", search.random_start},
      {"log_mass", search.log_mass},
  };
  if (s.grain_sizes != nullptr) {
    const GrainSizeData& g = *s.grain_sizes;
    j["search"]["misfit"] = std::string(s.misfit_name) + "+classes";
    j["search"]["class_weight"] = search.class_weight;
    j["inputs"]["grain_sizes"] =
        ordered_json{{"path", s.grain_sizes_path}, {"sha256", s.grain_sizes_sha256}};
    j["grain_sizes"] = ordered_json{
        {"bin_edges_phi", std::vector<double>(g.edges, g.edges + g.bins + 1)},
        {"sites", g.sites},
        {"class_weight", g.class_weight}};
  }
  ordered_json seeds{{"from", s.seed_fixed ? "VULMAR_SEED" : "clock"}};
  if (s.seed_fixed) seeds["VULMAR_SEED"] = s.seed_base;
  seeds["per_search"] = *s.seeds;
  j["seeds"] = seeds;
  j["threads"] = s.threads;
  j["ranks"] = s.ranks;
  j["wall_time_s"] = s.wall_time_s;
  ordered_json levels = ordered_json::array();
  for (int32_t k = 0; k < s.wind->count; k++) {
    const WindLevel& w = s.wind->levels[k];
    levels.push_back(ordered_json{{"height_m", w.wind_height},
                                  {"speed_m_s", w.wind_speed},
                                  {"direction_deg", w.wind_direction / RADIANS_PER_DEGREE}});
  }
  j["wind_levels"] = levels;
  // Only a reanalysis wind says where it came from: a text wind's summary stays as it was.
  if (s.wind_source != nullptr && s.wind_source->reanalysis) {
    const WindSource& w = *s.wind_source;
    ordered_json nodes = ordered_json::array(), steps = ordered_json::array();
    for (const WindSourceNode& n : w.nodes)
      nodes.push_back(ordered_json{{"longitude", n.longitude}, {"latitude", n.latitude}, {"weight", n.weight}});
    for (int32_t k = 0; k < w.step_count; k++)
      steps.push_back(ordered_json{{"time", w.steps[k].time}, {"weight", w.steps[k].weight}});
    j["wind_source"] = ordered_json{
        {"kind", "netcdf"},
        {"file", w.file},
        {"read_as", w.layout},
        {"time", w.time},
        {"vent_longitude", w.vent.longitude},
        {"vent_latitude", w.vent.latitude},
        {"nodes", nodes},
        {"steps", steps},
        {"levels", w.levels},
        {"levels_below_vent", w.levels_below_vent},
        {"levels_above_plume_height", w.levels_above_plume},
    };
  }

  // The best: the least misfit, the earliest of equals, as the run picks it.
  int best = -1;
  for (size_t k = 0; k < results.size(); k++)
    if (!std::isnan(results[k].misfit) && (best < 0 || results[k].misfit < results[(size_t)best].misfit))
      best = (int)k;
  if (best >= 0) {
    const SearchResult& b = results[(size_t)best];
    j["best"] = ordered_json{{"search", best},
                             {"seed", (*s.seeds)[(size_t)best]},
                             {"eruption_mass", b.eruption_mass},
                             {"alpha", b.alpha},
                             {"median_grainsize", b.median_grainsize},
                             {"plume_height", b.plume_height},
                             {"misfit", b.misfit}};
    // The best misfit's two parts: the loads' and the grain sizes' (before CLASS_WEIGHT).
    if (s.grain_sizes != nullptr) {
      j["best"]["misfit_of_loads"] = s.load_misfit;
      j["best"]["misfit_of_grain_sizes"] = s.class_misfit;
    }
  } else {
    j["best"] = nullptr;
  }
  const double best_misfit = best >= 0 ? results[(size_t)best].misfit : NAN;
  j["spread"] = ordered_json{
      {"all", spreads(results, [](const SearchResult&) { return true; })},
      {"within_10_percent",
       spreads(results, [&](const SearchResult& r) {
         return r.misfit - best_misfit <= 0.1 * std::fabs(best_misfit);
       })},
  };
  // A path is bytes, not always UTF-8 (a Latin-1 file name): a byte JSON cannot hold becomes
  // U+FFFD rather than ending the run.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

Status hash_inputs(const char* const paths[3], std::string hashes[3]) {
  for (int k = 0; k < 3; k++) {
    hashes[k] = sha256_of(paths[k]);
    if (hashes[k].empty()) {
      fprintf(stderr, "Cannot read input file=[%s] for its SHA-256:[%s]. Exiting.\n", paths[k],
              strerror(errno));
      return STATUS_FAILED;
    }
  }
  return STATUS_OK;
}

Status write_summary_json(const char* path, const ReportSummary& s) {
  std::string text = summary_json_text(s);
  FILE* out = fopen(path, "w");
  if (out == nullptr) return cannot_write(path, errno);
  fwrite(text.data(), 1, text.size(), out);
  return close_report_file(out, path);
}
