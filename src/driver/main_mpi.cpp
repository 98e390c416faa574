// vulmar-mpi: the inversion with its searches, or the hazard with its runs, spread over MPI
// ranks. Rank 0 does everything the program does (options, start-up, every output), as
// src/driver/main.cpp does it; the other ranks search, or make hazard runs.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include "core/alloc.hpp"
#include "driver/modes.hpp"
#include "driver/options.hpp"
#include "driver/out_of_memory.hpp"
#include "input/child_reader.hpp"
#include "output/progress.hpp"
#include "parallel/hazard_over_ranks.hpp"
#include "parallel/other_ranks.hpp"
#include "parallel/over_ranks.hpp"
#include "parallel/wire.hpp"

// Ends every rank with `status`: the others are told, then this one ends. Everything this rank
// wrote is flushed first: once a rank has ended with status 1, mpirun may end the others at any
// moment.
[[noreturn]] static void end_run_everywhere(RunState& run, int status) {
  progress_erase();
  fflush(nullptr);
  send_final_status(status);
  MPI_Finalize();
  end_run(run, status);
}

// The same before any run.
[[noreturn]] static void end_everywhere(int status) {
  RunState none;
  end_run_everywhere(none, status);
}

// The inputs every other rank searches with, once rank 0 has read them.
static void send_inputs_to_ranks(const RunState& run) {
  send_inputs(run.config, run.points, run.wind.levels, run.wind.count, run.wind_lines,
              fitted_grain_sizes(run));
}

int main(int argc, char** argv) {
  end_runs_out_of_memory("vulmar-mpi");
  // A netCDF wind is read in a child process. A rank that forks once MPI is initialised may
  // corrupt its network's registered memory (Open MPI warns of it), so the process that forks
  // that child is forked now, before MPI_Init, and rank 0 asks it. A host that cannot be started
  // is said when a file must be read.
  ReaderHost readers;
  (void)start_reader_host(readers);
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
  // Every rank says which it is, once it knows.
  static char who[48];
  snprintf(who, sizeof who, "vulmar-mpi: rank %d", rank_here());
  end_runs_out_of_memory(who);
  if (rank_here() != 0) {
    stop_reader_host(readers);
    int status = serve_rank_0();
    MPI_Finalize();
    return status;
  }

  const double started = monotonic_seconds();
  Options options;
  switch (read_command_line(argc, argv, options)) {
    case OPTIONS_RUN: break;
    case OPTIONS_DONE: end_everywhere(0);
    case OPTIONS_REFUSED: end_everywhere(1);
  }
  const char* refused =
      options.mode->not_over_ranks != nullptr ? options.mode->not_over_ranks : options.not_over_ranks;
  if (refused != nullptr) {
    fprintf(stderr, "%s\n", refused);
    end_everywhere(1);
  }
  // The searches or the hazard's runs over the ranks, everything else as vulmar makes it.
  Process ranks;
  ranks.searches = run_searches_over_ranks;
  ranks.hazard = run_hazard_over_ranks;
  ranks.before_searches = send_inputs_to_ranks;
  ranks.readers = &readers;
  RunState run;
  end_run_everywhere(run, run_mode(options, argv + options.first_file, started, ranks, run));
}
