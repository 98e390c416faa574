// The messages between the ranks of the MPI program, as bytes: every kind of message, and the
// one writer and one reader of their contents. A message is a head, the 64-bit length of what
// follows, then values and blocks one after another. The reader checks every read against the
// message's length: a message that ends short, holds bytes past its last value, or a value out
// of its range fails it, and it says so once, in one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/status.hpp"

// The kinds of message, one MPI tag each; "rank" is any rank other than 0.
enum MessageTag : int {
  TAG_FINAL = 1,           // rank 0 -> rank: the run's exit status; the rank ends
  TAG_PIECE = 2,           // the next piece of a long message, whatever its kind
  TAG_FAILED = 3,          // rank -> rank 0: it failed, its message written; it stopped
  TAG_SEARCH_INPUTS = 10,  // rank 0 -> rank: what the searches run from
  TAG_SEARCH_REQUEST = 11, // rank -> rank 0: one of its threads wants a search (its number)
  TAG_SEARCH_OUTCOME = 12, // rank -> rank 0: a search's outcome and its reports
  TAG_SEARCH_STOP = 13,    // rank 0 -> rank: no more searches; abandon those running
  TAG_SEARCH_DONE = 14,    // rank -> rank 0: the rank has stopped searching
  TAG_HAZARD_INPUTS = 20,  // rank 0 -> rank: what the hazard's runs run from
  TAG_HAZARD_ASK = 21,     // rank -> rank 0: the rank wants a block of runs
  TAG_HAZARD_BLOCK = 22,   // rank 0 -> rank: the block, or -1: none left
  TAG_HAZARD_ENDED = 23,   // rank -> rank 0: a block's sums and its loads at the points
  TAG_HAZARD_COUNTS = 24,  // rank -> rank 0: its counts, histograms and tallies, at its end
  // rank 0 -> rank: TAG_SEARCH_REPLY + thread: the search handed out (or -1) and its seed.
  TAG_SEARCH_REPLY = 100,
};

// What a message of kind `tag` is, for messages: "search outcome".
const char* tag_name(int tag);

// The bytes of the head: the length of what follows it.
constexpr size_t MESSAGE_HEAD = sizeof(int64_t);

// One message, as sent or as received.
struct Message {
  int tag = 0;
  int from = -1;  // the rank that sent it (set on receipt)
  int to = -1;    // the rank that received it (set on receipt)
  std::vector<char> bytes = std::vector<char>(MESSAGE_HEAD);  // the head, then the contents
  // False when it came malformed, which the receiver has said: a reader of it fails at once
  // and says nothing more.
  bool whole = true;
  // The length of the contents.
  size_t length() const { return bytes.size() > MESSAGE_HEAD ? bytes.size() - MESSAGE_HEAD : 0; }
};

// The one line for a message between ranks that came malformed, `bytes` long: "vulmar-mpi: rank
// TO: malformed message from rank FROM (KIND, BYTES bytes): WHAT.\n" on `log`, flushed, WHAT from
// `format`. Returns STATUS_FAILED.
Status refuse_message(FILE* log, const Message& m, long long bytes, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Writes a message's contents, value after value. Records go as their bytes: every type
// written must be trivially copyable.
class MessageWriter {
 public:
  explicit MessageWriter(int tag) { message.tag = tag; }

  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>, "a record goes as its bytes");
    put(&v, sizeof v);
  }
  // `count` values that the reader knows the count of (it reads them with values_into).
  template <typename T>
  void values(const T* data, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "a record goes as its bytes");
    put(data, sizeof(T) * count);
  }
  // A block: its count, then its values (the reader reads it with block).
  template <typename T>
  void block(const T* data, size_t count) {
    value((int64_t)count);
    values(data, count);
  }
  template <typename T>
  void block(const std::vector<T>& v) {
    block(v.data(), v.size());
  }

  // Room for `contents` bytes of contents in all (may throw std::bad_alloc).
  void reserve(size_t contents) { message.bytes.reserve(MESSAGE_HEAD + contents); }

  Message message;

 private:
  void put(const void* data, size_t size);
};

// Reads a message's contents in the order they were written. The first read that goes past
// the end, or the first check that fails, fails the reader: that read and every later one gives
// zeros and empty blocks and writes nothing, and end() says what happened.
class MessageReader {
 public:
  explicit MessageReader(const Message& m) : m_(m), at_(MESSAGE_HEAD), failed_(!m.whole) {}

  template <typename T>
  T value() {
    static_assert(std::is_trivially_copyable_v<T>, "a record goes as its bytes");
    T v{};
    if (const char* from = take(sizeof v)) memcpy((void*)&v, from, sizeof v);
    return v;
  }
  // `count` values into `to`, which has room for them.
  template <typename T>
  void values_into(T* to, size_t count) {
    if (count == 0) return;
    if (const char* from = take_values(count, sizeof(T))) memcpy((void*)to, from, sizeof(T) * count);
  }
  // A block into `v`, resized to its count (never beyond what the message holds).
  template <typename T>
  void block(std::vector<T>& v) {
    const int64_t count = value<int64_t>();
    v.clear();
    check(count >= 0, "a block's count is negative");
    if (failed_ || !room_for(count, sizeof(T))) return;
    v.resize((size_t)count);
    values_into(v.data(), v.size());
  }
  // `count` values where they lie in the message, or null when the reader failed (they may lie
  // at any alignment: copy them out with memcpy).
  const char* values_in_place(size_t count, size_t size) { return take_values(count, size); }

  // Whether what is left can hold `count` values of `size` bytes; fails the reader when not.
  bool room_for(int64_t count, size_t size);
  // Fails the reader, with `what` as the reason, unless `holds`.
  void check(bool holds, const char* what);
  bool failed() const { return failed_; }
  // STATUS_OK when every read and check held and every byte was read; else STATUS_FAILED after
  // one line on `log` naming the message, its sender and what is wrong with it.
  Status end(FILE* log) const;

 private:
  // The next `size` bytes, or null (the reader fails) when the message has fewer left.
  const char* take(size_t size);
  const char* take_values(size_t count, size_t size);
  size_t left() const { return m_.bytes.size() > at_ ? m_.bytes.size() - at_ : 0; }

  const Message& m_;
  size_t at_;
  bool failed_ = false;
  const char* why_ = nullptr;  // the failed check's reason; null: the message ended short
  size_t failed_at_ = 0;       // where in the contents the reader failed
  size_t wanted_ = 0;          // the bytes it wanted there, when the message ended short
};
