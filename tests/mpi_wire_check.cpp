// The wire between two ranks, its pieces made small (16 bytes) so that every way a message is
// cut can be seen: messages that fit in one MPI message, long ones as a head and pieces, long
// ones of two kinds back to back, and heads that disagree with what comes, each refused with
// one line and the next message still received whole. Run as `mpirun -n 2`; rank 0 checks and
// exits with 1 on any difference, saying which.
#include <cstdio>
#include <string>
#include <vector>

#include "parallel/wire.hpp"

namespace {

constexpr size_t PIECE = 16;
// Contents of every length around a piece's edges: one MPI message up to PIECE - head bytes,
// then a head alone and one, two and many pieces.
const size_t LENGTHS[] = {0, 1, 7, 8, 9, 15, 16, 17, 32, 33, 100};

char byte_of(size_t length, size_t i) { return (char)((i * 7 + length) & 0xff); }

Message message_of(int tag, size_t length) {
  MessageWriter w(tag);
  for (size_t i = 0; i < length; i++) w.value(byte_of(length, i));
  return std::move(w.message);
}

void send_everything() {
  for (size_t length : LENGTHS) {
    Message m = message_of(TAG_SEARCH_OUTCOME, length);
    send_message(m, 0, PIECE);
  }
  Message a = message_of(TAG_HAZARD_ENDED, 40), b = message_of(TAG_HAZARD_COUNTS, 23);
  send_message(a, 0, PIECE);
  send_message(b, 0, PIECE);
  // Heads that lie: 5 bytes announced and none sent, and a message shorter than a head.
  const int64_t five = 5;
  MPI_Send(&five, sizeof five, MPI_BYTE, 0, TAG_SEARCH_OUTCOME, MPI_COMM_WORLD);
  const char three[3] = {1, 2, 3};
  MPI_Send(three, 3, MPI_BYTE, 0, TAG_SEARCH_OUTCOME, MPI_COMM_WORLD);
  Message last = message_of(TAG_SEARCH_DONE, 20);
  send_message(last, 0, PIECE);
}

struct Checks {
  int failures = 0;
  void expect(bool holds, const std::string& what) {
    if (holds) return;
    fprintf(stderr, "wire check failed: %s\n", what.c_str());
    failures++;
  }
};

// Receives the next message from rank 1, what was written meanwhile in *said.
Status next(Message& m, std::string* said) {
  MPI_Status st;
  wait_for(1, MPI_ANY_TAG, &st);
  FILE* log = tmpfile();
  Status s = receive_message(st, m, log, PIECE);
  rewind(log);
  said->clear();
  for (int c; (c = fgetc(log)) != EOF;) *said += (char)c;
  fclose(log);
  return s;
}

void expect_as_sent(Checks& c, int tag, size_t length) {
  Message m;
  std::string said;
  const std::string name = std::string(tag_name(tag)) + " of " + std::to_string(length) + " bytes";
  c.expect(next(m, &said) == STATUS_OK && said.empty() && m.whole, name + " received whole: " + said);
  c.expect(m.tag == tag && m.from == 1 && m.to == 0, name + ": its kind and ranks");
  c.expect(m.length() == length, name + ": its length, " + std::to_string(m.length()));
  MessageReader r(m);
  for (size_t i = 0; i < length && i < m.length(); i++)
    c.expect(r.value<char>() == byte_of(length, i), name + ": byte " + std::to_string(i));
}

void expect_refused(Checks& c, const std::string& line) {
  Message m;
  std::string said;
  c.expect(next(m, &said) == STATUS_FAILED && !m.whole, "a lying head refused");
  c.expect(said == line, "the refusal's line: " + said);
}

int check_everything() {
  Checks c;
  for (size_t length : LENGTHS) expect_as_sent(c, TAG_SEARCH_OUTCOME, length);
  expect_as_sent(c, TAG_HAZARD_ENDED, 40);
  expect_as_sent(c, TAG_HAZARD_COUNTS, 23);
  expect_refused(c, "vulmar-mpi: rank 0: malformed message from rank 1 (search outcome, 8 bytes): "
                    "its head says 5 bytes.\n");
  expect_refused(c, "vulmar-mpi: rank 0: malformed message from rank 1 (search outcome, 3 bytes): "
                    "it is shorter than a head.\n");
  expect_as_sent(c, TAG_SEARCH_DONE, 20);
  if (c.failures == 0) printf("wire check: every message as sent\n");
  return c.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  int status = 0;
  if (rank_count() != 2) {
    fprintf(stderr, "wire check: run it on 2 ranks\n");
    status = 1;
  } else if (rank_here() == 1) {
    send_everything();
  } else {
    status = check_everything();
  }
  MPI_Finalize();
  return status;
}
