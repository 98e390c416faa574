// Messages and reports to standard error, after the progress line is erased.
#pragma once

#include <cstdio>

#include "core/text_sink.hpp"
#include "output/progress.hpp"

struct StderrSink final : TextSink {
  void write(const char* text) override {
    progress_erase();
    fputs(text, stderr);
  }
};
