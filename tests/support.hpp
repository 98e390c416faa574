// Helpers shared by the tests: temporary directories, files, and running the program.
#pragma once

#include <string>

// A fresh directory under the system's temporary directory, removed when the object goes.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// What a run of the program left: its streams and status.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the program in `dir` with `args` (a shell-quoted argument string) and `env` (assignments
// such as "VULMAR_SEED=1" placed before the command).
RunResult run_vulmar(const std::string& dir, const std::string& args, const std::string& env = "");
