#include "output/report_files.hpp"

#include <sys/stat.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/refusals.hpp"
#include "output/summary_inputs.hpp"
#include "output/summary_keywords.hpp"
#include "output/written_file.hpp"

using nlohmann::ordered_json;

namespace {

Status cannot_write(const char* path, int err) { return refuse_file("write", "report", path, err); }

// Closes `out`, opened at `path`, and says whether everything reached the file.
Status close_report_file(FILE* out, const char* path) {
  int err;
  if (close_written_file(out, &err) == STATUS_OK) return STATUS_OK;
  return cannot_write(path, err != 0 ? err : EIO);
}

// The SHA-256 of the file at `path` in hex, or an empty string when it cannot be read.
std::string sha256_of(const char* path) {
  FILE* in = fopen(path, "rb");
  if (in == nullptr) return std::string();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  unsigned char buffer[65536];
  size_t n;
  // ok is tested before the read, so a digest that failed to start or to update ends the loop. The
  // file passes through in pieces of 64 KiB, so its size does not matter to memory.
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = EVP_DigestUpdate(ctx, buffer, n) == 1;
  // fread returns 0 at the end of the file and on an error alike; without this test a partly read
  // file would get a hash that looks valid.
  ok = ok && !ferror(in);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  // Freeing a null context does nothing, so every outcome after the open shares this cleanup.
  EVP_MD_CTX_free(ctx);
  fclose(in);
  if (!ok) return std::string();
  std::string hex;
  // Two hex digits and the terminating zero. The 32 bytes of a SHA-256 give 64 characters, so an
  // empty string can serve as the failure value.
  char two[3];
  for (unsigned int k = 0; k < length; k++) {
    snprintf(two, sizeof two, "%02x", digest[k]);
    hex += two;
  }
  return hex;
}

// The count is left out because spreads writes one for the whole group. A NaN, as an empty set
// gives, comes out as null in the JSON text.
ordered_json spread_json(const Spread& s) {
  return ordered_json{{"min", s.min}, {"p5", s.p5}, {"median", s.median}, {"p95", s.p95},
                      {"max", s.max}};
}

// The spreads of the four parameters (with `fraction`, the aggregated fraction after them) and
// the misfit over the searches `keep` lets through.
template <typename Keep>
ordered_json spreads(const std::vector<SearchResult>& results, bool fraction, Keep keep) {
  std::vector<double> mass, alpha, median, height, fractions, misfit;
  for (const SearchResult& r : results) {
    if (std::isnan(r.misfit) || !keep(r)) continue;  // a NaN misfit takes part in no statistic
    mass.push_back(r.eruption_mass);
    alpha.push_back(r.alpha);
    median.push_back(r.median_grainsize);
    height.push_back(r.plume_height);
    fractions.push_back(r.aggregate_fraction);
    misfit.push_back(r.misfit);
  }
  ordered_json j{{"count", (int)misfit.size()},
                 {"eruption_mass", spread_json(spread_of(mass))},
                 {"alpha", spread_json(spread_of(alpha))},
                 {"median_grainsize", spread_json(spread_of(median))},
                 {"plume_height", spread_json(spread_of(height))}};
  if (fraction) j["aggregate_fraction"] = spread_json(spread_of(fractions));
  j["misfit"] = spread_json(spread_of(misfit));
  return j;
}

}  // namespace

std::string file_sha256(const char* path) { return sha256_of(path); }

Spread spread_of(std::vector<double> values) {
  // NaNs must go before the sort: they compare false with everything, which breaks the ordering
  // std::sort requires. The vector was passed by value, so the caller's order is untouched.
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
  std::sort(values.begin(), values.end());
  const double nan = NAN;
  const int32_t n = (int32_t)values.size();
  // Has to come before the percentiles: front, back and position 1 do not exist in an empty
  // vector.
  if (n == 0) return {0, nan, nan, nan, nan, nan};
  // ceil(p n / 100) in whole numbers; position 1 at the least.
  auto at = [&](int p) { return values[(size_t)((p * (int64_t)n + 99) / 100) - 1]; };
  // With n = 20, p95 is (1900 + 99) / 100 = 19, so index 18, and the median is position 10, the
  // lower of the two middle values and not their mean. With n = 1 each position comes to 1.
  return {n, values.front(), at(5), at(50), at(95), values.back()};
}

Status write_results_csv(const char* path, const std::vector<unsigned int>& seeds,
                         const std::vector<SearchResult>& results, bool fraction) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) return cannot_write(path, errno);
  fprintf(out, "search,seed,eruption_mass_kg,alpha,median_phi,plume_height_m,%smisfit\n",
          fraction ? "aggregate_fraction," : "");
  for (size_t k = 0; k < results.size(); k++) {
    const SearchResult& r = results[k];
    fprintf(out, "%zu,%u,%.17g,%.17g,%.17g,%.17g,", k, k < seeds.size() ? seeds[k] : 0u,
            r.eruption_mass, r.alpha, r.median_grainsize, r.plume_height);
    if (fraction) fprintf(out, "%.17g,", r.aggregate_fraction);
    fprintf(out, "%.17g\n", r.misfit);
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
    // The difference is positive where the model gives too much: 5 computed against 4 observed
    // gives 1, and then a ratio of 1.25.
    fprintf(out, "%.17g,%.17g,%.17g,%.17g,", p.elevation, p.observed_mass, p.calculated_mass,
            p.calculated_mass - p.observed_mass);
    // The comma before this field is already written, so a skipped ratio leaves an empty field and
    // the columns after it keep their places.
    if (p.observed_mass != 0.0) fprintf(out, "%.17g", p.calculated_mass / p.observed_mass);
    if (lonlat) fprintf(out, ",%.17g,%.17g", p.easting, p.northing);
    fputc('\n', out);
  }
  return close_report_file(out, path);
}

namespace {

// The three input files and, when fitted, the sieve data: each path and SHA-256.
ordered_json inputs_json(const ReportSummary& s) {
  ordered_json inputs = summary_inputs(s.input_paths, s.input_sha256, s.wind_source, s.wind_file_sha256);
  if (s.grain_sizes != nullptr)
    inputs["grain_sizes"] =
        ordered_json{{"path", s.grain_sizes_path}, {"sha256", s.grain_sizes_sha256}};
  return inputs;
}

// The search's settings; its misfit named by the kind's header word, with "+classes" when the
// grain sizes are fitted too.
ordered_json search_json(const ReportSummary& s) {
  const bool grain_sizes = s.grain_sizes != nullptr;
  ordered_json search;
  put_keywords(search, *s.config, SummaryOf::INVERSION, SummarySection::SEARCH, grain_sizes);
  search["misfit"] = grain_sizes ? std::string(s.misfit_name) + "+classes" : s.misfit_name;
  return search;
}

// The configuration as read: the eruption's keywords (and how the inputs gave coordinates and
// wind, only when not as by default: the vent is then in the metres of the coordinate system and
// was given in degrees), the aggregates' when they form, and the coordinate system.
void put_configuration(ordered_json& j, const ReportSummary& s) {
  put_keywords(j["configuration"], *s.config, SummaryOf::INVERSION, SummarySection::CONFIGURATION);
  if (s.config->eruption.aggregation.fraction > 0.0 ||
      aggregate_fraction_searched(s.config->search.box)) {
    ordered_json& aggregation = j["aggregation"];
    put_keywords(aggregation, *s.config, SummaryOf::INVERSION, SummarySection::AGGREGATION);
    aggregation["aggregated_mass_fraction"] = s.aggregated_mass_fraction;
  }
  if (s.coordinates != nullptr && s.coordinates->name[0] != '\0') {
    ordered_json system{{"name", s.coordinates->name}};
    if (s.coordinates->projects_inputs == 1) {
      system["vent_longitude"] = s.coordinates->vent_as_read.longitude;
      system["vent_latitude"] = s.coordinates->vent_as_read.latitude;
    }
    j["coordinate_system"] = system;
  }
}

// The column's levels, directions back in degrees.
ordered_json wind_levels_json(const WindProfile& wind) {
  ordered_json levels = ordered_json::array();
  for (int32_t k = 0; k < wind.count; k++) {
    const WindLevel& w = wind.levels[k];
    levels.push_back(ordered_json{{"height_m", w.wind_height},
                                  {"speed_m_s", w.wind_speed},
                                  {"direction_deg", w.wind_direction / RADIANS_PER_DEGREE}});
  }
  return levels;
}

// Where a reanalysis wind came from.
ordered_json wind_source_json(const WindSource& w) {
  ordered_json nodes = ordered_json::array(), steps = ordered_json::array();
  for (const WindSourceNode& n : w.nodes)
    nodes.push_back(
        ordered_json{{"longitude", n.longitude}, {"latitude", n.latitude}, {"weight", n.weight}});
  for (int32_t k = 0; k < w.step_count; k++)
    steps.push_back(ordered_json{{"time", w.steps[k].time}, {"weight", w.steps[k].weight}});
  ordered_json source{
      {"kind", w.kind},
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
  if (!w.files.empty()) source["files"] = w.files;
  return source;
}

// The best search (the least misfit, the earliest of equals, as the run picks it) and the
// spreads of all searches and of those within 10 percent of the best.
void put_best_and_spread(ordered_json& j, const ReportSummary& s) {
  const std::vector<SearchResult>& results = *s.results;
  const bool fraction = aggregate_fraction_searched(s.config->search.box);
  int best = -1;
  for (size_t k = 0; k < results.size(); k++)
    if (!std::isnan(results[k].misfit) &&
        (best < 0 || results[k].misfit < results[(size_t)best].misfit))
      best = (int)k;
  if (best >= 0) {
    const SearchResult& b = results[(size_t)best];
    j["best"] = ordered_json{{"search", best},
                             {"seed", (*s.seeds)[(size_t)best]},
                             {"eruption_mass", b.eruption_mass},
                             {"alpha", b.alpha},
                             {"median_grainsize", b.median_grainsize},
                             {"plume_height", b.plume_height}};
    if (fraction) j["best"]["aggregate_fraction"] = b.aggregate_fraction;
    j["best"]["misfit"] = b.misfit;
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
      {"all", spreads(results, fraction, [](const SearchResult&) { return true; })},
      {"within_10_percent",
       spreads(results, fraction, [&](const SearchResult& r) {
         return r.misfit - best_misfit <= 0.1 * std::fabs(best_misfit);
       })},
  };
}

}  // namespace

std::string summary_json_text(const ReportSummary& s) {
  ordered_json j;
  j["program"] = "vulmar";
  j["version"] = s.version;
  j["inputs"] = inputs_json(s);
  put_configuration(j, s);
  j["search"] = search_json(s);
  if (s.grain_sizes != nullptr) {
    const GrainSizeData& g = *s.grain_sizes;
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
  j["wind_levels"] = wind_levels_json(*s.wind);
  // Only a reanalysis wind says where it came from: a text wind's summary stays as it was.
  if (s.wind_source != nullptr && s.wind_source->reanalysis)
    j["wind_source"] = wind_source_json(*s.wind_source);
  put_best_and_spread(j, s);
  // A path is bytes, not always UTF-8 (a Latin-1 file name): a byte JSON cannot hold becomes
  // U+FFFD rather than ending the run.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

Status hash_input(const char* path, std::string* hex) {
  *hex = sha256_of(path);
  if (!hex->empty()) return STATUS_OK;
  fprintf(stderr, "Cannot read input file=[%s] for its SHA-256:[%s]. Exiting.\n", path,
          strerror(errno));
  return STATUS_FAILED;
}

Status hash_inputs(const char* const paths[3], std::string hashes[3]) {
  for (int k = 0; k < 3; k++) {
    // A wind given as a directory is hashed file by file (hash_wind_files).
    struct stat st;
    if (k == 2 && stat(paths[k], &st) == 0 && S_ISDIR(st.st_mode)) {
      hashes[k].clear();
      continue;
    }
    if (hash_input(paths[k], &hashes[k]) != STATUS_OK) return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status hash_wind_files(const WindSource& wind, std::vector<std::string>& hashes) {
  hashes.clear();
  for (const std::string& file : wind.files) {
    hashes.emplace_back();
    if (hash_input(file.c_str(), &hashes.back()) != STATUS_OK) return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status write_summary_json(const char* path, const ReportSummary& s) {
  // The text is complete before the file is opened, so an exception while building it leaves an
  // existing summary untouched.
  std::string text = summary_json_text(s);
  FILE* out = fopen(path, "w");
  if (out == nullptr) return cannot_write(path, errno);
  // A short write sets the stream's error flag, which close_report_file looks at, so the return
  // value is not needed here.
  fwrite(text.data(), 1, text.size(), out);
  return close_report_file(out, path);
}
