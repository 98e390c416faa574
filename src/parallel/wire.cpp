/*
 * Moves a Message between ranks as raw bytes, the length of its contents written into its head. A
 * receiver gets an envelope from poll or wait_for and hands it to receive_message, which takes
 * that message and, when it is a long one's head, goes on to receive_pieces. Both ends must use
 * the same piece size, since each works out from it whether and where a message is cut.
 */
#include "parallel/wire.hpp"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/alloc.hpp"

namespace {

// The pause between two looks for a message.
constexpr auto POLL = std::chrono::microseconds(200);

int64_t head_of(const Message& m) {
  int64_t length;
  memcpy(&length, m.bytes.data(), sizeof length);
  return length;
}

// The pieces of a long message's contents, after its head has come alone.
Status receive_pieces(Message& m, int64_t length, FILE* log, size_t piece) {
  // Growing the buffer keeps the head at its front, so the pieces land right behind it.
  if (within_memory([&] { m.bytes.resize(MESSAGE_HEAD + (size_t)length); }) != STATUS_OK) {
    fprintf(log, "vulmar-mpi: rank %d cannot allocate a message of %lld bytes (%s) from rank %d.\n",
            m.to, (long long)length, tag_name(m.tag), m.from);
    fflush(log);
    m.whole = false;
    return STATUS_FAILED;
  }
  // With a piece of 100, contents of 250 bytes come as 100, 100 and 50; MPI keeps messages of one
  // sender and tag in order, so no piece needs a number.
  for (size_t from = MESSAGE_HEAD; from < m.bytes.size(); from += piece) {
    const int n = (int)std::min(piece, m.bytes.size() - from);
    MPI_Status st;
    MPI_Recv(m.bytes.data() + from, n, MPI_BYTE, m.from, TAG_PIECE, MPI_COMM_WORLD, &st);
    int got = 0;
    MPI_Get_count(&st, MPI_BYTE, &got);
    if (got != n) {
      m.whole = false;
      return refuse_message(log, m, length, "a piece of %d bytes where %d were expected", got, n);
    }
  }
  return STATUS_OK;
}

}  // namespace

int rank_here() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int rank_count() {
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  return ranks;
}

int threads_everywhere() {
  int mine = omp_get_max_threads(), total = mine;
  MPI_Allreduce(&mine, &total, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  return total;
}

void send_message(Message& m, int to, size_t piece) {
  const int64_t length = (int64_t)m.length();
  memcpy(m.bytes.data(), &length, sizeof length);
  // The head counts towards the piece: contents of piece - MESSAGE_HEAD bytes still go whole, one
  // byte more sends the head alone.
  if (m.bytes.size() <= piece) {
    MPI_Send(m.bytes.data(), (int)m.bytes.size(), MPI_BYTE, to, m.tag, MPI_COMM_WORLD);
    return;
  }
  MPI_Send(m.bytes.data(), (int)MESSAGE_HEAD, MPI_BYTE, to, m.tag, MPI_COMM_WORLD);
  for (size_t from = MESSAGE_HEAD; from < m.bytes.size(); from += piece) {
    const size_t n = std::min(piece, m.bytes.size() - from);
    MPI_Send(m.bytes.data() + from, (int)n, MPI_BYTE, to, TAG_PIECE, MPI_COMM_WORLD);
  }
}

void send_signal(int tag, int to) {
  Message m;
  m.tag = tag;
  send_message(m, to);
}

bool poll(int from, int tag, MPI_Status* seen) {
  int flag = 0;
  MPI_Iprobe(from, tag, MPI_COMM_WORLD, &flag, seen);
  return flag != 0;
}

void pause_between_looks() { std::this_thread::sleep_for(POLL); }

bool wait_for(int from, int tag, MPI_Status* seen, std::mutex* mpi,
              const std::atomic<bool>* quit) {
  for (;;) {
    {
      // The lock ends with this block, so other threads can use MPI during the sleep; a message
      // already there wins over `quit`.
      std::unique_lock<std::mutex> hold;
      if (mpi != nullptr) hold = std::unique_lock<std::mutex>(*mpi);
      if (poll(from, tag, seen)) return true;
    }
    if (quit != nullptr && quit->load()) return false;
    pause_between_looks();
  }
}

Status receive_message(const MPI_Status& seen, Message& m, FILE* log, size_t piece) {
  int count = 0;
  MPI_Get_count(&seen, MPI_BYTE, &count);
  m.tag = seen.MPI_TAG;
  m.from = seen.MPI_SOURCE;
  m.to = rank_here();
  m.whole = true;
  m.bytes.assign((size_t)count, 0);
  // Source and tag come from the envelope, not from wildcards, so that this takes the message
  // whose size was just counted.
  MPI_Recv(m.bytes.data(), count, MPI_BYTE, m.from, m.tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  const int64_t length = m.bytes.size() >= MESSAGE_HEAD ? head_of(m) : -1;
  // A long message's head comes alone; any other message whole, its head saying how long.
  const bool whole = length >= 0 && (size_t)length == m.bytes.size() - MESSAGE_HEAD;
  // An empty message is also just a head, but its length of 0 makes it whole; a lone head must
  // announce more than one piece could have held.
  const bool head_alone =
      m.bytes.size() == MESSAGE_HEAD && length > 0 && (uint64_t)length > piece - MESSAGE_HEAD;
  if (m.tag != TAG_PIECE && head_alone) return receive_pieces(m, length, log, piece);
  if (m.tag != TAG_PIECE && whole) return STATUS_OK;
  m.whole = false;
  if (m.tag == TAG_PIECE) return refuse_message(log, m, count, "a piece that follows no head");
  if (length < 0) return refuse_message(log, m, count, "it is shorter than a head");
  return refuse_message(log, m, count, "its head says %lld bytes", (long long)length);
}
