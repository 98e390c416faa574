// Where a command's products go, by name ("mean.tif"), as the map writers ask for them: the
// path each is written at, and what is done with it once it is complete.
#pragma once

#include <functional>
#include <string>

#include "core/status.hpp"

struct ProductPlace {
  std::function<std::string(const std::string& name)> path_for;
  std::function<Status(const std::string& name, const std::string& written)> complete;
};
