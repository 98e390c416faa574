/*
 * Appends values to a message's bytes, takes them back under bounds checks, and words the
 * complaint when contents do not fit. The reader's offset moves only on a successful take. Its
 * first failure is kept with position and cause, and later calls leave that record alone, so
 * callers can read everything first and call end() last for the verdict.
 */
#include "parallel/message.hpp"

#include <cstdarg>

namespace {

struct TagName {
  int tag;
  const char* name;
};

constexpr TagName TAG_NAMES[] = {
    {TAG_FINAL, "exit status"},
    {TAG_PIECE, "piece of a long message"},
    {TAG_FAILED, "failure"},
    {TAG_SEARCH_INPUTS, "search inputs"},
    {TAG_SEARCH_REQUEST, "search request"},
    {TAG_SEARCH_OUTCOME, "search outcome"},
    {TAG_SEARCH_STOP, "stop of the searches"},
    {TAG_SEARCH_DONE, "end of the searches"},
    {TAG_HAZARD_INPUTS, "hazard inputs"},
    {TAG_HAZARD_ASK, "request for a block of runs"},
    {TAG_HAZARD_BLOCK, "block of runs"},
    {TAG_HAZARD_ENDED, "ended block of runs"},
    {TAG_HAZARD_COUNTS, "hazard counts"},
};

}  // namespace

const char* tag_name(int tag) {
  // Reply tags have the thread number added, so no table entry could match them all: thread 3's
  // reply has tag 103.
  if (tag >= TAG_SEARCH_REPLY) return "search reply";
  for (const TagName& t : TAG_NAMES)
    if (t.tag == tag) return t.name;
  return "unknown kind";
}

void MessageWriter::put(const void* data, size_t size) {
  if (size == 0) return;
  const char* p = (const char*)data;
  message.bytes.insert(message.bytes.end(), p, p + size);
}

const char* MessageReader::take(size_t size) {
  if (failed_) return nullptr;
  if (size > left()) {
    failed_ = true;
    // Counted from after the head, as length() is, so the position and size in the printed line
    // agree.
    failed_at_ = at_ - MESSAGE_HEAD;
    wanted_ = size;
    return nullptr;
  }
  const char* from = m_.bytes.data() + at_;
  at_ += size;
  return from;
}

bool MessageReader::room_for(int64_t count, size_t size) {
  if (failed_) return false;
  // Dividing avoids the overflow count * size could have, and a negative count becomes huge as
  // unsigned, so it fails too. With 36 bytes left, 5 values of 8 fail, since 36 / 8 is 4, and
  // wanted_ becomes 40.
  if (size != 0 && (uint64_t)count > left() / size) {
    failed_ = true;
    failed_at_ = at_ - MESSAGE_HEAD;
    wanted_ = (uint64_t)count > SIZE_MAX / size ? SIZE_MAX : (size_t)count * size;
    return false;
  }
  return true;
}

const char* MessageReader::take_values(size_t count, size_t size) {
  if (!room_for((int64_t)count, size)) return nullptr;
  return take(count * size);
}

void MessageReader::check(bool holds, const char* what) {
  if (holds || failed_) return;
  failed_ = true;
  failed_at_ = at_ - MESSAGE_HEAD;
  why_ = what;
}

Status refuse_message(FILE* log, const Message& m, long long bytes, const char* format, ...) {
  char what[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut off.
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  fprintf(log, "vulmar-mpi: rank %d: malformed message from rank %d (%s, %lld bytes): %s.\n", m.to,
          m.from, tag_name(m.tag), bytes, what);
  fflush(log);
  return STATUS_FAILED;
}

Status MessageReader::end(FILE* log) const {
  if (!failed_ && left() == 0) return STATUS_OK;
  if (!m_.whole) return STATUS_FAILED;  // the receiver said what was wrong
  const long long bytes = (long long)m_.length();
  // Without a failure, only leftover bytes can bring control here.
  if (!failed_)
    return refuse_message(log, m_, bytes, "%zu bytes are left after its last value", left());
  if (why_ != nullptr) return refuse_message(log, m_, bytes, "%s, at byte %zu", why_, failed_at_);
  return refuse_message(log, m_, bytes, "it ends at byte %zu, where %zu more were expected",
                        failed_at_, wanted_);
}
