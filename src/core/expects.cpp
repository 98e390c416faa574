/*
 * Reports a broken precondition in one line on standard error, then aborts the program.
 */
#include "core/expects.hpp"

#include <cstdio>
#include <cstdlib>

void precondition_failed(const char* what, const char* condition, const char* file, int line) {
  fprintf(stderr, "vulmar: precondition failed: %s (%s) at %s:%d\n", what, condition, file, line);
  fflush(stderr);
  abort();
}
