// How a writer learns whether a file it wrote reached the disk.
#pragma once

#include <cerrno>
#include <cstdio>

// Closes `out` and returns whether everything written to it reached the file. On a failure
// *err is the errno of the first one seen: a write error the stream holds, else the close's.
inline bool close_written_file(FILE* out, int* err) {
  bool failed = ferror(out) != 0;
  *err = errno;
  if (fclose(out) != 0 && !failed) {
    failed = true;
    *err = errno;
  }
  return !failed;
}
