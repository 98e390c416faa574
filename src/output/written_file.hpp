// How a writer learns whether a file it wrote reached the disk.
#pragma once

#include <cerrno>
#include <cstdio>

#include "core/status.hpp"

// Closes `out`. Returns STATUS_FAILED, with nothing written (the writer names the file), when
// not everything written to it reached the file, with *err the errno of the first failure seen:
// a write error the stream holds, else the close's.
inline Status close_written_file(FILE* out, int* err) {
  bool failed = ferror(out) != 0;
  *err = errno;
  if (fclose(out) != 0 && !failed) {
    failed = true;
    *err = errno;
  }
  return failed ? STATUS_FAILED : STATUS_OK;
}
