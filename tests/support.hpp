// Helpers shared by the tests: temporary directories, files, and running the program.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed when the object goes.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// The fields of `line` between the separators `by` (a last empty field is dropped).
std::vector<std::string> split(const std::string& line, char by);
bool file_exists(const std::string& path);
// Everything written to `f` so far (flushed and rewound first).
std::string stream_text(FILE* f);
int count_lines(const std::string& s);
// The values of an ESRI ASCII grid's text, rows from the north as written.
std::vector<double> grid_values(const std::string& text);
bool ends_with(const std::string& s, const std::string& tail);
// The files an HTML page shows: every src="..." of it.
std::set<std::string> image_sources(const std::string& page);

// What a run of the program left: its streams and status.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the program in `dir` with `args` (a shell-quoted argument string) and `env` (assignments
// such as "VULMAR_SEED=1" placed before the command).
RunResult run_vulmar(const std::string& dir, const std::string& args, const std::string& env = "");

// Runs the program in `dir` with the arguments `args` and the environment `env` ("NAME=value"
// each, added to the test's), its streams to /dev/null, and sends it `sig` the moment a file
// named `awaited` is made in the directory DIR/`watched` (as the program makes a temporary file,
// so that a signal lands while it is there). Returns how the program ended (a wait status);
// *appeared says whether the file was made.
int run_vulmar_signalled_at(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& watched,
                            const std::string& awaited, int sig, bool* appeared);
