// Readers of outside files run in a child process, so that a library that crashes or hangs on a
// corrupt file ends that process alone and the program says so in one line.
//
// run_in_child() forks a child that runs a job (a reader and what it was asked), catches what
// the job writes on standard error, and sends its reply back over a pipe; the parent waits at
// most the time limit, then kills it. The reply is bytes: the job and its caller agree on what
// they hold (a reanalysis read at the vent: reanalysis_in_child.cpp).
//
// A reader host is a process forked early, before anything that forbids forking (MPI_Init in
// vulmar-mpi), that forks those children when asked: a process given a host never forks itself.
// It sends the job over a socket and receives the outcome, the same outcome a child forked here
// gives.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/status.hpp"

// A reader's work in the child: from `request`, its result into `reply`. Returns STATUS_FAILED
// after writing its refusal on standard error. The child is a copy of the process that forked
// it, so a job is a function of the program and its address is the same there.
using ChildJob = Status (*)(const std::string& request, std::string& reply);

// How a child's run of a job ended.
enum ChildEnd {
  CHILD_READ,         // the job returned STATUS_OK: `reply` holds its result
  CHILD_REFUSED,      // the job returned STATUS_FAILED: `messages` holds what it wrote
  CHILD_NO_MEMORY,    // an allocation failed, in the job or in taking its reply
  CHILD_SIGNAL,       // ended by signal `code`
  CHILD_EXIT,         // ended with exit status `code` without sending its result
  CHILD_TIMED_OUT,    // still at work after the time limit, and killed
  CHILD_NOT_STARTED,  // no child could be had: `code` is the errno
};

struct ChildOutcome {
  ChildEnd end = CHILD_NOT_STARTED;
  int code = 0;
  double seconds = 0;    // the time limit it had
  std::string reply;     // the job's result, when read
  std::string messages;  // what the child wrote on standard error (its first megabyte)
};

// The process that forks readers for this one, and the socket to it.
struct ReaderHost {
  pid_t pid = -1;         // -1: not running
  int socket = -1;
  int start_error = 0;    // the errno when it could not be started
};

// Forks the reader host. Returns STATUS_FAILED, with host.start_error set and nothing written,
// when it cannot: a run_in_child() through it then ends CHILD_NOT_STARTED.
Status start_reader_host(ReaderHost& host);
// Ends the host (it ends at once when idle) and waits for it. Safe on a host not running.
void stop_reader_host(ReaderHost& host);

// Runs job(request) in a child, forked by `host` when one is given, else here; waits at most
// `seconds` for it. Never throws.
ChildOutcome run_in_child(ChildJob job, const std::string& request, double seconds,
                          ReaderHost* host = nullptr);

// Writes the one line for a child that gave no result: "KIND=[path] could not be read: the
// LIBRARY library failed on it (signal 11); the file may be corrupt. Exiting." and the like
// for an exit status, the time limit, memory or a child not started. Returns STATUS_FAILED.
Status report_child_failure(const char* kind, const char* path, const char* library,
                            const ChildOutcome& outcome);
