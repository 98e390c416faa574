// The progress line of a run whose standard error is a terminal: it is drawn after each search,
// and erased before anything else goes to standard error and before the program ends, so that
// what the terminal finally shows is exactly what a run without a terminal writes there.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "small_run.hpp"
#include "support.hpp"

namespace {

const std::string ERASE = "\r\033[K";

struct TerminalRun {
  bool started;  // false when no pseudo-terminal could be made
  int status;
  std::string terminal;  // every byte written to the terminal
  std::string out;
};

// Runs the program in `dir` with standard error (and input) on a pseudo-terminal in raw mode,
// so that the bytes arrive untranslated, and standard output in a file; `options` come before
// the three files.
TerminalRun run_on_terminal(const std::string& dir, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"vulmar"};
  args.insert(args.end(), options.begin(), options.end());
  for (const char* file : {"config.txt", "points.txt", "wind.txt"}) args.push_back(file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TerminalRun r{false, -1, "", ""};
  struct termios raw;
  cfmakeraw(&raw);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid < 0) return r;
  r.started = true;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    setenv("VULMAR_SEED", "424242", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    execv(VULMAR_BINARY, argv.data());
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      r.terminal.append(buffer, (size_t)n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the program has ended and closed its side
  }
  close(master);
  int raw_status = 0;
  waitpid(pid, &raw_status, 0);
  r.status = WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1;
  r.out = read_file(dir + "/stdout.txt");
  return r;
}

// What the terminal shows in the end: an erase takes the cursor back to the start of its line
// and clears what stands there.
std::string shown(const std::string& bytes) {
  std::string screen;
  size_t line_start = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes.compare(i, ERASE.size(), ERASE) == 0) {
      screen.resize(line_start);
      i += ERASE.size();
      continue;
    }
    screen += bytes[i];
    if (bytes[i] == '\n') line_start = screen.size();
    i++;
  }
  return screen;
}

struct Files {
  TempDir dir;
  explicit Files(const std::string& extra_config = "") {
    write_file(dir.file("config.txt"), CONFIG + extra_config);
    write_file(dir.file("points.txt"), POINTS);
    write_file(dir.file("wind.txt"), WIND);
  }
};

// A summary that cannot be created writes its message after the last progress line.
TEST(Progress, DrawnOnATerminalAndErasedBeforeOtherTextAndAtTheEnd) {
  Files plain;
  Files on_terminal;
  ASSERT_EQ(mkdir(plain.dir.file("plume2.dat").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(on_terminal.dir.file("plume2.dat").c_str(), 0755), 0);
  RunResult expected = run_vulmar(plain.dir.path, ARGS, "OMP_NUM_THREADS=1 VULMAR_SEED=424242");
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_NE(expected.err.find("Cannot output parameters to file"), std::string::npos);

  TerminalRun r = run_on_terminal(on_terminal.dir.path);
  if (!r.started) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(r.status, 0) << r.terminal;
  EXPECT_NE(r.terminal.find("search 1 of 100, best misfit "), std::string::npos) << r.terminal;
  EXPECT_NE(r.terminal.find("search 100 of 100, best misfit "), std::string::npos);
  EXPECT_EQ(shown(r.terminal), expected.err);
  EXPECT_EQ(r.out, expected.out);
}

// The posterior's sampler draws its line as the searches do theirs (its last step at least), and
// erases it before the seed's line is followed by anything else.
TEST(Progress, ThePosteriorsStepsOnATerminal) {
  // A known error: the scenario's three points are too few to infer it.
  const std::string short_run =
      "SEARCHES 3\nPOSTERIOR_STEPS 300\nPOSTERIOR_WALKERS 8\nLOAD_ERROR 1\n";
  Files plain(short_run);
  Files on_terminal(short_run);
  RunResult expected =
      run_vulmar(plain.dir.path, "--posterior post " + ARGS, "OMP_NUM_THREADS=1 VULMAR_SEED=424242");
  ASSERT_EQ(expected.status, 0) << expected.err;
  TerminalRun r = run_on_terminal(on_terminal.dir.path, {"--posterior", "post"});
  if (!r.started) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(r.status, 0) << r.terminal;
  EXPECT_NE(r.terminal.find("search 3 of 3, best misfit "), std::string::npos) << r.terminal;
  EXPECT_NE(r.terminal.find("step 300 of 300, acceptance "), std::string::npos) << r.terminal;
  EXPECT_EQ(shown(r.terminal), expected.err);
  EXPECT_EQ(r.out, expected.out);
}

}  // namespace
