// Line reading shared by the three readers.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

// Every reader reads through a buffer of this size: at most 199 bytes a read, so a longer line
// comes in pieces, each taken as a line of its own.
constexpr int LINE_BUFFER = 200;

// Opens an input file for reading; a directory fails like a file that cannot be opened, with
// errno EISDIR. Returns the stream, or null with errno set.
FILE* open_input(const char* path);

// The UTF-8 byte-order mark that some editors and spreadsheets put at the start of a text file.
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
inline bool starts_with_byte_order_mark(const char* text) { return strncmp(text, BYTE_ORDER_MARK, 3) == 0; }

// With `in` at the start of its file: moves past a byte-order mark when the file begins with
// one, else leaves it there (without a seek, unless the file begins with the mark's first byte
// alone).
void skip_byte_order_mark(FILE* in);
// Moves `in` to its start, then past a byte-order mark.
inline void rewind_past_byte_order_mark(FILE* in) {
  rewind(in);
  skip_byte_order_mark(in);
}

// A carriage return just before the newline that ends `line` is no part of it.
inline void drop_carriage_return(char* line) {
  const size_t n = strlen(line);
  if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
    line[n - 2] = '\n';
    line[n - 1] = '\0';
  }
}

// A field wholly between double quotes, as spreadsheets and R write names and text, without them
// ("" inside standing for one "); any other field as it is.
inline std::string unquoted(const std::string& f) {
  if (f.size() < 2 || f.front() != '"' || f.back() != '"') return f;
  std::string inside;
  for (size_t k = 1; k + 1 < f.size(); k++) {
    inside += f[k];
    if (f[k] == '"' && k + 2 < f.size() && f[k + 1] == '"') k++;
  }
  return inside;
}
