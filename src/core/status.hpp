// What an operation that can fail returns. The message is written where the failure is found;
// the caller only passes the status up, and the driver turns it into the exit status.
#pragma once

enum [[nodiscard]] Status { STATUS_OK = 0, STATUS_FAILED = 1 };
