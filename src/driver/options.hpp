// The command line's options: read with getopt_long, before anything else the run does. Each
// option is one row of OPTIONS (src/driver/options.cpp): its name, whether it takes a value, how
// its value is read, what it needs and its line of --help. The modes that take it are said by the
// rows of the modes (src/driver/modes.hpp), and its refusals elsewhere follow from them.
#pragma once

#include "driver/option_set.hpp"

// What main does after the options are read.
enum OptionsOutcome {
  OPTIONS_RUN,     // run with the three files from argv[first_file] on
  OPTIONS_DONE,    // --help or --version was written: end with status 0
  OPTIONS_REFUSED  // one line was written on standard error: end with status 1
};

// Reads the options of argv (argv[1] begins with "--"): options first, each "--name",
// "--name VALUE" or "--name=VALUE", up to "--" or the first argument that is neither an option
// nor an option's value, then exactly three files. The first error in argument order is
// written, an option that the mode asked for does not take among them; --help and --version
// are written on standard output when no argument before them is in error.
OptionsOutcome read_options(int argc, char** argv, Options& out);
// The whole command line: the options when argv[1] begins with "--", else exactly the three
// files of the inversion, with the usage text written when their count is wrong.
OptionsOutcome read_command_line(int argc, char** argv, Options& out);
