/*
 * Turns the seed text of the environment, or else the clock, into one seed per search;
 * read_seed_source fills the source first, and next_seed keeps its clock state there between
 * calls.
 */
#include <cstdio>
#include <cstdlib>

#include "driver/seeds.hpp"

bool parse_seed(const char* text, unsigned int* seed) {
  unsigned long long value = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (unsigned long long)(*c - '0');
    // Testing after each digit keeps value below 2^36, so it cannot overflow however long the text
    // is.
    if (value > 4294967295ULL) return false;
  }
  *seed = (unsigned int)value;
  return true;
}

Status read_seed_source(SeedSource* source) {
  const char* text = getenv("VULMAR_SEED");
  source->fixed = text != nullptr;
  source->base = 0;
  if (text == nullptr || parse_seed(text, &source->base)) return STATUS_OK;
  fprintf(stderr,
          "VULMAR_SEED=[%s] is not a seed: it must be a whole number from 0 to 4294967295.\n",
          text);
  return STATUS_FAILED;
}

unsigned int next_seed(SeedSource& source, int search) {
  if (source.fixed) return source.base + (unsigned int)search;
  time_t now = time(nullptr);
  // Three searches begun within clock second 1000 get 1000, 1001 and 1002.
  if (search > 0 && !(now > source.last)) now = source.last + 1;
  source.last = now;
  return (unsigned int)now;
}
