/*
 * Packs the searches' inputs, outcomes, requests and replies into tagged byte messages and unpacks
 * them again. A writer and its reader must name the same fields in the same order, since that
 * order is what tells a reader which bytes come next. Readers check values as they go and let the
 * final end call turn any failed check into STATUS_FAILED, so what they have filled in counts only
 * after STATUS_OK. Inputs are unpacked into vectors first, and the records that point into those
 * vectors are set up afterwards.
 */
#include "parallel/search_messages.hpp"

#include <string>
#include <type_traits>

#include "core/keywords.hpp"

// The configuration goes as its bytes: every rank runs the same program, and the record holds
// no pointer.
static_assert(std::is_trivially_copyable_v<Configuration>, "the configuration goes as its bytes");

Message search_inputs_message(const Configuration& config, PointSet pts, const WindLevel* wind,
                              int levels, const WindLines& lines, const GrainSizeData* grain_sizes) {
  MessageWriter w(TAG_SEARCH_INPUTS);
  w.value(config);
  w.block(pts.points, (size_t)pts.count);
  w.block(wind, (size_t)levels);
  w.block(lines.lines, (size_t)lines.count);
  // The grain sizes: their counts, then their blocks (no bins: none given).
  const GrainSizeData none;
  const GrainSizeData& g = grain_sizes != nullptr ? *grain_sizes : none;
  // Without bins the sites count as 0 too, so every grain-size block goes out empty. With 3 bins
  // and 2 sites, the blocks hold 4 edges, 4 first classes, 2 points and 6 percents.
  const size_t bins = g.bins > 0 ? (size_t)g.bins : 0, sites = bins > 0 ? (size_t)g.sites : 0;
  w.value(g.class_weight);
  w.block(g.edges, bins > 0 ? bins + 1 : 0);
  w.block(g.first_class, bins > 0 ? bins + 1 : 0);
  w.block(g.point, sites);
  w.block(g.percent, sites * bins);
  // The message is a member of a local, which a plain return would copy; the move hands over its
  // contents.
  return std::move(w.message);
}

// The grain sizes as read, checked against the points and classes they refer to.
static void read_grain_sizes(MessageReader& r, SearchInputs& in) {
  GrainSizeData& g = in.grain_sizes;
  g.class_weight = r.value<double>();
  r.block(in.edges);
  r.block(in.first_class);
  r.block(in.site_points);
  r.block(in.percent);
  // An empty block must be caught first: 0 - 1 in size_t would wrap to a huge bin count.
  const size_t bins = in.edges.empty() ? 0 : in.edges.size() - 1;
  r.check(in.first_class.size() == in.edges.size(), "its bins' classes are not one per edge");
  r.check(bins > 0 || in.site_points.empty(), "it has grain-size sites without bins");
  r.check(in.percent.size() == in.site_points.size() * bins, "its percents are not sites x bins");
  for (int32_t p : in.site_points)
    r.check(p >= 0 && (size_t)p < in.points.size(), "a grain-size site is not one of the points");
  // First classes start at 0 or above and never fall. With 10 part_steps, 0 4 4 10 passes, while 0
  // 5 4 fails at k = 2.
  for (size_t k = 0; k < in.first_class.size(); k++)
    r.check(in.first_class[k] >= (k > 0 ? in.first_class[k - 1] : 0) &&
                in.first_class[k] <= in.config.eruption.part_steps,
            "a bin's classes are not classes of the run");
  // The pointers are set only once every check so far has passed; with no bins, spread.grain_sizes
  // stays as it was. They point into the vectors of `in`, which must not be resized afterwards.
  if (r.failed() || bins == 0) return;
  g.bins = (int32_t)bins;
  g.sites = (int32_t)in.site_points.size();
  g.edges = in.edges.data();
  g.first_class = in.first_class.data();
  g.point = in.site_points.data();
  g.percent = in.percent.data();
  in.spread.grain_sizes = &g;
}

Status read_search_inputs(const Message& m, SearchInputs& in, FILE* log) {
  MessageReader r(m);
  in.config = r.value<Configuration>();
  // This comes before any switch is read, because a bool holding other bits is undefined
  // behaviour.
  r.check(bools_hold_bits(in.config), "its configuration's switches are neither 0 nor 1");
  r.block(in.points);
  r.block(in.wind);
  r.block(in.lines);
  r.check(in.points.size() <= (size_t)INT32_MAX && in.lines.size() <= (size_t)INT32_MAX,
          "it has more points or wind lines than a run holds");
  r.check(in.wind.size() == (size_t)in.config.eruption.col_steps + 1,
          "its wind levels are not the column's steps plus one");
  read_grain_sizes(r, in);
  if (r.end(log) != STATUS_OK) return STATUS_FAILED;
  in.line_record = WindLines{in.lines.data(), (int32_t)in.lines.size()};
  if (in.config.search.wind_follows_plume) in.spread.follow_lines = &in.line_record;
  return STATUS_OK;
}

Message outcome_message(const Outcome& o) {
  MessageWriter w(TAG_SEARCH_OUTCOME);
  w.value((int32_t)o.search);
  w.value((int32_t)o.status);
  w.value(o.result);
  w.value(o.record);
  w.value((int64_t)o.reports.pieces.size());
  for (const auto& piece : o.reports.pieces) {
    w.value(piece.second);  // times in a row
    w.block(piece.first.data(), piece.first.size());
  }
  return std::move(w.message);
}

Status read_outcome(const Message& m, const std::function<bool(int)>& running, int* search,
                    Outcome& o, FILE* log) {
  MessageReader r(m);
  *search = r.value<int32_t>();
  // After a failed read *search means nothing, so running is not asked about it; the failure
  // already stands.
  r.check(r.failed() || running(*search), "its search is not one its rank was handed");
  const int32_t status = r.value<int32_t>();
  r.check(status == STATUS_OK || status == STATUS_FAILED, "its status is neither 0 nor 1");
  o.status = (Status)status;
  o.result = r.value<SearchResult>();
  o.record = r.value<Eruption>();
  const int64_t pieces = r.value<int64_t>();
  r.check(pieces >= 0, "its count of reports is negative");
  o.reports.pieces.clear();
  std::vector<char> text;
  // Stopping at the first failure keeps a huge count in a short message from looping on.
  for (int64_t k = 0; k < pieces && !r.failed(); k++) {
    const int64_t times = r.value<int64_t>();
    r.block(text);
    r.check(times > 0, "a report is held a number of times below 1");
    o.reports.pieces.emplace_back(std::string(text.data(), text.size()), times);
  }
  return r.end(log);
}

Message request_message(int thread) {
  MessageWriter w(TAG_SEARCH_REQUEST);
  w.value((int32_t)thread);
  return std::move(w.message);
}

Status read_request(const Message& m, int threads, int* thread, FILE* log) {
  MessageReader r(m);
  *thread = r.value<int32_t>();
  r.check(*thread >= 0 && *thread < threads, "its thread is not one of the rank's");
  return r.end(log);
}

Message reply_message(int thread, int search, unsigned int seed) {
  // The thread travels in the tag alone, not in the body: thread 3 is answered under
  // TAG_SEARCH_REPLY + 3.
  MessageWriter w(TAG_SEARCH_REPLY + thread);
  w.value((int32_t)search);
  w.value((uint32_t)seed);
  return std::move(w.message);
}

Status read_reply(const Message& m, int searches, int* search, unsigned int* seed, FILE* log) {
  MessageReader r(m);
  *search = r.value<int32_t>();
  *seed = r.value<uint32_t>();
  // With 8 searches, -1 to 7 pass.
  r.check(*search >= -1 && *search < searches, "its search is not one of the run's");
  return r.end(log);
}
