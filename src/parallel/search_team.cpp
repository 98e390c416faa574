#include "parallel/search_team.hpp"

#include <thread>

// A helper looks for the next loop this many times before it sleeps: longer than the serial
// part of an evaluation of a size worth helping, so that it rarely has to be woken.
constexpr int HELPER_SPINS = 20000;
// The search's own thread waits for the last calls of a loop, or for the helpers of the last
// loop to be out, this many times before it gives its core away between looks.
constexpr int OWNER_SPINS = 2000;

static inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

template <typename Done>
static void owner_wait(Done done) {
  for (int spins = 0; !done(); spins++) {
    if (spins < OWNER_SPINS)
      cpu_relax();
    else
      std::this_thread::yield();
  }
}

void SearchTeam::run(int32_t count, int threads, void (*body)(void*, int32_t, int),
                     void* context) {
  if (threads <= 1 || count <= 1) {
    for (int32_t i = 0; i < count; i++) body(context, i, 0);
    return;
  }
  // Odd: no helper enters; then wait for those still in the last loop, or counted in on their
  // way to look at it, to be out. A helper counts itself in and then reads the generation; the
  // owner makes the generation odd and then reads the count, both in one total order, so that
  // either the owner sees the helper or the helper sees the odd generation and backs out.
  generation_.fetch_add(1, std::memory_order_seq_cst);
  owner_wait([&] { return inside_.load(std::memory_order_seq_cst) == 0; });
  count_ = count;
  threads_ = threads;
  body_ = body;
  context_ = context;
  next_.store(0, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_seq_cst);  // even: posted
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> hold(lock_); }
    posted_.notify_all();
  }
  int32_t mine = 0;
  for (int32_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count; mine++)
    body(context, i, 0);
  done_.fetch_add(mine, std::memory_order_acq_rel);
  owner_wait([&] { return done_.load(std::memory_order_acquire) >= count; });
}

void SearchTeam::open() {
  std::lock_guard<std::mutex> hold(lock_);
  members_.store(1, std::memory_order_release);
  closed_.store(false, std::memory_order_release);
}

void SearchTeam::close() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    closed_.store(true, std::memory_order_seq_cst);
    posted_.notify_all();
    left_.wait(hold, [&] { return helpers_ == 0; });
  }
  members_.store(1, std::memory_order_release);
}

int SearchTeam::join(uint32_t* seen) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_.load(std::memory_order_relaxed)) return -1;
  int thread = members_.load(std::memory_order_relaxed);
  helpers_++;
  // A loop being posted counts as seen: the helper starts from the next one.
  *seen = generation_.load(std::memory_order_acquire) | 1u;
  members_.store(thread + 1, std::memory_order_release);
  return thread;
}

uint32_t SearchTeam::wait_for_loop(uint32_t seen) {
  auto ready = [&](uint32_t g) { return g != seen && (g & 1u) == 0; };
  for (int spins = 0; spins < HELPER_SPINS; spins++) {
    if (closed_.load(std::memory_order_acquire)) return seen;
    uint32_t g = generation_.load(std::memory_order_acquire);
    if (ready(g)) return g;
    cpu_relax();
  }
  std::unique_lock<std::mutex> hold(lock_);
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  uint32_t g = seen;
  posted_.wait(hold, [&] {
    if (closed_.load(std::memory_order_seq_cst)) return true;
    g = generation_.load(std::memory_order_seq_cst);
    return ready(g);
  });
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
  return closed_.load(std::memory_order_relaxed) ? seen : g;
}

void SearchTeam::help(int thread, uint32_t seen) {
  for (;;) {
    uint32_t g = wait_for_loop(seen);
    if (g == seen) {  // closed
      std::lock_guard<std::mutex> hold(lock_);
      helpers_--;
      left_.notify_all();
      return;
    }
    inside_.fetch_add(1, std::memory_order_seq_cst);
    if (generation_.load(std::memory_order_seq_cst) != g) {
      // The owner has moved on to write the next loop, which this helper will look at.
      inside_.fetch_sub(1, std::memory_order_release);
      continue;
    }
    seen = g;
    if (thread < threads_) {  // else it joined after this loop was given its threads
      int32_t count = count_;
      void (*body)(void*, int32_t, int) = body_;
      void* context = context_;
      int32_t mine = 0;
      for (int32_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count; mine++)
        body(context, i, thread);
      if (mine > 0) done_.fetch_add(mine, std::memory_order_acq_rel);
    }
    inside_.fetch_sub(1, std::memory_order_release);
  }
}
