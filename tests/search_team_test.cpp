// The threads of one search: every loop the search's thread runs calls its body once for every
// index, each on a thread numbered below the loop's threads, however many helpers have joined
// and whenever they join; helpers leave when the team closes, and a team opens again for the
// next search.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "parallel/search_team.hpp"

namespace {

constexpr int32_t MAX_COUNT = 64;

// What the calls of one loop did: how often each index was called, and from which threads.
struct Calls {
  std::atomic<int> times[MAX_COUNT];
  std::atomic<int> bad_thread{0};
  int threads = 1;
  void reset(int loop_threads) {
    for (auto& t : times) t.store(0, std::memory_order_relaxed);
    bad_thread.store(0, std::memory_order_relaxed);
    threads = loop_threads;
  }
};

void count_call(void* context, int32_t index, int thread) {
  Calls& c = *(Calls*)context;
  c.times[index].fetch_add(1, std::memory_order_relaxed);
  if (thread < 0 || thread >= c.threads) c.bad_thread.fetch_add(1, std::memory_order_relaxed);
}

// Searches of many loops each, loops of 0 to MAX_COUNT - 1 indices, with helpers that join at
// the start, part way through and near the end of each search; a loop may get fewer threads
// than have joined.
TEST(SearchTeam, EveryIndexOnceOnTheLoopsThreads) {
  SearchTeam team;
  Calls calls;
  for (int search = 0; search < 3; search++) {
    SCOPED_TRACE("search " + std::to_string(search));
    team.open();
    std::vector<std::thread> helpers;
    auto add_helper = [&] {
      uint32_t seen = 0;
      int thread = team.join(&seen);
      ASSERT_GE(thread, 1);
      helpers.emplace_back([&team, thread, seen] { team.help(thread, seen); });
    };
    add_helper();
    const int loops = 3000;
    for (int loop = 0; loop < loops; loop++) {
      if (loop == loops / 3 || loop == loops / 2 || loop == loops - 5) {
        add_helper();
        add_helper();
      }
      int32_t count = (loop * 7 + search) % MAX_COUNT;
      int threads = loop % 5 == 4 ? 2 : team.available();
      calls.reset(threads);
      team.run(count, threads, count_call, &calls);
      for (int32_t i = 0; i < MAX_COUNT; i++) {
        int want = i < count ? 1 : 0;
        if (calls.times[i].load() != want) {
          FAIL() << "loop " << loop << " of " << count << " indices on " << threads
                 << " threads: index " << i << " called " << calls.times[i].load() << " times";
        }
      }
      ASSERT_EQ(calls.bad_thread.load(), 0) << "loop " << loop;
    }
    EXPECT_EQ(team.available(), 8);
    team.close();
    for (auto& h : helpers) h.join();  // returns only because close let every helper go
    EXPECT_EQ(team.available(), 1);
    uint32_t seen = 0;
    EXPECT_EQ(team.join(&seen), -1);  // a closed team takes no helper
  }
}

}  // namespace
