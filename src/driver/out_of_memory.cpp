#include "driver/out_of_memory.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#ifndef VULMAR_PLAIN_ALLOC
#include <gc.h>
#endif

#include "output/part_files.hpp"
#include "output/progress.hpp"

namespace {

const char* ending_who = "vulmar";
std::terminate_handler previous_terminate = nullptr;
// Whether an allocation by `new` has failed, in any thread, since the handlers were installed.
std::atomic<bool> an_allocation_failed{false};

// Called by `new` when the memory cannot be had: noted, then thrown as it would be, for
// within_memory to catch or for the end of the run.
void on_new_failure() {
  an_allocation_failed.store(true);
  throw std::bad_alloc();
}

// Whether `e` is an allocation's failure: std::bad_alloc (or one derived from it), or a size
// beyond what a vector holds.
bool allocation_failed(std::exception_ptr e) {
  if (e == nullptr) return false;
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
  }
  return false;
}

// What nothing caught: an allocation's failure ends the run in one line; anything else is left to
// the handler that was there (which names it and aborts: a fault of the program). An exception
// that ends the process while it unwinds (past a thread still running, or out of an OpenMP
// team, whose end the compiler places before any handler) is not yet caught and cannot be seen:
// the run then ended for want of memory when an allocation had just failed.
[[noreturn]] void on_terminate() {
  const std::exception_ptr e = std::current_exception();
  if (allocation_failed(e) || (e == nullptr && an_allocation_failed.load())) end_out_of_memory();
  if (previous_terminate != nullptr) previous_terminate();
  abort();
}

// Ends the process after "WHO: WHAT. Exiting.", as end_out_of_memory does.
[[noreturn]] void end_with(const char* what) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();  // another thread is ending the process
  }
  remove_watched_part_files();
  progress_erase();
  fprintf(stderr, "%s: %s. Exiting.\n", ending_who, what);
  // What the run wrote until now reaches its files; the other threads may still be at work, so
  // nothing of the process is torn down.
  fflush(nullptr);
  _exit(1);
}

#ifndef VULMAR_PLAIN_ALLOC
GC_warn_proc previous_warn = nullptr;

// The collector's warnings, but those about memory it cannot have: the block it gives then is
// null, and its caller says so in the run's one line.
void GC_CALLBACK warn_but_of_memory(char* format, GC_word argument) {
  static const char* const OF_MEMORY[] = {"Out of Memory", "Out of memory", "expand heap",
                                          "Header allocation failed", "grow mark stack"};
  for (const char* words : OF_MEMORY)
    if (strstr(format, words) != nullptr) return;
  previous_warn(format, argument);
}

void GC_CALLBACK on_collector_abort(const char* message) {
  char what[400];
  snprintf(what, sizeof what, "the memory collector stopped: %s",
           message != nullptr ? message : "out of memory");
  end_with(what);
}
#endif

}  // namespace

void end_out_of_memory() { end_with("out of memory: the run needs more memory than there is"); }

void end_runs_out_of_memory(const char* who) {
  ending_who = who;
  std::terminate_handler was = std::set_terminate(on_terminate);
  if (was != on_terminate) previous_terminate = was;
  std::set_new_handler(on_new_failure);
#ifndef VULMAR_PLAIN_ALLOC
  GC_warn_proc warn = GC_get_warn_proc();
  if (warn != warn_but_of_memory) {
    previous_warn = warn;
    GC_set_warn_proc(warn_but_of_memory);
  }
  GC_set_abort_func(on_collector_abort);
#endif
}
