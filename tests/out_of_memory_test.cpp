// A run whose memory runs out where no refusal names the block: one line and status 1 from any
// thread, the watched ".part" files removed, never an abort; the collector's warnings about
// memory dropped; any other fault still an abort. Each case runs in a child process, which the
// handler ends; a real run under an address-space limit last.
#include <fcntl.h>
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/alloc.hpp"
#include "driver/out_of_memory.hpp"
#include "output/part_files.hpp"
#include "small_run.hpp"
#include "support.hpp"

namespace {

const char OUT_OF_MEMORY[] =
    "vulmar: out of memory: the run needs more memory than there is. Exiting.\n";

// How a child ended, and what it wrote on standard error.
struct Ended {
  int status = -1;  // its exit status, or -1 when a signal ended it
  int signal = 0;
  std::string err;
};

// Runs `scenario` in a child whose handlers are installed and whose memory, with `limit` above
// 0, is held to that many bytes; a scenario that returns ends the child with status 0.
Ended in_child(const std::function<void()>& scenario, const std::string& err_path,
               rlim_t limit = 0) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) < 0) _exit(99);
#ifndef VULMAR_PLAIN_ALLOC
    GC_INIT();
#endif
    end_runs_out_of_memory("vulmar");
    if (limit > 0) {
      const rlimit held = {limit, limit};
      if (setrlimit(RLIMIT_AS, &held) != 0) _exit(98);
    }
    // Past a function that throws nothing, as past main: the test's own catching stays out.
    [&]() noexcept { scenario(); }();
    fflush(stderr);
    _exit(0);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  Ended e;
  if (WIFEXITED(wait_status)) e.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) e.signal = WTERMSIG(wait_status);
  e.err = read_file(err_path);
  return e;
}

// A hazard product being written under its temporary name when the memory runs out.
void write_watched_part(const std::string& path) {
  (void)watch_part_file(path);
  write_file(path, "half a product");
}

struct FailureCase {
  const char* name;
  void (*fail)();
  bool real_allocation;  // the allocator itself refuses: not under AddressSanitizer, whose
                         // allocator reports a failed allocation and ends the process itself
};

const FailureCase FAILURES[] = {
    {"bad_alloc on the main thread", [] { throw std::bad_alloc(); }, false},
    {"a vector longer than it can be",
     [] {
       std::vector<double> v;
       v.resize(v.max_size() + 1);
     },
     false},
    {"a vector's growth the memory cannot give",
     [] {
       std::vector<double> v;
       for (size_t n = 1 << 20;; n *= 2) v.resize(n);
     },
     true},
    {"bad_alloc in a thread of its own",
     [] {
       std::thread t([] { throw std::bad_alloc(); });
       t.join();
     },
     false},
    {"a vector's growth that leaves a thread behind",
     [] {
       // Unwinding past a thread still running ends the process at once, the exception not yet
       // caught: only the failed allocation says why.
       std::thread server([] { pause(); });
       std::vector<double> v;
       v.reserve(v.max_size());
       server.join();
     },
     true},
    {"bad_alloc in one thread of an OpenMP team",
     [] {
#pragma omp parallel num_threads(4)
       {
         if (omp_get_thread_num() == omp_get_num_threads() - 1) throw std::bad_alloc();
       }
     },
     false},
};

TEST(OutOfMemory, OneLineAndStatusOneFromAnyThread) {
  for (const FailureCase& c : FAILURES) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    if (c.real_allocation) continue;
#endif
    TempDir dir;
    const std::string part = dir.file("mean.part.asc");
    Ended e = in_child(
        [&] {
          write_watched_part(part);
          c.fail();
        },
        dir.file("err.txt"), c.real_allocation ? (rlim_t)512 << 20 : 0);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, OUT_OF_MEMORY);
    EXPECT_FALSE(file_exists(part));
  }
}

// Another exception that nothing catches is a fault of the program: it still aborts, named.
TEST(OutOfMemory, OtherFaultsStillAbort) {
  TempDir dir;
  Ended e = in_child([] { throw std::runtime_error("a fault"); }, dir.file("err.txt"));
  EXPECT_EQ(e.signal, SIGABRT);
  EXPECT_NE(e.err.find("a fault"), std::string::npos) << e.err;
  EXPECT_EQ(e.err.find("out of memory"), std::string::npos) << e.err;
}

// A real hazard run held to a little less memory than it needs, a mebibyte at a time: whatever
// it cannot have ends it with status 1 and one line, never a signal; the refusals that name what
// they could not allocate below the allocations no refusal names (the factor tables of a run,
// a product's rows), which end it through the handler; no ".part" file left.
TEST(OutOfMemory, ARealRunHeldToLessMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
  TempDir dir;
  std::string config = CONFIG + "HAZARD_RUNS 4\n";
  config.replace(config.find("COL_STEPS 5"), 11, "COL_STEPS 25");
  config.replace(config.find("PART_STEPS 4"), 12, "PART_STEPS 12");
  write_file(dir.file("config.txt"), config);
  write_file(dir.file("points.txt"), POINTS);
  write_file(dir.file("wind.txt"), WIND);
  auto run_under = [&](long mib) {
    std::filesystem::remove_all(dir.file("out"));
    return run_vulmar(dir.path,
                      "--hazard out --grid 497000,567000,1343000,1413000,200 config.txt "
                      "points.txt wind.txt",
                      "VULMAR_SEED=1 OMP_NUM_THREADS=2 prlimit --as=" + std::to_string(mib << 20));
  };
  // The least memory it completes in, to a mebibyte.
  long enough = 4096, short_of = 0;
  ASSERT_EQ(run_under(enough).status, 0);
  while (enough - short_of > 1) {
    const long mid = (enough + short_of) / 2;
    (run_under(mid).status == 0 ? enough : short_of) = mid;
  }
  int through_the_handler = 0;
  for (long mib = enough - 1; mib > enough - 24; mib--) {
    SCOPED_TRACE(mib);
    RunResult r = run_under(mib);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    const std::string last = lines.back() + "\n";
    through_the_handler += last == OUT_OF_MEMORY;
    EXPECT_TRUE(last == OUT_OF_MEMORY || ends_with(last, ". Exiting.\n") ||
                last.rfind("libgomp: Thread creation failed", 0) == 0)
        << last;
    if (std::filesystem::exists(dir.file("out"))) {
      for (const auto& f : std::filesystem::directory_iterator(dir.file("out"))) {
        EXPECT_EQ(f.path().string().find(".part"), std::string::npos) << f.path();
      }
    }
  }
  EXPECT_GT(through_the_handler, 0);
}

#ifndef VULMAR_PLAIN_ALLOC
// A block the collector cannot give comes back null, for its caller to refuse in the run's one
// line, with nothing of the collector's own on standard error.
TEST(OutOfMemory, TheCollectorSaysNothingOfIt) {
  TempDir dir;
  Ended e = in_child(
      [] {
        void* block = vulmar_alloc((size_t)1 << 30);
        fprintf(stderr, "%s\n", block == nullptr ? "null" : "given");
      },
      dir.file("err.txt"), (rlim_t)512 << 20);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "null\n");
}
#endif

}  // namespace
