/*
 * Runs the built program for the tests and turns what it leaves into strings and numbers. A
 * TempDir gives a run its directory, write_file puts the inputs there, one of two runners starts
 * the program, and the text helpers cut up the results. Only the second runner can signal the
 * program midway.
 */
#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vulmar-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) abort();
  path = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A file that cannot be opened reads as an empty string; file_exists tells it from an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// `args` is left unquoted for the shell to split, and `env` holds assignments placed before the
// program. The status is -1 if the shell did not exit normally.
RunResult run_vulmar(const std::string& dir, const std::string& args, const std::string& env) {
  std::string cmd = "cd '" + dir + "' && " + env + " '" VULMAR_BINARY "' " + args +
                    " >stdout.txt 2>stderr.txt </dev/null";
  int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(dir + "/stdout.txt");
  r.err = read_file(dir + "/stderr.txt");
  std::remove((dir + "/stdout.txt").c_str());
  std::remove((dir + "/stderr.txt").c_str());
  return r;
}

// Sends `sig` once `awaited` is created in or moved into `watched`, a directory that must already
// exist. The watch is set before the fork, so an early file is not missed. Returns the raw wait
// status, not an exit code as run_vulmar does.
int run_vulmar_signalled_at(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& watched,
                            const std::string& awaited, int sig, bool* appeared) {
  *appeared = false;
  const int notes = inotify_init1(IN_CLOEXEC);
  if (notes < 0 || inotify_add_watch(notes, (dir + "/" + watched).c_str(), IN_CREATE | IN_MOVED_TO) < 0) abort();
  std::vector<char*> argv = {(char*)"vulmar"};
  for (const std::string& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  // Text still buffered here would be copied into the child, whose freopen would write it a second
  // time.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    for (const std::string& e : env) putenv((char*)e.c_str());
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(VULMAR_BINARY, argv.data());
    _exit(121);
  }
  int status = 0;
  alignas(struct inotify_event) char events[4096];
  while (!*appeared) {
    struct pollfd p = {notes, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {  // nothing made yet: unless the program has ended, wait on
      if (waitpid(pid, &status, WNOHANG) == pid) {
        close(notes);
        return status;
      }
      continue;
    }
    const ssize_t n = read(notes, events, sizeof events);
    // One read can bring several events, each a 16-byte header and `len` bytes of padded name:
    // with len 16 the next starts 32 bytes on.
    for (ssize_t at = 0; at < n && !*appeared;) {
      const struct inotify_event* e = (const struct inotify_event*)(events + at);
      if (e->len > 0 && awaited == e->name) {
        // The child has not been waited for yet, so even if it has ended, its pid cannot belong to
        // another process.
        kill(pid, sig);
        *appeared = true;
      }
      at += (ssize_t)sizeof(struct inotify_event) + e->len;
    }
  }
  waitpid(pid, &status, 0);
  close(notes);
  return status;
}

std::string stream_text(FILE* f) {
  fflush(f);
  rewind(f);
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// Values start at the seventh line. Two spaces in a row yield an empty word, which strtod reads as
// 0.
std::vector<double> grid_values(const std::string& text) {
  std::vector<double> v;
  std::vector<std::string> lines = lines_of(text);
  for (size_t k = 6; k < lines.size(); k++)
    for (const std::string& w : split(lines[k], ' ')) v.push_back(strtod(w.c_str(), nullptr));
  return v;
}

// Counts newlines, so an unterminated last line is left out here but included by lines_of.
int count_lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; std::getline(in, word, by);) words.push_back(word);
  return words;
}

std::set<std::string> image_sources(const std::string& page) {
  std::set<std::string> found;
  for (size_t at = 0; (at = page.find("src=\"", at)) != std::string::npos;) {
    at += 5;
    // Without a closing quote, substr takes the rest of the page.
    found.insert(page.substr(at, page.find('"', at) - at));
  }
  return found;
}
