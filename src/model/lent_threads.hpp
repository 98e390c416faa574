// Threads that a caller lends a computation of the model for its loops.
#pragma once

#include <cstdint>

// Threads that the caller of a computation lends it for its loops, in place of an OpenMP team of
// its own: the threads of searches side by side, which have no other work left.
struct LentThreads {
  // Threads that the next loop may use, the caller's own included; at least 1.
  virtual int available() = 0;
  // Calls body(context, index, thread) once for every index from 0 to count - 1, on at most
  // `threads` threads numbered from 0 (the caller) up, and returns when every call has returned.
  virtual void run(int32_t count, int threads, void (*body)(void*, int32_t, int),
                   void* context) = 0;

 protected:
  ~LentThreads() = default;
};
