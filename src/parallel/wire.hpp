// The one wire between the ranks of the MPI program: every message, whatever its kind, goes
// and comes through these calls. A message goes as one MPI message (its head, then its
// contents) when it fits in a piece, else as its head alone followed by its contents in pieces
// (TAG_PIECE), since an MPI count is an int. Ranks wait for messages by looking and sleeping in
// turn, so that a waiting rank never spins on a core. Every call here is made by one thread of
// a process at a time.
#pragma once

#include <mpi.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "core/status.hpp"
#include "parallel/message.hpp"

// The largest MPI message the wire sends: 1 GiB, well inside an int's count.
constexpr size_t MESSAGE_PIECE = (size_t)1 << 30;

// This process's rank and the number of ranks.
int rank_here();
int rank_count();
// Every rank, once, right after MPI starts: the threads of every rank together (each rank's
// as OpenMP decides there).
int threads_everywhere();

// Sends `m` to rank `to` with its tag, its head filled in. `piece`: the largest MPI message.
void send_message(Message& m, int to, size_t piece = MESSAGE_PIECE);
// A message with nothing but its kind.
void send_signal(int tag, int to);

// Looks once for a message from `from` (MPI_ANY_SOURCE: any rank) of kind `tag` (MPI_ANY_TAG:
// any): true when one has come, its envelope in *seen.
bool poll(int from, int tag, MPI_Status* seen);
// Polls until a message comes (true), sleeping between looks, each look under `mpi` when given;
// false as soon as `quit`, when given, is set.
bool wait_for(int from, int tag, MPI_Status* seen, std::mutex* mpi = nullptr,
              const std::atomic<bool>* quit = nullptr);
// Sleeps between two looks.
void pause_between_looks();
// Receives, whole, the message that `seen` announced. STATUS_FAILED after one line on `log`
// when its head disagrees with what comes: the message is then not whole.
Status receive_message(const MPI_Status& seen, Message& m, FILE* log,
                       size_t piece = MESSAGE_PIECE);
