// What an operation that can fail returns. The message is written where the failure is found;
// the caller only passes the status up, and the driver turns it into the exit status.
#pragma once

#include <string>

enum [[nodiscard]] Status { STATUS_OK = 0, STATUS_FAILED = 1 };

// A refusal found by one function and written by another, which must first choose among
// several (the options: the first in argument order is written) or which alone knows the stream
// (the configuration's validator: the driver writes its line, the fuzzer and the tests read it).
struct Refusal {
  Status status = STATUS_OK;
  std::string line;  // when refused: the one line, its newline included
};

// Writes the refusal's line on standard error, when refused. Returns its status.
Status write_refusal(const Refusal& refusal);
