// Line reading shared by the three readers.
#pragma once

#include <cstdio>

// Every reader reads through a buffer of this size: at most 199 bytes a read, so a longer line
// comes in pieces, each taken as a line of its own.
constexpr int LINE_BUFFER = 200;

// Opens an input file for reading; a directory fails like a file that cannot be opened, with
// errno EISDIR. Returns the stream, or null with errno set.
FILE* open_input(const char* path);
