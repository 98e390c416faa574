// The program's modes, one row each: which option asks for it, the options it takes, what it
// reads before its work (VULMAR_SEED, the start-up under its rules) and its work. vulmar and
// vulmar-mpi run the same rows; the options' compatibility follows from them (read_options).
//
// A new mode is a row of MODES (src/driver/modes.cpp) at its place in the order, its option a
// row of OPTIONS (src/driver/options.cpp), and its function.
#pragma once

#include <cstdint>

#include "driver/option_set.hpp"
#include "driver/run_state.hpp"
#include "driver/seeds.hpp"
#include "driver/stages.hpp"
#include "parallel/hazard_threads.hpp"
#include "parallel/side_by_side.hpp"

// How the program spreads a mode's work: vulmar in one process, vulmar-mpi over its ranks.
struct Process {
  SearchRunner searches = run_searches_side_by_side;
  HazardRunner hazard = run_hazard_here;
  // Once start-up (and the report's preparation) is done, before the searches: the MPI program
  // hands the inputs to the other ranks. Null: nothing to do.
  void (*before_searches)(const RunState& run) = nullptr;
  // The process that forks the readers of outside files (a netCDF wind) for start-up, stopped
  // once start-up is over: vulmar-mpi's, forked before MPI_Init. Null: each is forked here.
  ReaderHost* readers = nullptr;
};

// What a mode's work is given besides the run's state.
struct ModeCall {
  const Options* options;
  char* const* files;     // configuration, points, wind, as given
  SeedSource* seeds;      // read before start-up when the mode reads VULMAR_SEED
  double started;         // monotonic seconds when the program started
  const Process* process;
};

struct Mode {
  const char* name;         // as the documentation names it
  OptionId selector;        // the option that asks for it; OPT_NONE: asked for by no option
  const char* called;       // how a refusal names it: "--hazard", "the inversion"
  // An option of a mode further down the table is refused as one that does not go with this
  // mode (else as one that goes with that mode, not with this one).
  bool alone;
  // Such a refusal stands at the later of the option and the selector.
  bool refused_from_selector;
  uint32_t takes;           // the options it takes, as option_bit(): its selector among them
  bool seeded;              // reads VULMAR_SEED before start-up, and refuses a bad one there
  // The start-up it runs before its work, under these rules (the options then fill in the
  // grain-size file, points given way by a grid, and runs drawn or read); null: its work reads
  // what it needs itself.
  const StartUpRules* start_up;
  const char* not_over_ranks;  // vulmar-mpi's one line refusing it; null: it runs over ranks
  // Its work, once what it reads before is read. Returns STATUS_FAILED, with the message
  // written, on any failure.
  Status (*work)(RunState& run, const ModeCall& call);
};

// The modes, in the order in which their selectors win: a command line runs the first mode
// whose selector it gives (the last row has none).
extern const Mode MODES[];
extern const int MODE_COUNT;

// The mode that the options read (`read[id]`: whether option id's value was read) ask for.
const Mode& mode_asked(const bool read[OPTION_END]);
// The start-up rules of `mode` under `options`. `mode` must have a start-up.
StartUpRules start_up_rules(const Mode& mode, const Options& options);
// Runs the mode that `options` ask for, to the end of its work, with `run` (fresh) as its state:
// VULMAR_SEED when it reads it, its start-up (then the process's reader host is stopped), its
// work. Returns the exit status: 0, or 1 after the message.
int run_mode(const Options& options, char* const files[3], double started, const Process& process,
             RunState& run);
