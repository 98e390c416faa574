/*
 * Builds the JSON object of the input files by role, then swaps the wind's hash for a file list
 * when the wind has files and hashes for them.
 */
#include "output/summary_inputs.hpp"

using nlohmann::ordered_json;

ordered_json summary_inputs(const char* const paths[3], const std::string* hashes, const WindSource* wind,
                            const std::vector<std::string>* file_hashes) {
  const char* const roles[3] = {"config", "points", "wind"};
  ordered_json inputs;
  for (int k = 0; k < 3; k++)
    inputs[roles[k]] = ordered_json{{"path", paths[k]}, {"sha256", hashes[k]}};
  if (wind != nullptr && !wind->files.empty() && file_hashes != nullptr) {
    ordered_json files = ordered_json::array();
    // The shorter list ends the loop, so each path listed has its hash.
    for (size_t k = 0; k < wind->files.size() && k < file_hashes->size(); k++)
      files.push_back(ordered_json{{"path", wind->files[k]}, {"sha256", (*file_hashes)[k]}});
    // Assigning to the existing key keeps "wind" third.
    inputs["wind"] = ordered_json{{"path", paths[2]}, {"files", files}};
  }
  return inputs;
}
