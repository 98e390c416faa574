// The hazard's products published all or nothing: a rename that fails at any point leaves the
// previous run's products as they were (those this run withdraws too); a signal while they are
// written removes the temporary files and the month directories made for them; a signal while
// they are renamed is acted on once every one is in, or put back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "driver/hazard_products.hpp"
#include "output/hazard_files.hpp"
#include "support.hpp"

namespace {

using Listing = std::map<std::string, std::string>;  // file name -> bytes

Listing listing(const std::string& dir) {
  Listing files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] =
        entry.is_directory() ? "(a directory)" : read_file(entry.path().string());
  return files;
}

// A run's products: two grids (one with its .prj beside) and two texts, each holding `word`.
Status write_run(ProductFiles& files, const std::string& word) {
  const double values[4] = {1, 2, 3, (double)word.size()};
  MapGrid grid{};
  grid.ncols = grid.nrows = 2;
  grid.spacing = 1;
  const std::string wkt = "PROJCS[\"" + word + "\"]";
  if (write_product_grid(files, "mean.asc", grid, values, wkt.c_str()) != STATUS_OK ||
      write_product_grid(files, "quantile_50.asc", grid, values, nullptr) != STATUS_OK ||
      write_product_text(files, "samples.csv", "run," + word + "\n") != STATUS_OK)
    return STATUS_FAILED;
  return write_product_text(files, "summary.json", "{\"run\": \"" + word + "\"}\n");
}

// A rename that fails at its `fail_at`-th call, counted from 1, and one that raises SIGTERM there.
int calls = 0, fail_at = 0;
int failing_rename(const char* from, const char* to) {
  if (++calls == fail_at) {
    errno = EACCES;
    return -1;
  }
  return rename(from, to);
}
bool interrupted_fails = false;
int interrupted_rename(const char* from, const char* to) {
  if (++calls == fail_at) {
    raise(SIGTERM);
    if (interrupted_fails) {
      errno = EACCES;
      return -1;
    }
  }
  return rename(from, to);
}

// The products of a run published in `dir`, and what the directory then holds.
Listing published_run(const std::string& dir, const std::string& word) {
  ProductFiles files;
  files.dir = dir;
  EXPECT_EQ(write_run(files, word), STATUS_OK);
  EXPECT_EQ(publish_products(files), STATUS_OK);
  return listing(dir);
}

TEST(HazardPublish, ARenameThatFailsAnywhereLeavesThePreviousProducts) {
  for (bool had_previous : {true, false}) {
    TempDir dir;
    const Listing previous = had_previous ? published_run(dir.path, "previous") : Listing();
    ASSERT_EQ(previous.size(), had_previous ? 5u : 0u);
    // Five products: with previous ones, each is moved aside then the new one renamed in.
    const int renames = had_previous ? 10 : 5;
    for (fail_at = 1; fail_at <= renames; fail_at++) {
      SCOPED_TRACE(std::to_string(fail_at) + (had_previous ? " over previous products" : ""));
      calls = 0;
      ProductFiles files;
      files.dir = dir.path;
      files.rename_file = failing_rename;
      ASSERT_EQ(write_run(files, "new"), STATUS_OK);
      testing::internal::CaptureStderr();
      EXPECT_EQ(publish_products(files), STATUS_FAILED);
      discard_products(files);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(count_lines(err), 1);
      EXPECT_EQ(err.rfind("Cannot rename hazard file=[" + dir.path, 0), 0u) << err;
      EXPECT_TRUE(ends_with(err, ":[Permission denied]. Exiting.\n")) << err;
      EXPECT_EQ(listing(dir.path), previous);
    }
    // Every rename going through: the new products alone, nothing left aside.
    const Listing fresh = published_run(dir.path, "new");
    TempDir clean;
    EXPECT_EQ(fresh, published_run(clean.path, "new"));
  }
}

// An earlier run's products of a month this run writes nothing in go with the previous ones:
// put back when any rename fails; once all are in, removed, and their directory with them
// unless it holds a file of the user's.
TEST(HazardPublish, WithdrawnProductsGoAllOrNothingWithTheOthers) {
  for (bool users_file : {false, true}) {
    SCOPED_TRACE(users_file ? "beside a file of the user's" : "alone");
    TempDir dir;
    (void)published_run(dir.path, "previous");
    const std::string month = dir.file("month_05");
    std::filesystem::create_directory(month);
    write_file(month + "/hazard_curves.csv", "point\n");
    write_file(month + "/mean.asc", "May\n");
    if (users_file) write_file(month + "/notes.txt", "mine\n");
    const Listing previous = listing(dir.path), previous_month = listing(month);
    auto publish = [&](int (*rename_file)(const char*, const char*)) {
      ProductFiles files;
      files.dir = dir.path;
      files.rename_file = rename_file;
      files.withdrawn = {month + "/hazard_curves.csv", month + "/mean.asc"};
      files.emptied = {month};
      EXPECT_EQ(write_run(files, "new"), STATUS_OK);
      const Status status = publish_products(files);
      discard_products(files);
      return status;
    };
    // The two withdrawn moved aside, then five products moved aside and renamed in.
    for (fail_at = 1; fail_at <= 12; fail_at++) {
      SCOPED_TRACE(fail_at);
      calls = 0;
      testing::internal::CaptureStderr();
      EXPECT_EQ(publish(failing_rename), STATUS_FAILED);
      EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr()), 1);
      EXPECT_EQ(listing(dir.path), previous);
      EXPECT_EQ(listing(month), previous_month);
    }
    EXPECT_EQ(publish(::rename), STATUS_OK);
    EXPECT_EQ(file_exists(month), users_file);
    if (users_file) {
      EXPECT_EQ(listing(month), (Listing{{"notes.txt", "mine\n"}}));
    }
  }
}

// Runs `body` in a child process and returns how it ended.
template <typename Body>
int in_child(Body body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(HazardPublish, ASignalWhileWritingRemovesTheTemporaryFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const Listing previous = published_run(dir.path, "previous");
    int status = in_child([&] {
      // With --by-month: the directory of a month with runs made, and a product of it written.
      Options options;
      options.hazard_dir = dir.path.c_str();
      HazardMonths months;
      months.runs[4] = 3;
      if (make_month_memory(options, 0, months) != STATUS_OK) _exit(2);
      ProductFiles files;
      files.dir = dir.path;
      if (write_run(files, "new") != STATUS_OK ||
          write_product_text(files, "month_05/hazard_curves.csv", "point\n") != STATUS_OK)
        _exit(2);
      raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(listing(dir.path), previous);
  }
}

TEST(HazardPublish, ASignalWhileRenamingEndsTheProcessOnceAllAreInOrPutBack) {
  TempDir fresh_dir;
  const Listing fresh = published_run(fresh_dir.path, "new");
  for (bool fails : {false, true})
    for (fail_at = 1; fail_at <= 10; fail_at++) {
      SCOPED_TRACE(std::to_string(fail_at) + (fails ? ", that rename failing" : ""));
      TempDir dir;
      const Listing previous = published_run(dir.path, "previous");
      interrupted_fails = fails;
      int status = in_child([&] {
        calls = 0;
        ProductFiles files;
        files.dir = dir.path;
        files.rename_file = interrupted_rename;
        if (write_run(files, "new") != STATUS_OK) _exit(2);
        (void)publish_products(files);
        _exit(3);  // not reached: the signal held back ends the process as publishing ends
      });
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(listing(dir.path), fails ? previous : fresh);
    }
}

}  // namespace
