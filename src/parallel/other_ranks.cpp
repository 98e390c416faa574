#include "parallel/other_ranks.hpp"

#include <cstdio>

#include "parallel/hazard_over_ranks.hpp"
#include "parallel/message.hpp"
#include "parallel/over_ranks.hpp"
#include "parallel/wire.hpp"

namespace {

// The status a final message holds: 1, after one line, when it is malformed.
int status_of(const Message& m) {
  MessageReader r(m);
  const int32_t status = r.value<int32_t>();
  return r.end(stderr) == STATUS_OK ? status : 1;
}

// The next message from rank 0 (not whole when it came malformed, which was said).
void next_from_rank_0(Message& m) {
  MPI_Status st;
  wait_for(0, MPI_ANY_TAG, &st);
  (void)receive_message(st, m, stderr);
}

// Waits for rank 0's final status, dropping whatever else comes first, and returns it.
int final_status() {
  Message m;
  do next_from_rank_0(m);
  while (m.tag != TAG_FINAL);
  return status_of(m);
}

}  // namespace

void send_final_status(int status) {
  MessageWriter w(TAG_FINAL);
  w.value((int32_t)status);
  for (int r = 1; r < rank_count(); r++) send_message(w.message, r);
}

int serve_rank_0() {
  Message first;
  next_from_rank_0(first);
  // Inputs that came malformed are refused by the reader of their kind, and rank 0 told.
  if (first.tag == TAG_FINAL) return status_of(first);
  if (first.tag == TAG_SEARCH_INPUTS) {
    (void)serve_searches(first);
  } else if (first.tag == TAG_HAZARD_INPUTS) {
    (void)serve_hazard_runs(first);
  } else if (first.whole) {
    fprintf(stderr, "vulmar-mpi: rank %d: a message of %s from rank 0 came before its inputs.\n",
            rank_here(), tag_name(first.tag));
    fflush(stderr);
  }
  return final_status();
}
