// How a run ends when its memory runs out where no refusal names what was being had: one line on
// standard error and status 1, whichever thread asked, never an abort.
//
// A block whose size an input decides is had through vulmar_alloc (null when it cannot be had)
// or within_memory (core/alloc.hpp), and its caller refuses it in one line naming what and how
// much. Any other allocation that fails (a vector's growth, a string, in any thread) throws
// std::bad_alloc, which nothing catches (or which ends the process on its way out of an OpenMP
// team or past a thread still running, before it is caught: the failure noted by the handler
// `new` calls then says why): the handler installed here writes
//   "vulmar: out of memory: the run needs more memory than there is. Exiting."
// removes the hazard's and the posterior's watched ".part" files and ends the process with status
// 1. The collector's own warnings about memory are dropped (the block it cannot give comes back
// null, for its caller to refuse), and an abort of the collector ends the run the same way.
#pragma once

// Installs the handlers, once, first thing in main. `who` begins the line ("vulmar",
// "vulmar-mpi: rank 1") and must outlive the process.
void end_runs_out_of_memory(const char* who);

// The end itself: the line, the ".part" files removed, status 1. For the handlers; safe on any
// thread, the first to come ending the process.
[[noreturn]] void end_out_of_memory();
