// What the reader fuzzers share: the readers take files, so each input is written to one
// temporary file of the process first; the log and the readers' messages go to /dev/null.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Reports a broken expectation on the real standard error (descriptor 2) and crashes, so that
// the fuzzer keeps the input.
[[noreturn]] inline void fuzz_fail(const char* what) {
  dprintf(2, "fuzz target: %s\n", what);
  abort();
}

// Path of this process's input file, made by fuzz_start.
inline char fuzz_path[4096];

// The log that the readers write to, /dev/null, opened by fuzz_start.
inline FILE* fuzz_log = nullptr;

inline void fuzz_remove_file() { unlink(fuzz_path); }

// The lowest free descriptor: it moves up when a reader leaves a file open.
inline int fuzz_free_descriptor() {
  int fd = dup(0);
  if (fd < 0) fuzz_fail("no descriptor left");
  close(fd);
  return fd;
}
inline int fuzz_input_free_descriptor = -1;

// Opens the log, quiets standard error and makes the input file. Messages stay visible when
// VULMAR_FUZZ_MESSAGES is set, to see what a reproduced input prints. Sanitizer reports and
// the fuzzer's own lines do not go through `stderr`, so they are never quieted.
inline void fuzz_start() {
  fuzz_log = fopen("/dev/null", "w");
  if (getenv("VULMAR_FUZZ_MESSAGES") == nullptr) stderr = fopen("/dev/null", "w");
  const char* dir = getenv("TMPDIR");
  snprintf(fuzz_path, sizeof fuzz_path, "%s/vulmar-fuzz-XXXXXX",
           dir != nullptr && dir[0] != '\0' ? dir : "/tmp");
  int fd = mkstemp(fuzz_path);
  if (fuzz_log == nullptr || stderr == nullptr || fd < 0) fuzz_fail("cannot set up");
  close(fd);
  atexit(fuzz_remove_file);
}

// Starts an input: replaces the input file's content with the fuzzer's bytes.
inline void fuzz_write(const uint8_t* data, size_t size) {
  fuzz_input_free_descriptor = fuzz_free_descriptor();
  FILE* f = fopen(fuzz_path, "wb");
  if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0)
    fuzz_fail("cannot write the input file");
}

// Ends an input: every file that it opened is closed again.
inline void fuzz_end() {
  if (fuzz_free_descriptor() != fuzz_input_free_descriptor) fuzz_fail("a file was left open");
}
