// The threads of one search: its own, and those of searches that have ended and have no search
// left to take, lent to its point loops. Helpers join while the search runs and leave when it
// ends, so a search's team only grows; a loop uses the threads it was given when it began.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "model/fast_deposit.hpp"

class SearchTeam final : public LentThreads {
 public:
  int available() override { return members_.load(std::memory_order_acquire); }
  // Runs the loop on the caller and on the helpers numbered below `threads`; indices are taken
  // one at a time, so a helper that is slow to come does not hold the loop up.
  void run(int32_t count, int threads, void (*body)(void*, int32_t, int), void* context) override;

  // Opens the team for a new search, with its own thread alone in it.
  void open();
  // Ends the search's team: returns once every helper has left.
  void close();
  // Joins a helper: its thread number, or -1 when the team is closed. *seen receives the loop
  // generation the helper starts from.
  int join(uint32_t* seen);
  // A joined helper's part: every loop from generation `seen` on, until the team closes.
  void help(int thread, uint32_t seen);

 private:
  // Waits, spinning and then asleep, until a loop after generation `seen` is posted or the team
  // closes; returns the generation found (even: posted), or `seen` when the team closed.
  uint32_t wait_for_loop(uint32_t seen);

  // A loop is posted in two steps of the generation: odd while the owner waits for the helpers
  // of the last loop to be out and writes the next loop, even once the loop may be entered. A
  // helper enters by counting itself in `inside_` and then finding the generation unchanged, so
  // that no lock is taken on the way into or out of a loop.
  std::mutex lock_;
  std::condition_variable posted_;  // a loop was posted while a helper slept, or the team closed
  std::condition_variable left_;    // a helper left the team
  std::atomic<uint32_t> generation_{0};
  std::atomic<bool> closed_{true};
  std::atomic<int> members_{1};
  std::atomic<int> inside_{0};    // helpers inside the current loop, or about to look at it
  std::atomic<int> sleepers_{0};  // helpers asleep on posted_, or about to be
  int helpers_ = 0;               // joined and not yet gone, under lock_
  // The current loop, written by the owner while the generation is odd and no helper is inside.
  int32_t count_ = 0;
  int threads_ = 1;
  void (*body_)(void*, int32_t, int) = nullptr;
  void* context_ = nullptr;
  std::atomic<int32_t> next_{0};  // the next index to take
  std::atomic<int32_t> done_{0};  // indices whose call has returned
};
