// Where a lower layer writes a message or report line without knowing the stream: the driver
// hands in one that erases the progress line and writes to standard error; the fast evaluation
// hands in one that holds lines back to replay them.
#pragma once

struct TextSink {
  // Writes one piece of text (whole lines).
  virtual void write(const char* text) = 0;
  // Sends on whatever is held back, before a message that must follow it.
  virtual void flush() {}

 protected:
  ~TextSink() = default;
};

// A sink that drops whatever is written, for computations whose reports nobody reads.
struct DiscardedText final : TextSink {
  void write(const char*) override {}
};
