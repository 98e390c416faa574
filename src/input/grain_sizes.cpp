/*
 * Reads the sieve file line by line into growing vectors and copies them into blocks of the result
 * once the whole file has passed. The first data line fixes the bins, and with them the number of
 * percents expected on later lines. Each accepted line adds a point index, a line number and its
 * percents in step, so the percents of site s start at s * bins. Errors inside the loop set the
 * status and leave it, so that the line buffer is freed on the way out.
 */
#include "input/grain_sizes.hpp"

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.hpp"
#include "input/config.hpp"

namespace {

// The most the percents of one point may add up to: the sieve's rounding, and what lies outside
// the bins, make a little over 100 common.
constexpr double MOST_PERCENT = 100.5;

// The words of a line, split at blanks (a carriage return that ends the line is a blank).
std::vector<std::string> words_of(const char* line) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = line;; c++) {
    // The terminating null counts as a blank, so the last word is stored before the loop ends.
    // Runs of blanks add no empty words: "3  10.5\r\n" gives "3" and "10.5".
    if (*c == '\0' || *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == '\v' ||
        *c == '\f') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  return words;
}

// Whether `word` is wholly a finite number, and its value.
bool finite_number(const std::string& word, double* value) {
  char* end = nullptr;
  errno = 0;
  *value = strtod(word.c_str(), &end);
  // The three tests refuse a word without a number, a number with something after it such as
  // "12x", and a value that is infinite or NaN, which includes an overflow such as "1e999".
  // `value` is written even when the word is refused.
  return end != word.c_str() && *end == '\0' && std::isfinite(*value);
}

// Whether `word` is wholly a whole number from 1 to most, and its value.
bool point_number(const std::string& word, int32_t most, int32_t* value) {
  // strtoll would accept a sign, so "+3" has to be turned away first.
  if (word.empty() || word[0] == '+' || word[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  long long n = strtoll(word.c_str(), &end, 10);
  // "3.0" fails because parsing stops at the point. The range is tested on the wide integer,
  // before it is narrowed to 32 bits.
  if (*end != '\0' || errno == ERANGE || n < 1 || n > most) return false;
  *value = (int32_t)n;
  return true;
}

// Declared apart from its definition to carry the format attribute, with which the compiler checks
// the arguments against the format string.
Status refuse(const char* name, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
Status refuse(const char* name, int line, const char* format, ...) {
  // A longer message, say one quoting a very long word, is cut to fit.
  char what[512];
  va_list args;
  va_start(args, format);
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  fprintf(stderr, "Grain-size file=[%s] line %d: %s. Exiting.\n", name, line, what);
  return STATUS_FAILED;
}

// Copies raw bytes, so T must be trivially copyable. Returns null when the allocation fails, which
// the caller tests.
template <typename T>
T* block_of(const std::vector<T>& values) {
  T* block = (T*)vulmar_alloc(block_bytes((long long)values.size(), sizeof(T)));
  if (block != nullptr && !values.empty()) memcpy(block, values.data(), values.size() * sizeof(T));
  return block;
}

// The bin edges of the first data line.
Status read_edges(const char* name, int line, const std::vector<std::string>& words,
                  std::vector<double>& edges) {
  char a[32], b[32];
  for (size_t k = 0; k < words.size(); k++) {
    double v;
    if (!finite_number(words[k], &v))
      return refuse(name, line, "bin edge %zu '%s' is not a finite number; the first data line "
                    "must give the bin edges in phi", k + 1, words[k].c_str());
    // One edge is stored per pass, so edges.back() is the edge before this one. For "-1 0 0 1" the
    // third edge is refused: 0 is not above 0.
    if (k > 0 && !(v > edges.back()))
      return refuse(name, line,
                    "bin edge %zu = %s is not above bin edge %zu = %s; the edges must increase "
                    "strictly, coarse to fine", k + 1, as_read(v, a), k, as_read(edges.back(), b));
    edges.push_back(v);
  }
  if (edges.size() < 2)
    return refuse(name, line, "%zu bin edge, expected at least two (the edges of one bin or more, "
                  "in phi)", edges.size());
  return STATUS_OK;
}

}  // namespace

Status read_grain_sizes(FILE* in, const char* name, int32_t num_points, GrainSizeData& out) {
  std::vector<double> edges, percent;
  std::vector<int32_t> sites, lines;
  // For each point the line that gave its data, or 0 while there is none; lines count from 1, so 0
  // is free to mean that.
  std::vector<int32_t> first_line((size_t)(num_points > 0 ? num_points : 0), 0);
  char* text = nullptr;
  size_t capacity = 0;
  int line = 0;
  Status status = STATUS_OK;
  char a[32], b[32];
  while (status == STATUS_OK && getline(&text, &capacity, in) != -1) {
    // Comments and blank lines are counted too, so that messages give the file's real line
    // numbers.
    line++;
    if (text[0] == '#') continue;
    std::vector<std::string> words = words_of(text);
    if (words.empty()) continue;
    // Empty edges double as the sign that no data line has come yet. This holds because read_edges
    // either stores at least two or fails.
    if (edges.empty()) {
      out.edges_line = line;
      status = read_edges(name, line, words, edges);
      continue;
    }
    // Five edges make four bins, so each later line needs five words: the point's number and four
    // percents.
    const size_t bins = edges.size() - 1;
    int32_t number;
    if (num_points < 1) {
      status = refuse(name, line, "point number '%s' names no point: the points file holds none",
                      words[0].c_str());
      break;
    }
    if (!point_number(words[0], num_points, &number)) {
      status = refuse(name, line, "point number '%s' must be a whole number from 1 to %d, the "
                      "point's data line in the points file", words[0].c_str(), num_points);
      break;
    }
    // The number is known to lie from 1 to num_points here, which keeps the index within
    // first_line.
    if (first_line[(size_t)number - 1] != 0) {
      status = refuse(name, line, "point %d appears a second time (first on line %d), at most "
                      "once", number, first_line[(size_t)number - 1]);
      break;
    }
    if (words.size() - 1 != bins) {
      status = refuse(name, line, "point %d has %zu percents, expected %zu, one per bin", number,
                      words.size() - 1, bins);
      break;
    }
    double sum = 0.0;
    for (size_t k = 0; k < bins; k++) {
      double v;
      if (!finite_number(words[k + 1], &v) || !(v >= 0.0)) {
        status = refuse(name, line, "point %d, bin %zu (%s to %s phi): percent '%s' must be a "
                        "finite number, at least 0", number, k + 1, as_read(edges[k], a),
                        as_read(edges[k + 1], b), words[k + 1].c_str());
        break;
      }
      sum = sum + v;
      percent.push_back(v);
    }
    // The break above leaves just the loop over the bins; this one leaves the loop over the lines.
    if (status != STATUS_OK) break;
    // There is no lower limit: percents adding up to 60 pass.
    if (sum > MOST_PERCENT) {
      status = refuse(name, line, "point %d: the percents add up to %s, at most 100.5", number,
                      as_read(sum, a));
      break;
    }
    first_line[(size_t)number - 1] = line;
    // Stored from 0, to index the points directly.
    sites.push_back(number - 1);
    lines.push_back(line);
  }
  free(text);
  if (status != STATUS_OK) return STATUS_FAILED;
  if (edges.empty()) {
    fprintf(stderr, "Grain-size file=[%s] holds no bin edges: its first data line must give at "
            "least two edges in phi. Exiting.\n", name);
    return STATUS_FAILED;
  }
  if (sites.empty()) {
    fprintf(stderr, "Grain-size file=[%s] holds no point's grain sizes: expected a line of a "
            "point's number and its percents after the bin edges (line %d). Exiting.\n", name,
            out.edges_line);
    return STATUS_FAILED;
  }
  out.bins = (int32_t)edges.size() - 1;
  out.sites = (int32_t)sites.size();
  out.edges = block_of(edges);
  out.point = block_of(sites);
  out.line = block_of(lines);
  out.percent = block_of(percent);
  if (out.edges == nullptr || out.point == nullptr || out.line == nullptr || out.percent == nullptr) {
    fprintf(stderr, "Cannot malloc memory for the grain sizes:[%s]\n", strerror(errno));
    return STATUS_FAILED;
  }
  return STATUS_OK;
}
