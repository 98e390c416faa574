// What every rank of the MPI program other than 0 does from start to end, and the last word
// rank 0 sends them: the run's exit status.
#pragma once

// Rank 0: tells every other rank the run's exit status, which ends it.
void send_final_status(int status);
// Any other rank: waits for rank 0's inputs (or the final status, when rank 0 ends first),
// serves the searches or the hazard's runs they are for, and returns the final status rank 0
// sends (1 when that message is malformed, after one line).
int serve_rank_0();
