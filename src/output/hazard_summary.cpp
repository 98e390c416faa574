/*
 * Builds the summary of a hazard run as one JSON object and returns it as text. ordered_json keeps
 * keys in the order they are added, so the order of the statements is the order of the output.
 * Values come from the HazardSummary, while the configured settings of the sampling, model,
 * aggregation, wind sections are added by put_keywords. Several parts depend on how the run was
 * made: some keys are left out, and others change their form.
 */
#include "output/hazard_summary.hpp"

#include <nlohmann/json.hpp>

#include "output/summary_inputs.hpp"
#include "output/summary_keywords.hpp"

using nlohmann::ordered_json;

namespace {

// Each month with runs, with its products' directory, then each month asked for without a run.
ordered_json months_json(const HazardSummary& s) {
  ordered_json with = ordered_json::array(), without = ordered_json::array();
  for (int m = 1; m <= MONTHS; m++) {
    char dir[16];
    snprintf(dir, sizeof dir, "month_%02d", m);
    // Months count from 1 but the array and the mask from 0: March is m = 3, read at month_runs[2]
    // and bit 2 of months_asked. Runs are tested first, so a month that has some is listed whether
    // or not its bit is set; one with neither appears in neither list.
    if (s.month_runs[m - 1] > 0)
      with.push_back({{"month", m}, {"runs", s.month_runs[m - 1]}, {"dir", dir}});
    else if ((s.months_asked >> (m - 1)) & 1u)
      without.push_back(m);
  }
  return ordered_json{{"grouped_by", "the UTC month of each run's wind_time"},
                      {"months", with},
                      {"months_without_runs", without}};
}

}  // namespace

std::string hazard_summary_json(const HazardSummary& s) {
  // Dereferenced at once, so `config` must be set, unlike the samples, wind source, coordinates
  // and grid, which may be null.
  const Configuration& config = *s.config;
  ordered_json j;
  j["program"] = "vulmar";
  j["version"] = s.version;
  j["mode"] = "hazard";
  ordered_json inputs = summary_inputs(s.input_paths, s.input_sha256, s.wind_source, s.wind_file_sha256);
  if (s.samples_path != nullptr)
    inputs["samples"] = ordered_json{{"path", s.samples_path}, {"sha256", s.samples_sha256}};
  for (const HazardSummary::ListInput& list : s.lists)
    inputs[list.key] = ordered_json{{"path", list.path}, {"sha256", list.sha256}};
  j["inputs"] = inputs;
  j["runs"] = s.runs;
  // `sampling` is a plain string when the runs come from a samples file and an object when they
  // are drawn, so a reader has to expect both.
  if (s.samples_path != nullptr) {
    j["sampling"] = "samples file";
  } else {
    // A reference into `j`: add no key to `j` while it is in use, because ordered_json keeps its
    // members in a vector and may move them as it grows.
    ordered_json& sampling = j["sampling"];
    sampling = ordered_json{{"seed", s.seed},
                            {"seed_from", s.seed_fixed ? "VULMAR_SEED" : "clock"},
                            {"generator", "SplitMix64 of (seed, run, draw)"}};
    put_keywords(sampling, config, SummaryOf::HAZARD, SummarySection::SAMPLING);
    // A negative count means there is none to report and leaves the key out; a count of 0 is
    // written.
    if (s.runs_with_mass_outside_box >= 0)
      sampling["runs_with_mass_outside_box"] = s.runs_with_mass_outside_box;
  }
  put_keywords(j["model"], config, SummaryOf::HAZARD, SummarySection::MODEL);
  // Fine ash falling as aggregates, only when it does (the configured values, but for the
  // fraction when the runs have their own).
  if (config.eruption.aggregation.fraction > 0.0 || s.fractions_vary)
    put_keywords(j["aggregation"], config, SummaryOf::HAZARD, SummarySection::AGGREGATION);
  ordered_json wind{{"kind", s.wind_kind}, {"follows_plume", 1}};
  put_keywords(wind, config, SummaryOf::HAZARD, SummarySection::WIND);
  j["wind"] = wind;
  if (s.wind_source != nullptr) {
    const WindSource& w = *s.wind_source;
    ordered_json nodes = ordered_json::array();
    for (const WindSourceNode& n : w.nodes)
      nodes.push_back({{"longitude", n.longitude}, {"latitude", n.latitude}, {"weight", n.weight}});
    // With drawn times the count is named "steps", with times from the samples "distinct_times";
    // the value is wind_span.steps either way.
    j["wind_source"] = ordered_json{
        {"file", w.file},
        {"layout", w.layout},
        {"vent", {{"longitude", w.vent.longitude}, {"latitude", w.vent.latitude}}},
        {"nodes", nodes},
        {"times", s.wind_span.drawn ? "drawn uniformly among the steps" : "the samples' wind_time"},
        {"from", s.wind_span.from},
        {"to", s.wind_span.to},
        {s.wind_span.drawn ? "steps" : "distinct_times", s.wind_span.steps},
    };
    if (!w.files.empty()) j["wind_source"]["files"] = w.files;
  }
  // An empty name is treated like no coordinate system, and the key is left out.
  if (s.coordinates != nullptr && s.coordinates->name[0] != '\0')
    j["coordinate_system"] = ordered_json{{"name", s.coordinates->name}};
  // Without a grid the key is still there, as null, whereas an absent wind source or coordinate
  // system has no key at all.
  if (s.grid != nullptr)
    j["grid"] = ordered_json{{"west", s.grid->west},       {"south", s.grid->south},
                             {"spacing", s.grid->spacing}, {"elevation", s.grid->elevation},
                             {"ncols", s.grid->ncols},     {"nrows", s.grid->nrows}};
  else
    j["grid"] = nullptr;
  j["points"] = s.points;
  j["thresholds_kg_m2"] = s.thresholds;
  j["probabilities_percent"] = s.probabilities;
  j["nan_loads"] = ordered_json{{"grid", s.nan_node_loads},
                                {"points", s.nan_point_loads},
                                {"runs_with_beta_nan_reports", s.runs_with_nan_reports}};
  if (s.by_month) j["by_month"] = months_json(s);
  j["products"] = s.products;
  j["threads"] = s.threads;
  j["ranks"] = s.ranks;
  j["wall_time_s"] = s.wall_time_s;
  // A wall time of 0 gives a rate of 0 instead of a division by zero; 500 runs in 250 s give 2.
  j["runs_per_second"] = s.wall_time_s > 0 ? (double)s.runs / s.wall_time_s : 0.0;
  return j.dump(2) + "\n";
}
