// Readers run in a child process: every way a job can end reaches the parent as that end, forked
// here or by a reader host; a reanalysis read in a child is the record read here bit for bit,
// and a crash or a hang planted in its reader is one line; a damaged result is refused.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "input/child_reader.hpp"
#include "input/reanalysis_in_child.hpp"
#include "input/reanalysis_directory.hpp"
#include "input/reanalysis_grib.hpp"
#include "input/reanalysis_wire.hpp"
#include "grib_fixtures.hpp"
#include "reanalysis_fixtures.hpp"

namespace {

// Jobs planted in the child, one for each way a reader can end.
Status echoes(const std::string& request, std::string& reply) {
  reply = request + std::string("\0\1\2", 3);
  return STATUS_OK;
}
Status refuses(const std::string&, std::string& reply) {
  reply = "never sent";
  fprintf(stderr, "Wind file=[w]: a refusal. Exiting.\n");
  return STATUS_FAILED;
}
Status crashes(const std::string&, std::string&) {
  fprintf(stderr, "the library's last words\n");
  signal(SIGSEGV, SIG_DFL);  // past any sanitizer's handler: the crash itself
  raise(SIGSEGV);
  return STATUS_OK;
}
Status aborts(const std::string&, std::string&) { abort(); }
Status exits(const std::string&, std::string&) { _exit(3); }
Status hangs(const std::string&, std::string&) {
  for (;;) pause();
}
Status runs_out_of_memory(const std::string&, std::string&) { throw std::bad_alloc(); }
Status replies_at_length(const std::string&, std::string& reply) {
  reply.assign(20 << 20, '\0');  // far more than a pipe holds at once
  for (size_t k = 0; k < reply.size(); k++) reply[k] = (char)(k * 7 % 251);
  return STATUS_OK;
}

struct JobCase {
  const char* name;
  ChildJob job;
  double seconds;
  ChildEnd end;
  int code;
};

const JobCase JOBS[] = {
    {"reads", echoes, 30, CHILD_READ, 0},
    {"refuses", refuses, 30, CHILD_REFUSED, 0},
    {"crashes", crashes, 30, CHILD_SIGNAL, SIGSEGV},
    {"aborts", aborts, 30, CHILD_SIGNAL, SIGABRT},
    {"exits", exits, 30, CHILD_EXIT, 3},
    {"hangs", hangs, 0.3, CHILD_TIMED_OUT, 0},
    {"runs_out_of_memory", runs_out_of_memory, 30, CHILD_NO_MEMORY, 0},
    {"replies_at_length", replies_at_length, 30, CHILD_READ, 0},
};

void expect_outcome(const JobCase& c, const ChildOutcome& o) {
  EXPECT_EQ(o.end, c.end);
  if (c.end == CHILD_SIGNAL || c.end == CHILD_EXIT) {
    EXPECT_EQ(o.code, c.code);
  }
  if (c.end != CHILD_READ) {
    EXPECT_EQ(o.reply, "");
  }
  std::string expected;
  if (c.job == echoes) {
    EXPECT_EQ(o.reply, std::string("request") + std::string("\0\1\2", 3));
  } else if (c.job == replies_at_length) {
    EXPECT_EQ(replies_at_length("", expected), STATUS_OK);
    EXPECT_TRUE(o.reply == expected);
  } else if (c.job == refuses) {
    EXPECT_EQ(o.messages, "Wind file=[w]: a refusal. Exiting.\n");
  } else if (c.job == crashes) {
    EXPECT_EQ(o.messages, "the library's last words\n");
  }
}

TEST(ChildReader, EveryEndOfAJobForkedHereOrByAHost) {
  ReaderHost host;
  ASSERT_EQ(start_reader_host(host), STATUS_OK);
  for (const JobCase& c : JOBS) {
    SCOPED_TRACE(c.name);
    expect_outcome(c, run_in_child(c.job, "request", c.seconds));
    SCOPED_TRACE("through the host");
    expect_outcome(c, run_in_child(c.job, "request", c.seconds, &host));
  }
  // The host ends with its socket; one that is not running starts nothing.
  const pid_t pid = host.pid;
  stop_reader_host(host);
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  ChildOutcome o = run_in_child(echoes, "request", 30, &host);
  EXPECT_EQ(o.end, CHILD_NOT_STARTED);
}

// The line for each end that gives no result, and the reader's own line passed on as it is.
TEST(ReanalysisInChild, APlantedCrashOrHangIsOneLine) {
  struct Row {
    ChildJob job;
    double seconds;
    std::string line;  // after "Wind file=[PATH] "
  };
  const Row rows[] = {
      {crashes, 0, "could not be read: the netCDF library failed on it (signal 11); the file may be corrupt. Exiting.\n"},
      {aborts, 0, "could not be read: the netCDF library failed on it (signal 6); the file may be corrupt. Exiting.\n"},
      {exits, 0, "could not be read: the netCDF library failed on it (exit status 3); the file may be corrupt. Exiting.\n"},
      {hangs, 1, "could not be read: the netCDF library did not finish with it within 1 s; the file may be corrupt. Exiting.\n"},
      {runs_out_of_memory, 0, "could not be read: reading it needs more memory than there is. Exiting.\n"},
      {echoes, 0, "could not be read: the reader's result came back damaged. Exiting.\n"},
  };
  ReaderHost host;
  ASSERT_EQ(start_reader_host(host), STATUS_OK);
  for (const Row& r : rows)
    for (ReaderHost* via : {(ReaderHost*)nullptr, &host}) {
      SCOPED_TRACE(r.line + (via ? " through the host" : ""));
      ChildReading how;
      how.job = r.job;
      how.seconds = r.seconds;
      how.host = via;
      ReanalysisWind w;
      testing::internal::CaptureStderr();
      Status got = read_reanalysis_in_child("some/wind.nc", {14.4, 40.8}, w, how);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(got, STATUS_FAILED);
#if !defined(__SANITIZE_ADDRESS__)  // (there, what a crashed reader wrote is shown before it)
      EXPECT_EQ(err, "Wind file=[some/wind.nc] " + r.line);
#else
      EXPECT_TRUE(ends_with(err, "Wind file=[some/wind.nc] " + r.line)) << err;
#endif
    }
  stop_reader_host(host);
}

void expect_same_record(const ReanalysisWind& a, const ReanalysisWind& b) {
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.layout, b.layout);
  EXPECT_EQ(a.notes, b.notes);
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(memcmp(&a.vent, &b.vent, sizeof a.vent), 0);
  EXPECT_EQ(memcmp(a.nodes, b.nodes, sizeof a.nodes), 0);
  EXPECT_EQ(a.levels, b.levels);
  EXPECT_EQ(a.missing, b.missing);
  for (auto values : {&ReanalysisWind::step_seconds, &ReanalysisWind::u, &ReanalysisWind::v,
                      &ReanalysisWind::height}) {
    ASSERT_EQ((a.*values).size(), (b.*values).size());
    EXPECT_EQ(memcmp((a.*values).data(), (b.*values).data(), (a.*values).size() * sizeof(double)), 0);
  }
}

// `path` read in a child, forked here and by `host`: the record `here` bit for bit.
void expect_read_in_a_child_as_here(const std::string& path, const LonLat& vent, const ReanalysisWind& here,
                                    ReaderHost& host) {
  ReanalysisWind there, through_host;
  ASSERT_EQ(read_reanalysis_in_child(path.c_str(), vent, there), STATUS_OK);
  expect_same_record(here, there);
  ChildReading how;
  how.host = &host;
  ASSERT_EQ(read_reanalysis_in_child(path.c_str(), vent, through_host, how), STATUS_OK);
  expect_same_record(here, through_host);
}

// The real reader in a child: each fixture's record as read here, and a refusal's line as
// written here.
TEST(ReanalysisInChild, SameRecordAndSameRefusalAsReadHere) {
  const struct {
    const char* name;
    bool nc4;
    LonLat vent;
  } fixtures[] = {{"era5_old", false, {14.426, 40.821}}, {"era5_2024", true, {14.426, 40.821}},
                  {"ncep", false, {-59.5, -15.3}}};
  TempDir dir;
  ReaderHost host;
  ASSERT_EQ(start_reader_host(host), STATUS_OK);
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(std::string(f.name) + ".nc");
    ASSERT_TRUE(make_netcdf(dir, fixture_cdl(f.name), std::string(f.name) + ".nc", f.nc4));
    ReanalysisWind here;
    ASSERT_EQ(read_reanalysis(path.c_str(), f.vent, here), STATUS_OK);
    expect_read_in_a_child_as_here(path, f.vent, here, host);
  }
  // A GRIB file and a directory of them (one message left out, so that the record has notes).
  FieldWind f;
  f.leave_out = [](int q, int h, int) { return q == 2 && h == 2; };
  ASSERT_TRUE(make_grib(dir, field_grib_rules(f), "wind.grib"));
  ASSERT_EQ(mkdir(dir.file("winds").c_str(), 0755), 0);
  ASSERT_TRUE(make_grib(dir, field_grib_rules(f), "winds/a.grib"));
  for (const char* name : {"wind.grib", "winds"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    ReanalysisWind here;
    if (std::string(name) == "winds") {
      ASSERT_EQ(read_wind_directory(path.c_str(), f.vent, here), STATUS_OK);
    } else {
      ASSERT_EQ(read_grib(path.c_str(), f.vent, here), STATUS_OK);
    }
    EXPECT_FALSE(here.notes.empty());
    expect_read_in_a_child_as_here(path, f.vent, here, host);
  }
  // The library named when a GRIB file's reader crashes.
  ChildReading crash;
  crash.job = crashes;
  ReanalysisWind w;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_reanalysis_in_child(dir.file("wind.grib").c_str(), f.vent, w, crash), STATUS_FAILED);
  EXPECT_TRUE(ends_with(testing::internal::GetCapturedStderr(),
                        "could not be read: the ecCodes library failed on it (signal 11); the file may be "
                        "corrupt. Exiting.\n"));
  stop_reader_host(host);
  TinyFile one_level;
  one_level.levels = 1;
  ASSERT_TRUE(make_netcdf(dir, tiny_cdl(one_level), "one.nc", false));
  const std::string path = dir.file("one.nc");
  testing::internal::CaptureStderr();
  ASSERT_EQ(read_reanalysis(path.c_str(), {14.426, 40.821}, w), STATUS_FAILED);
  const std::string here = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  ASSERT_EQ(read_reanalysis_in_child(path.c_str(), {14.426, 40.821}, w), STATUS_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), here);
  EXPECT_NE(here.find("1 level in level"), std::string::npos) << here;
}

// A result cut short anywhere, or run on, is refused, never read past its end.
TEST(ReanalysisWire, CutOrLengthenedBytesAreRefused) {
  TempDir dir;
  ASSERT_TRUE(make_netcdf(dir, tiny_cdl(TinyFile()), "w.nc", false));
  ReanalysisWind w, back;
  ASSERT_EQ(read_reanalysis(dir.file("w.nc").c_str(), {14.426, 40.821}, w), STATUS_OK);
  w.notes = {"left out: a note", ""};  // as a directory's record has them
  w.files = {"winds/a.grib"};
  std::string bytes;
  reanalysis_to_bytes(w, bytes);
  ASSERT_EQ(reanalysis_from_bytes(bytes, back), STATUS_OK);
  expect_same_record(w, back);
  for (size_t n = 0; n < bytes.size(); n++)
    ASSERT_EQ(reanalysis_from_bytes(bytes.substr(0, n), back), STATUS_FAILED) << n;
  EXPECT_EQ(reanalysis_from_bytes(bytes + '\0', back), STATUS_FAILED);
  // A count of values larger than the steps and levels give.
  w.u.push_back(1.0);
  bytes.clear();
  reanalysis_to_bytes(w, bytes);
  EXPECT_EQ(reanalysis_from_bytes(bytes, back), STATUS_FAILED);
}

}  // namespace
