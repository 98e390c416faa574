// The threads of one process running searches side by side, and the run that writes their
// results in search order. The process that writes (the program, or rank 0 of the MPI program)
// runs an OrderedRun; the other ranks of the MPI program run engines whose searches come from,
// and go back to, rank 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/searches.hpp"
#include "model/fast_deposit.hpp"
#include "model/setup.hpp"
#include "parallel/search_team.hpp"
#include "parallel/search_request.hpp"
#include "parallel/spread_settings.hpp"

// Reports held back until their search's turn to be written. A set-up's reports come once per
// point, the same text again and again, so a repeat is counted rather than stored.
struct HeldText final : TextSink {
  void write(const char* text) override;
  // Writes everything held to `out`, in order, and holds nothing more.
  void send_to(TextSink& out);
  std::vector<std::pair<std::string, int64_t>> pieces;  // text, times in a row
};

// One search from its hand-out to its result line.
struct Outcome {
  int search = -1;    // the search this slot holds; -1 for none yet
  bool done = false;  // ended; its result may be written
  unsigned int seed = 0;
  Status status = STATUS_OK;
  SearchResult result = {};
  Eruption record;    // as the search left it: its last candidate
  HeldText reports;   // its evaluations' reports
};

// What a thread owns: everything one search works on, and the team it lends its search. A
// thread that only helps (one of the threads beyond the run's searches) has neither set-up nor
// points.
struct Worker {
  explicit Worker(FILE* log) : setup(log) {}
  bool searches = true;  // takes searches; else only helps
  ModelSetup setup;
  DepositScratch scratch;
  std::vector<Point> points;
  SearchTeam team;
  Outcome own;       // where its searches end, when the engine keeps no slots of its own
  int running = -1;  // the search it runs, or -1; under the engine's lock
  int members = 1;   // its team's threads as the engine counts them; under the engine's lock
};

class SearchEngine {
 public:
  SearchEngine(const Eruption& configured, PointSet pts, const WindLevel* wind,
               const SearchSettings& settings, FILE* log, const SpreadSettings& spread);
  virtual ~SearchEngine() = default;

  // Makes every thread's set-up and allocates its table, here on the calling thread, so that
  // no search allocates one. Returns STATUS_FAILED, with the message on the log, when a table
  // cannot be allocated.
  Status make_workers();
  // Runs the threads until no search is left to take or to help with, or the run stops.
  void run_threads();

  std::atomic<bool> stop{false};  // set to abandon every search and take no more

  enum Take { TAKEN, NOT_YET, NONE_LEFT };

 protected:
  // Under the lock `hold`: hands a search to a thread (its index, seed and where it ends), says
  // that one may come later, or that none is left. It may let the lock go while it waits for
  // one, and holds it again when it returns.
  virtual Take take(Worker& me, std::unique_lock<std::mutex>& hold, int* search,
                    unsigned int* seed, Outcome** out) = 0;
  // Without the lock: the search in `out` has ended.
  virtual void finished(Outcome& out) = 0;

  void search(Worker& me, Outcome& o);  // runs o.search from its seed on the thread's own
  void work(Worker& me);                // a thread's loop
  Worker* helper_target(bool searches_waiting);
  Status reserve_rows(ModelSetup& setup) const;  // on the calling thread

  const Eruption configured_;
  PointSet pts_;
  const WindLevel* wind_;
  const SearchSettings& settings_;
  FILE* log_;
  int searches_;
  int threads_ = 1;
  bool helping_pays_ = false;  // whether a search's points are worth more than one thread
  int64_t parallel_min_work_;
  const WindLines* follow_lines_;
  const GrainSizeData* grain_sizes_;
  std::vector<std::unique_ptr<Worker>> workers_;
  int searching_ = 0;  // threads that take searches and are still in work(); under the lock
  std::mutex lock_;  // guards every Worker's running and members, and what subclasses say
};

// The searches of a run, their results written in search order by whichever thread completes
// the next one, as the serial run writes them.
class OrderedRun : public SearchEngine {
 public:
  // `in_flight`: searches that may run at once wherever they run; 0 for this process's threads.
  explicit OrderedRun(const SearchRequest& request, int in_flight = 0);

  // Makes the set-up before search 0 and the threads' set-ups. Returns STATUS_FAILED after
  // writing the set-up's reports and the message.
  Status prepare();
  // After run_threads: the best result; STATUS_FAILED when the run stopped or is incomplete.
  Status finish(SearchResult* best);

  // For searches run elsewhere: hands one out as take does.
  Take hand_out_now(int* search, unsigned int* seed, Outcome** out) {
    std::lock_guard<std::mutex> hold(lock_);
    return hand_out(search, seed, out);
  }
  // Where search k, handed out and not yet written, ends.
  Outcome& slot(int k) { return ring_[(size_t)k % ring_.size()]; }
  // The search in `out` has ended; writes what can be written.
  void deliver(Outcome& out) { finished(out); }
  bool all_written();
  int searches() const { return searches_; }

 protected:
  Take take(Worker& me, std::unique_lock<std::mutex>& hold, int* search, unsigned int* seed,
            Outcome** out) override;
  void finished(Outcome& out) override;

 private:
  Take hand_out(int* search, unsigned int* seed, Outcome** out);  // under the lock
  void write_in_order();
  bool write_one(Outcome& o);

  Eruption& er_;
  int in_flight_;
  SearchListener& listener_;
  TextSink& messages_;
  std::vector<Outcome> ring_;  // search k's outcome in slot k % size, until it is written
  int next_search_ = 0;        // the next search to hand out; under the lock
  int next_to_write_ = 0;      // the next search whose result is written; under the lock
  bool writing_ = false;       // a thread is writing results; under the lock
  bool failed_ = false;        // the run stopped on a failure; under the lock
  // Used only by the thread that writes results.
  ModelSetup writer_setup_;    // for the set-up made before each search
  HeldText presetup_;          // its reports, for the next search to write
  SearchResult best_ = {};
};
