#include <cstdio>
#include <cstdlib>

#include "driver/run.hpp"
#include "model/alloc.hpp"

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
  if (read_seed_source(&seeds) != 0) exit(1);
  start_up(argv[1], argv[2], argv[3]);
  run_searches(seeds);
}
