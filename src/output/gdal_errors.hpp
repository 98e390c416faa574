// GDAL's messages, kept from the moment one of these is made until it goes, instead of
// written on standard error: a writer says what failed in one line of its own.
#pragma once

#include <string>

// While it lives, GDAL's errors and warnings on this thread are held here, not printed.
struct GdalErrors {
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;
  // Whether GDAL has reported a failure since this was made.
  bool failed() const { return failed_; }
  // The first failure's text, or "unknown error" when GDAL gave none.
  std::string first() const;
  // Records a failure GDAL reported through this handler.
  void report(const char* message);

 private:
  bool failed_ = false;
  std::string first_;
};

// Makes GDAL's drivers ready, once for the program; every writer calls it first.
void ready_gdal();
