// The searches spread over the ranks of an MPI program. Rank 0 reads the inputs, sends every
// other rank the records it needs as plain data, hands out the searches in order as ranks ask
// for them, runs searches itself, and writes every result as the program does; the other ranks
// run the searches they are given, each on its threads side by side, and send back each result
// with its search's reports. Every call here is made by one thread at a time.
#pragma once

#include <cstdio>
#include <vector>

#include <mpi.h>

#include "core/records.hpp"
#include "core/status.hpp"
#include "core/text_sink.hpp"
#include "inversion/searches.hpp"
#include "parallel/side_by_side.hpp"

// This process's rank and the number of ranks.
int rank_here();
int rank_count();
// Every rank, once, right after MPI starts: the threads of every rank together (each rank's
// as OpenMP decides there).
int threads_everywhere();
// The message that `probed` found, received whole.
std::vector<char> receive_bytes(const MPI_Status& probed);

// Rank 0: sends every other rank the configuration, the points, the wind levels, the wind
// file's lines (read only under WIND_FOLLOWS_PLUME 1) and the grain sizes (null: none given).
void send_inputs(const Configuration& config, PointSet pts, const WindLevel* wind, int levels,
                 const WindLines& lines, const GrainSizeData* grain_sizes = nullptr);
// Rank 0: the run of searches over every rank, as run_searches_side_by_side runs them in one
// process: the same calls to the listener, text to `messages`, *best and record left in `er`.
// Before it returns, every other rank has stopped searching.
Status run_searches_over_ranks(const SearchRequest& request, SearchResult* best);
// Rank 0: tells every other rank the run's exit status, which ends it.
void send_final_status(int status);
// Any other rank: waits for the inputs (or the final status, when rank 0 ends first), runs the
// searches rank 0 hands it until it says no more, and returns the final status rank 0 sends.
int serve_rank_0();
