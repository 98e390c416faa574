#include "parallel/search_team.hpp"

#include <thread>

// A helper looks for the next loop this many times before it sleeps: longer than the serial
// part of an evaluation of a size worth helping, so that it rarely has to be woken.
constexpr int HELPER_SPINS = 20000;
// The search's own thread waits for the last calls of a loop this many times before it gives
// its core away between looks.
constexpr int OWNER_SPINS = 2000;

static inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void SearchTeam::run(int32_t count, int threads, void (*body)(void*, int32_t, int),
                     void* context) {
  if (threads <= 1 || count <= 1) {
    for (int32_t i = 0; i < count; i++) body(context, i, 0);
    return;
  }
  {
    std::unique_lock<std::mutex> hold(lock_);
    left_.wait(hold, [&] { return inside_ == 0; });
    count_ = count;
    threads_ = threads;
    body_ = body;
    context_ = context;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
  }
  posted_.notify_all();
  int32_t mine = 0;
  for (int32_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count; mine++)
    body(context, i, 0);
  done_.fetch_add(mine, std::memory_order_acq_rel);
  for (int spins = 0; done_.load(std::memory_order_acquire) < count; spins++) {
    if (spins < OWNER_SPINS)
      cpu_relax();
    else
      std::this_thread::yield();
  }
}

void SearchTeam::open() {
  std::lock_guard<std::mutex> hold(lock_);
  members_.store(1, std::memory_order_release);
  closed_.store(false, std::memory_order_release);
}

void SearchTeam::close() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    closed_.store(true, std::memory_order_release);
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
  *seen = generation_.load(std::memory_order_relaxed);
  members_.store(thread + 1, std::memory_order_release);
  return thread;
}

void SearchTeam::help(int thread, uint32_t seen) {
  for (;;) {
    for (int spins = 0; spins < HELPER_SPINS; spins++) {
      if (generation_.load(std::memory_order_acquire) != seen ||
          closed_.load(std::memory_order_acquire))
        break;
      cpu_relax();
    }
    std::unique_lock<std::mutex> hold(lock_);
    posted_.wait(hold, [&] {
      return closed_.load(std::memory_order_relaxed) ||
             generation_.load(std::memory_order_relaxed) != seen;
    });
    if (closed_.load(std::memory_order_relaxed)) {
      helpers_--;
      hold.unlock();
      left_.notify_all();
      return;
    }
    seen = generation_.load(std::memory_order_relaxed);
    if (thread >= threads_) continue;  // joined after this loop was given its threads
    inside_++;
    int32_t count = count_;
    void (*body)(void*, int32_t, int) = body_;
    void* context = context_;
    hold.unlock();

    int32_t mine = 0;
    for (int32_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count; mine++)
      body(context, i, thread);
    if (mine > 0) done_.fetch_add(mine, std::memory_order_acq_rel);

    hold.lock();
    bool last = --inside_ == 0;
    hold.unlock();
    if (last) left_.notify_all();
  }
}
