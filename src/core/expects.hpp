// Preconditions: what a function asks of its caller, and which no input can break (an input's
// faults are refused where they are read). VULMAR_EXPECTS(condition, what) states one in the
// code, where a comment would otherwise state it.
//
// In the sanitizer and fuzzing builds (VULMAR_CHECK_PRECONDITIONS; `make test` runs every test
// again in the former), a condition that does not hold writes
//   "vulmar: precondition failed: WHAT (CONDITION) at FILE:LINE"
// on standard error and aborts: a fault of the program, which the test or the fuzzer then shows.
// In the product build it costs nothing: the condition is compiled, so that it stays correct, but
// never evaluated.
#pragma once

[[noreturn]] void precondition_failed(const char* what, const char* condition, const char* file,
                                      int line);

#ifdef VULMAR_CHECK_PRECONDITIONS
#define VULMAR_EXPECTS(condition, what) \
  ((condition) ? (void)0 : precondition_failed(what, #condition, __FILE__, __LINE__))
#else
#define VULMAR_EXPECTS(condition, what) ((void)sizeof(!(condition)))
#endif
