// Zero-filled blocks from the collector's heap, scanned but freed only by vulmar_release, so
// that a block is safe wherever the record that holds it lives.
// Sanitizer and fuzzing builds define VULMAR_PLAIN_ALLOC: blocks then come from calloc, so that
// AddressSanitizer sees their bounds.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>

#include "core/status.hpp"

#ifdef VULMAR_PLAIN_ALLOC
#include <cstdlib>
inline void* vulmar_alloc(size_t bytes) { return calloc(1, bytes == 0 ? 1 : bytes); }
inline void vulmar_release(void* block) { free(block); }
#else
#include <gc.h>
inline void* vulmar_alloc(size_t bytes) { return GC_MALLOC_UNCOLLECTABLE(bytes); }
inline void vulmar_release(void* block) { GC_FREE(block); }
#endif

// Bytes of `count` records of `size` bytes, or SIZE_MAX when the count is negative or the
// product overflows, so that the allocation fails instead of wrapping round.
inline size_t block_bytes(long long count, size_t size) {
  if (count < 0 || (count > 0 && (unsigned long long)count > (size_t)-1 / size)) return (size_t)-1;
  return (size_t)count * size;
}

// Runs `work`: allocations whose size an input or a request decides (a table, a message, the
// hazard's accumulators). Returns STATUS_FAILED, with nothing written, when the memory cannot be
// had (std::bad_alloc, or std::length_error for a size beyond what a vector holds); the caller
// then refuses in one line naming what and how much. The one place that catches an allocation
// that failed: any other ends the run (the driver's allocation failure handler).
template <typename Work>
Status within_memory(Work&& work) noexcept {
  try {
    work();
    return STATUS_OK;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return STATUS_FAILED;
}
