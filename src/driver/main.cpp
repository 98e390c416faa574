#include <cstdio>
#include <cstdlib>

#include "core/alloc.hpp"
#include "driver/stages.hpp"

int main(int argc, char** argv) {
#ifndef VULMAR_PLAIN_ALLOC
  GC_INIT();
#endif
  if (argc != 4) {
    fprintf(stderr,
            "Missing comand line arguments,\nUSAGE: <program name> <config file> <points file> "
            "<wind file>\n\n");
    exit(1);
  }
  SeedSource seeds;
  if (!read_seed_source(&seeds)) exit(1);
  RunState run;
  if (start_up(run, argv[1], argv[2], argv[3]) != STATUS_OK) end_run(run, 1);
  end_run(run, run_inversion(run, seeds) == STATUS_OK ? 0 : 1);
}
