/*
 * Parses a table of grain-size percents: the first data line gives the bin edges, and each later
 * one a point's number and one percent per bin. Lines are split into words, checked, and gathered
 * in vectors that keep the file's order. The output's counts and blocks are filled only after the
 * lines read have passed, and the first bad line ends the reading with its refusal.
 */
#include "input/grain_sizes.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "input/config.hpp"
#include "input/line.hpp"

namespace {

// The most the percents of one point may add up to: the sieve's rounding, and what lies outside
// the bins, make a little over 100 common.
constexpr double MOST_PERCENT = 100.5;

// The words of a line, split at blanks (a carriage return that ends the line is a blank).
std::vector<std::string> words_of(const char* line) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = line;; c++) {
    // The terminator counts as a blank so that the last word is pushed too, and the empty test
    // keeps runs of blanks from giving words: "3  10\t90" gives three.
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
  // Refuses an empty word, trailing text such as "12x", and "1e999", which overflows to infinity.
  // A value too small for a double passes, as errno is not consulted.
  return end != word.c_str() && *end == '\0' && std::isfinite(*value);
}

// Whether `word` is wholly a whole number from 1 to most, and its value.
bool point_number(const std::string& word, int32_t most, int32_t* value) {
  if (word.empty() || word[0] == '+' || word[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  long long n = strtoll(word.c_str(), &end, 10);
  // The range is tested while n is still a long long, so the cast below cannot change the value.
  // "3.0" is refused because strtoll stops at the point.
  if (*end != '\0' || errno == ERANGE || n < 1 || n > most) return false;
  *value = (int32_t)n;
  return true;
}

// Copies the values bytewise into a newly allocated block, so T must be trivially copyable.
// Returns nullptr when the allocation fails, which the caller must test.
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
      return refuse_grain_sizes(name, line,
                                "bin edge %zu '%s' is not a finite number; the first data line "
                                "must give the bin edges in phi",
                                k + 1, words[k].c_str());
    // The edges start out empty and gain one per word, so back() is the preceding word's. -1 0 2
    // gives two bins; -1 0 0 is refused, as equal edges would make a bin of no width.
    if (k > 0 && !(v > edges.back()))
      return refuse_grain_sizes(name, line,
                                "bin edge %zu = %s is not above bin edge %zu = %s; the edges "
                                "must increase strictly, coarse to fine",
                                k + 1, as_read(v, a), k, as_read(edges.back(), b));
    edges.push_back(v);
  }
  if (edges.size() < 2)
    return refuse_grain_sizes(name, line,
                              "%zu bin edge, expected at least two (the edges of one bin or "
                              "more, in phi)",
                              edges.size());
  return STATUS_OK;
}

// What the point lines of a file add up to, as they are read.
struct PointLines {
  // Row after row, one percent per bin: the percents of sites[i] start at i times the number of
  // bins.
  std::vector<double> percent;
  // Parallel, one entry per accepted point line: the point's index from 0 and its line in the
  // file.
  std::vector<int32_t> sites, lines;
  std::vector<int32_t> first_line;  // per point: the line that gave it, 0 while none has
};

// One point's line `line` of `words` after the bin `edges`, added to `p`. Returns
// STATUS_FAILED after the line's refusal.
Status read_point_line(const char* name, int line, const std::vector<std::string>& words,
                       const std::vector<double>& edges, int32_t num_points, PointLines& p) {
  char a[32], b[32];
  const size_t bins = edges.size() - 1;
  int32_t number;
  // Comes before the number's own test, whose message would otherwise ask for a number from 1 to
  // 0.
  if (num_points < 1)
    return refuse_grain_sizes(name, line,
                              "point number '%s' names no point: the points file holds none",
                              words[0].c_str());
  if (!point_number(words[0], num_points, &number))
    return refuse_grain_sizes(name, line,
                              "point number '%s' must be a whole number from 1 to %d, the "
                              "point's data line in the points file",
                              words[0].c_str(), num_points);
  if (p.first_line[(size_t)number - 1] != 0)
    return refuse_grain_sizes(name, line,
                              "point %d appears a second time (first on line %d), at most once",
                              number, p.first_line[(size_t)number - 1]);
  if (words.size() - 1 != bins)
    return refuse_grain_sizes(name, line, "point %d has %zu percents, expected %zu, one per bin",
                              number, words.size() - 1, bins);
  double sum = 0.0;
  for (size_t k = 0; k < bins; k++) {
    double v;
    if (!finite_number(words[k + 1], &v) || !(v >= 0.0))
      return refuse_grain_sizes(name, line,
                                "point %d, bin %zu (%s to %s phi): percent '%s' must be a finite "
                                "number, at least 0",
                                number, k + 1, as_read(edges[k], a), as_read(edges[k + 1], b),
                                words[k + 1].c_str());
    sum = sum + v;
    p.percent.push_back(v);
  }
  // Three bins of 33.4 add up to 100.2 and pass, two of 50.3 to 100.6 and do not; there is no
  // lower limit. The row's percents are already in p, so a caller must drop p after a refusal, as
  // read_grain_sizes does.
  if (sum > MOST_PERCENT)
    return refuse_grain_sizes(name, line, "point %d: the percents add up to %s, at most 100.5",
                              number, as_read(sum, a));
  p.first_line[(size_t)number - 1] = line;
  p.sites.push_back(number - 1);
  p.lines.push_back(line);
  return STATUS_OK;
}

}  // namespace

Status read_grain_sizes(FILE* in, const char* name, int32_t num_points, GrainSizeData& out) {
  std::vector<double> edges;
  PointLines p;
  // A count of zero or less gives an empty table, and read_point_line then refuses before it would
  // index it.
  p.first_line.assign((size_t)(num_points > 0 ? num_points : 0), 0);
  char* text = nullptr;
  size_t capacity = 0;
  int line = 0;
  Status status = STATUS_OK;
  ssize_t length;
  while (status == STATUS_OK && (length = getline(&text, &capacity, in)) != -1) {
    line++;
    // A NUL byte would end the line there unseen.
    if (memchr(text, '\0', (size_t)length) != nullptr) {
      status = refuse_grain_sizes(name, line, "a NUL byte, which a text file does not hold");
      break;
    }
    // Only a second pointer moves past the mark's three bytes; text must keep the address getline
    // gave, for its next call and for free.
    const char* start = line == 1 && starts_with_byte_order_mark(text) ? text + 3 : text;
    if (start[0] == '#') continue;
    std::vector<std::string> words = words_of(start);
    if (words.empty()) continue;
    // Empty edges mean that no data line has come yet; a successful read_edges leaves at least
    // two.
    if (edges.empty()) {
      out.edges_line = line;
      status = read_edges(name, line, words, edges);
      continue;
    }
    status = read_point_line(name, line, words, edges, num_points, p);
  }
  free(text);
  if (status != STATUS_OK) return STATUS_FAILED;
  if (edges.empty())
    return refuse_grain_sizes(name, 0, "holds no bin edges: its first data line must give at "
                              "least two edges in phi");
  if (p.sites.empty())
    return refuse_grain_sizes(name, 0, "holds no point's grain sizes: expected a line of a "
                              "point's number and its percents after the bin edges (line %d)",
                              out.edges_line);
  // A bin lies between two neighbouring edges, so 4 edges give 3 bins.
  out.bins = (int32_t)edges.size() - 1;
  out.sites = (int32_t)p.sites.size();
  out.edges = block_of(edges);
  out.point = block_of(p.sites);
  out.line = block_of(p.lines);
  out.percent = block_of(p.percent);
  if (out.edges == nullptr || out.point == nullptr || out.line == nullptr || out.percent == nullptr)
    return refuse_allocation(stderr, "the grain sizes");
  return STATUS_OK;
}
