/*
 * Opens an input file, turning directories away, and steps past a leading UTF-8 byte order mark.
 */
#include <cerrno>
#include <sys/stat.h>

#include "input/line.hpp"

FILE* open_input(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == nullptr) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    // Set after fclose, which may change errno itself.
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

void skip_byte_order_mark(FILE* in) {
  int c = fgetc(in);
  if (c != 0xEF) {
    if (c != EOF) ungetc(c, in);
    return;
  }
  if (fgetc(in) == 0xBB && fgetc(in) == 0xBF) return;
  rewind(in);
}
