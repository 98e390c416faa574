// The messages between ranks as bytes, without MPI: every kind read back as it was written,
// and every short, long or out-of-range message refused with one line, never read past its end
// (the sanitizer build sees any read beyond a message's block: each truncation is a block of
// its own).
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parallel/hazard_messages.hpp"
#include "parallel/search_messages.hpp"
#include "support.hpp"

namespace {

// Compares padding as well as values, so it fits objects carried over as raw bytes and can fail
// for equal values that were set field by field. T must be trivially copyable, with no pointer of
// its own.
template <typename T>
bool same_bytes(const T& a, const T& b) {
  return memcmp(&a, &b, sizeof(T)) == 0;
}
// The sizes are compared first, so memcmp reads no further than either block. With n at 0 it is
// skipped, since the data pointer of an empty vector may be null.
template <typename T>
bool same_bytes(const std::vector<T>& a, const T* b, size_t n) {
  return a.size() == n && (n == 0 || memcmp(a.data(), b, sizeof(T) * n) == 0);
}

// A message as another rank receives it.
Message received(Message m, int from = 0, int to = 1) {
  // The defaults make rank 1 the receiver of a message from rank 0, which the refusal lines quote.
  // Tests of messages bound for rank 0 pass the sender and 0 instead.
  m.from = from;
  m.to = to;
  return m;
}

// What the searches of a small run send: three points, a column of 3 steps, five wind lines,
// grain sizes in two bins at two of the points.
struct SearchRun {
  // The sizes depend on one another: 3 column steps need 4 wind levels, two bins need 3 edges and
  // 3 entries in first_class, and two sites of two bins need 4 percentages. Change one and the
  // reader refuses the message.
  Configuration config;
  std::vector<Point> points = std::vector<Point>(3);
  std::vector<WindLevel> wind = {{100, 1, 0.5}, {200, 2, 0.6}, {300, 3, 0.7}, {400, 4, 0.8}};
  std::vector<WindLine> lines = {{0, 1, 10}, {150, 2, 20}, {250, 3, 30}, {350, 4, 40}, {900, 5, 50}};
  std::vector<double> edges = {-2, 0, 2}, percent = {60, 40, 25, 75};
  std::vector<int32_t> first_class = {0, 2, 4}, site_points = {2, 0};
  GrainSizeData grain_sizes;
  SearchRun() {
    config.eruption.col_steps = 3;
    // Has to agree with the last entry of first_class, 4: an entry of 5 against these 4 steps is
    // refused as classes the run does not have.
    config.eruption.part_steps = 4;
    config.eruption.plume_height = 7000.5;
    config.search.wind_follows_plume = 1;
    for (size_t i = 0; i < points.size(); i++)
      points[i] = Point{500.0 + (double)i, 900.25, 12.0, 3.5 * (double)i, 0, {}};
    // One mark inside the class array, which is otherwise zero, so that a point sent without its
    // classes would not compare equal.
    points[1].class_mass[7] = 0.125;
    grain_sizes.bins = 2;
    grain_sizes.sites = 2;
    // From here on grain_sizes points into this object's own vectors. A copy of a SearchRun would
    // still point into the one it was copied from, so each test builds its own and alters it in
    // place.
    grain_sizes.edges = edges.data();
    grain_sizes.first_class = first_class.data();
    grain_sizes.point = site_points.data();
    grain_sizes.percent = percent.data();
    grain_sizes.class_weight = 0.5;
  }
  // The message is built anew at each call from the members as they stand, so a test can change a
  // field first and then ask for the message.
  Message inputs(bool with_grain_sizes = true) {
    return received(search_inputs_message(config, PointSet{points.data(), (int32_t)points.size()},
                                          wind.data(), (int)wind.size(),
                                          WindLines{lines.data(), (int32_t)lines.size()},
                                          with_grain_sizes ? &grain_sizes : nullptr));
  }
};

Outcome an_outcome() {
  Outcome o;
  // Search 3 is the one index that the handed lambdas in these tests accept; another number here
  // makes the outcome a refused one.
  o.search = 3;
  o.status = STATUS_FAILED;
  o.result = {2.5e10, 3.25, 0.5, 7500, 12.75};
  o.record.plume_height = 7500;
  o.reports.write("one report\n");
  o.reports.write("one report\n");
  o.reports.write("another\n");
  return o;
}

// What the hazard of a small run sends: a grid of 2 x 3 nodes, two points, 70 runs (a full
// block and a short one) drawn over two wind steps.
struct HazardRun {
  // 2 x 3 gives the 6 nodes that make_accumulators is called with below, and the length of every
  // vector of sums in these tests.
  MapGrid grid{100, 200, 50, 0, 2, 3};
  std::vector<Point> points = std::vector<Point>(2);
  std::vector<WindLine> wind_a = {{0, 1, 10}, {500, 2, 20}}, wind_b = {{0, 3, 30}};
  // These take the addresses of wind_a and wind_b, so they have to be declared after them: members
  // are initialised in the order of declaration.
  WindLines lines_a{wind_a.data(), 2}, lines_b{wind_b.data(), 1};
  GridAccumulators acc;
  std::vector<double> point_loads;
  HazardPlan plan;
  HazardRun() {
    plan.model.configured.col_steps = 5;
    // The plan refers to the members of this object: grid, points, winds, accumulators and loads.
    // A HazardRun must therefore stay where it was built and outlive the use of its plan.
    plan.model.grid = &grid;
    points[0].easting = 110;
    points[1].northing = 260;
    plan.model.points = points.data();
    plan.model.point_count = 2;
    plan.list.runs = 70;
    plan.list.plan.wind_steps = 2;  // two steps of a wind, in time
    plan.list.plan.seed = 77;
    plan.list.plan.draws.parameter[DRAWN_PLUME_HEIGHT].kind.row = (int32_t)Distribution::LIST;
    // A parameter drawn from a list needs values here, or the reader refuses the inputs; the
    // no_list case clears them to show it.
    plan.list.lists.values[DRAWN_PLUME_HEIGHT] = {7000, 8500, 9000};
    plan.list.winds = {&lines_a, &lines_b};
    plan.list.wind_times = {3600, 7200};
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(make_accumulators(acc, 6, {1, 10}), STATUS_OK);
    point_loads.assign(2 * 70, 0.0);
    // The loads lie point by point with a stride of 70 runs: run k at point i is at i * 70 + k.
    plan.targets = HazardTargets{&acc, point_loads.data(), 70};
  }
};

TEST(SearchMessages, InputsComeBackAsSent) {
  SearchRun run;
  for (bool with_grain_sizes : {true, false}) {
    SCOPED_TRACE(with_grain_sizes ? "with grain sizes" : "without");
    SearchInputs in;
    ASSERT_EQ(read_search_inputs(run.inputs(with_grain_sizes), in, stderr), STATUS_OK);
    EXPECT_TRUE(same_bytes(in.config, run.config));
    EXPECT_TRUE(same_bytes(in.points, run.points.data(), 3));
    EXPECT_TRUE(same_bytes(in.wind, run.wind.data(), 4));
    // The pointer must lead to the receiver's own record. A pointer sent along as bytes would hold
    // an address of the sending process.
    ASSERT_EQ(in.spread.follow_lines, &in.line_record);
    EXPECT_EQ(in.line_record.count, 5);
    EXPECT_TRUE(same_bytes(in.lines, run.lines.data(), 5));
    if (!with_grain_sizes) {
      EXPECT_EQ(in.spread.grain_sizes, nullptr);
      continue;
    }
    ASSERT_EQ(in.spread.grain_sizes, &in.grain_sizes);
    const GrainSizeData& g = in.grain_sizes;
    EXPECT_EQ(g.bins, 2);
    EXPECT_EQ(g.sites, 2);
    EXPECT_EQ(g.class_weight, 0.5);
    EXPECT_TRUE(same_bytes(in.edges, run.edges.data(), 3));
    EXPECT_EQ(g.edges, in.edges.data());
    // The lengths follow from the counts: bins + 1 = 3 first classes, 2 sites, and 2 x 2 = 4
    // percentages.
    EXPECT_EQ(std::vector<int32_t>(g.first_class, g.first_class + 3), run.first_class);
    EXPECT_EQ(std::vector<int32_t>(g.point, g.point + 2), run.site_points);
    EXPECT_EQ(std::vector<double>(g.percent, g.percent + 4), run.percent);
  }
  // The lines are handed on only under WIND_FOLLOWS_PLUME 1.
  run.config.search.wind_follows_plume = 0;
  SearchInputs in;
  ASSERT_EQ(read_search_inputs(run.inputs(), in, stderr), STATUS_OK);
  EXPECT_EQ(in.spread.follow_lines, nullptr);
}

TEST(SearchMessages, OutcomeRequestAndReplyComeBackAsSent) {
  const Outcome sent = an_outcome();
  Outcome got;
  // Starts at a value that is no search, so a reader that returns OK without setting it is
  // noticed.
  int k = -1;
  auto handed = [](int s) { return s == 3; };
  ASSERT_EQ(read_outcome(received(outcome_message(sent), 2, 0), handed, &k, got, stderr), STATUS_OK);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(got.status, STATUS_FAILED);
  EXPECT_TRUE(same_bytes(got.result, sent.result));
  EXPECT_TRUE(same_bytes(got.record, sent.record));
  EXPECT_EQ(got.reports.pieces, sent.reports.pieces);
  ASSERT_EQ(got.reports.pieces.size(), 2u);  // the repeat counted, not stored

  int thread = -1;
  // Thread 5 of 6 is the highest index that can pass.
  ASSERT_EQ(read_request(received(request_message(5), 1, 0), 6, &thread, stderr), STATUS_OK);
  EXPECT_EQ(thread, 5);
  // A seed above 2147483647, the largest 32-bit signed value, shows that it travels unsigned.
  const Message reply = reply_message(5, 9, 4000000000u);
  // Each thread has a reply tag of its own, the base plus its index, so replies to two threads of
  // one rank can be told apart.
  EXPECT_EQ(reply.tag, TAG_SEARCH_REPLY + 5);
  int search = 0;
  unsigned int seed = 0;
  ASSERT_EQ(read_reply(received(reply), 10, &search, &seed, stderr), STATUS_OK);
  EXPECT_EQ(search, 9);
  EXPECT_EQ(seed, 4000000000u);
  // -1 passes the range check although it is not the index of a search; an index equal to the
  // number of searches does not.
  ASSERT_EQ(read_reply(received(reply_message(0, -1, 0)), 10, &search, &seed, stderr), STATUS_OK);
  EXPECT_EQ(search, -1);
}

TEST(HazardMessages, InputsComeBackAsSent) {
  HazardRun run;
  // A list the runs do not draw (the aggregated fraction, which the box does not search) comes
  // with no values, as in one process.
  run.plan.list.plan.draws.parameter[DRAWN_AGGREGATE_FRACTION].kind.row =
      (int32_t)Distribution::LIST;
  // One sample and one wind index per run, 70 of each. Changing the last sample and a single wind
  // index shows that the blocks arrive at full length and in order.
  std::vector<RunSample> read(70);
  std::vector<int32_t> read_wind(70, 1);
  read[69].plume_height = 8123;
  read_wind[3] = 0;
  // Drawn runs come first because the second pass sets read and read_wind in the shared plan and
  // nothing clears them again.
  for (bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn runs" : "read runs");
    if (!drawn) {
      run.plan.list.read = read.data();
      run.plan.list.read_wind = read_wind;
    }
    HazardInputs in;
    ASSERT_EQ(read_hazard_inputs(received(hazard_inputs_message(run.plan)), in, stderr), STATUS_OK);
    EXPECT_TRUE(same_bytes(in.model.configured, run.plan.model.configured));
    ASSERT_EQ(in.model.grid, &in.grid);
    EXPECT_TRUE(same_bytes(in.grid, run.grid));
    ASSERT_EQ(in.model.point_count, 2);
    EXPECT_EQ(in.model.points, in.points.data());
    EXPECT_TRUE(same_bytes(in.points, run.points.data(), 2));
    // The thresholds are not part of the model: they come from the accumulators that the plan's
    // targets point to.
    EXPECT_EQ(in.thresholds, run.acc.thresholds);
    EXPECT_EQ(in.list.runs, 70);
    EXPECT_TRUE(same_bytes(in.list.plan, run.plan.list.plan));
    for (int p = 0; p < DRAWN_PARAMETERS; p++)
      EXPECT_EQ(in.list.lists.values[p], run.plan.list.lists.values[p]) << p;
    ASSERT_EQ(in.list.winds.size(), 2u);
    EXPECT_TRUE(same_bytes(in.wind_blocks[0], run.wind_a.data(), 2));
    EXPECT_EQ(in.list.winds[1]->count, 1);
    EXPECT_EQ(in.list.winds[1]->lines[0].direction, 30);
    EXPECT_EQ(in.list.wind_times, run.plan.list.wind_times);
    if (drawn) {
      EXPECT_EQ(in.list.read, nullptr);
    } else {
      ASSERT_EQ(in.list.read, in.read.data());
      EXPECT_EQ(in.read[69].plume_height, 8123);
      EXPECT_EQ(in.list.read_wind, read_wind);
    }
  }
  // No grid and no points.
  run.plan.model.grid = nullptr;
  run.plan.model.point_count = 0;
  // Cleared together with the model's grid, as the thresholds are taken from here; without
  // accumulators the receiver ends up with an empty list.
  run.plan.targets.grid = nullptr;
  HazardInputs in;
  ASSERT_EQ(read_hazard_inputs(received(hazard_inputs_message(run.plan)), in, stderr), STATUS_OK);
  EXPECT_EQ(in.model.grid, nullptr);
  EXPECT_EQ(in.model.point_count, 0);
  EXPECT_TRUE(in.thresholds.empty());
}

TEST(HazardMessages, EndedBlocksAndCountsLandWhereTheyBelong) {
  HazardRun sender, root;
  // The sender's loads: run k at point i is 1000 i + k; the short block 1 holds runs 64 to 69.
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 70; k++) sender.point_loads[(size_t)i * 70 + (size_t)k] = 1000.0 * i + k;
  const std::vector<double> sums = {1, 2, 3, 4, 5, 6.5};
  std::vector<double> got(6);
  int64_t block = -1;
  Message ended = ended_block_message(1, sender.plan.list, sender.plan.model, sums.data(),
                                      sender.point_loads.data());
  ASSERT_EQ(read_ended_block(received(ended, 1, 0), root.plan, &block, got, stderr), STATUS_OK);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(got, sums);
  // Only the columns of block 1 may change. Runs 0 to 63 stay zero at both points, which would
  // fail if the short block were written from run 0 or with a stride of 6.
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 70; k++)
      EXPECT_EQ(root.point_loads[(size_t)i * 70 + (size_t)k], k >= 64 ? 1000.0 * i + k : 0.0)
          << i << " " << k;

  // First and last elements: 6 nodes times 2 thresholds make 12 counts, so 11 is the end of the
  // array, and the histogram is marked at its end too.
  sender.acc.counts[0] = 3;
  sender.acc.counts[11] = 1;
  sender.acc.histogram[6 * HISTOGRAM_BINS - 1] = 2;
  sender.acc.nan_loads = 4;
  // The root starts with counts of its own, so adding (5 + 3 = 8) can be told from overwriting
  // (3). The reporting total likewise goes from 10 to 17.
  root.acc.counts[0] = 5;
  int64_t reporting = 10;
  ASSERT_EQ(add_counts(received(counts_message(7, &sender.acc), 1, 0), root.plan, &reporting, stderr),
            STATUS_OK);
  EXPECT_EQ(reporting, 17);
  EXPECT_EQ(root.acc.counts[0], 8u);
  EXPECT_EQ(root.acc.counts[11], 1u);
  EXPECT_EQ(root.acc.histogram[6 * HISTOGRAM_BINS - 1], 2u);
  EXPECT_EQ(root.acc.nan_loads, 4u);
  int64_t blocks_handed = 0;
  ASSERT_EQ(read_block(received(block_message(1)), 2, &blocks_handed, stderr), STATUS_OK);
  EXPECT_EQ(blocks_handed, 1);
}

// One kind of message, well formed, and how the receiver reads it.
struct Kind {
  const char* name;  // as the refusal names it
  Message message;
  std::function<Status(const Message&, FILE*)> read;
};

std::vector<Kind> every_kind() {
  // Static, because the readers below use hazard after this function has returned. They also write
  // to it: each accepted ended block or counts message changes its loads or counts, which later
  // calls then see.
  static SearchRun search;
  static HazardRun hazard;
  auto handed = [](int s) { return s == 3; };
  // The order matters: the test of ranges picks kinds by their index in this list, so a new kind
  // belongs at the end.
  return {
      {"search inputs", search.inputs(),
       [](const Message& m, FILE* log) {
         SearchInputs in;
         return read_search_inputs(m, in, log);
       }},
      {"search outcome", received(outcome_message(an_outcome())),
       [handed](const Message& m, FILE* log) {
         Outcome o;
         int k;
         return read_outcome(m, handed, &k, o, log);
       }},
      {"search request", received(request_message(1)),
       [](const Message& m, FILE* log) {
         int thread;
         return read_request(m, 4, &thread, log);
       }},
      {"search reply", received(reply_message(1, 2, 3)),
       [](const Message& m, FILE* log) {
         int search;
         unsigned int seed;
         return read_reply(m, 5, &search, &seed, log);
       }},
      {"hazard inputs", received(hazard_inputs_message(hazard.plan)),
       [](const Message& m, FILE* log) {
         HazardInputs in;
         return read_hazard_inputs(m, in, log);
       }},
      {"block of runs", received(block_message(0)),
       [](const Message& m, FILE* log) {
         int64_t block;
         return read_block(m, 2, &block, log);
       }},
      {"ended block of runs",
       received(ended_block_message(0, hazard.plan.list, hazard.plan.model,
                                    std::vector<double>(6, 1.0).data(), hazard.point_loads.data())),
       [](const Message& m, FILE* log) {
         int64_t block;
         // Sized beforehand to the 6 nodes of the grid, like the sums in the message.
         std::vector<double> sums(6);
         return read_ended_block(m, hazard.plan, &block, sums, log);
       }},
      {"hazard counts", received(counts_message(1, &hazard.acc)),
       [](const Message& m, FILE* log) {
         int64_t reporting = 0;
         return add_counts(m, hazard.plan, &reporting, log);
       }},
  };
}

// The one line a refusal writes, or what else was written.
std::string refusal(const Kind& kind, const Message& m) {
  FILE* log = tmpfile();
  Status s = kind.read(m, log);
  std::string text = stream_text(log);
  fclose(log);
  // The prefix keeps a message that was accepted in silence apart from one refused in silence,
  // which gives an empty string.
  return s == STATUS_FAILED ? text : "accepted: " + text;
}

TEST(RankMessages, ShortOrLongMessagesAreRefusedWithOneLine) {
  for (const Kind& kind : every_kind()) {
    SCOPED_TRACE(kind.name);
    const Message& whole = kind.message;
    FILE* log = tmpfile();
    // The whole message has to pass first, or the refusals of its truncations would prove nothing
    // about their length.
    ASSERT_EQ(kind.read(whole, log), STATUS_OK) << stream_text(log);
    EXPECT_EQ(stream_text(log), "");
    fclose(log);
    const std::string line_start = "vulmar-mpi: rank 1: malformed message from rank 0 (" +
                                   std::string(kind.name) + ", ";
    // Cuts start just after the head, which stays intact, and go up to one byte short of the
    // whole. ASSERT ends the test at the first bad length instead of reporting every later one.
    for (size_t length = MESSAGE_HEAD; length < whole.bytes.size(); length++) {
      Message cut = whole;
      // A new vector of just this length. Shrinking the copy with resize would keep its old
      // capacity, and a read past the end could then land in memory still allocated.
      cut.bytes = std::vector<char>(whole.bytes.begin(), whole.bytes.begin() + (long)length);
      std::string text = refusal(kind, cut);
      ASSERT_EQ(text.rfind(line_start, 0), 0u) << length << ": " << text;
      ASSERT_EQ(count_lines(text), 1) << text;
      ASSERT_NE(text.find("where"), std::string::npos) << text;
    }
    Message longer = whole;
    longer.bytes.push_back(0);
    EXPECT_EQ(refusal(kind, longer),
              line_start + std::to_string(longer.length()) +
                  " bytes): 1 bytes are left after its last value.\n");
    Message broken = whole;
    broken.whole = false;  // the receiver has said what was wrong with it
    // Empty means refused and nothing more written; had it been accepted, the text would begin
    // with "accepted: ".
    EXPECT_EQ(refusal(kind, broken), "");
  }
}

// Bytes of `m` from byte `at` of its contents on replaced by `value`'s.
template <typename T>
Message with_value_at(Message m, size_t at, const T& value) {
  // The offset counts from the end of the head, and the type of value decides how many bytes are
  // replaced, so a count must be passed as int64_t. Nothing checks that they lie within the
  // message.
  memcpy(m.bytes.data() + MESSAGE_HEAD + at, &value, sizeof value);
  return m;
}

TEST(RankMessages, CountsAndIndicesOutOfTheirRangesAreRefused) {
  SearchRun run;
  const size_t points_at = sizeof(Configuration);                 // the points' count
  // The points' block is its 8-byte count followed by the three points, and the next count comes
  // right after.
  const size_t wind_at = points_at + 8 + 3 * sizeof(Point);       // the wind levels' count
  // These copies have to outlive cases, which holds references to them.
  const Kind inputs = every_kind()[0];
  const Kind outcome = every_kind()[1];
  const Kind reply = every_kind()[3];
  const Kind hazard = every_kind()[4];
  const Kind block = every_kind()[5];
  // Four steps call for five wind levels while the run still sends four.
  SearchRun other_column;
  other_column.config.eruption.col_steps = 4;
  SearchRun far_site;
  // The run has points 0 to 2, so 3 is the first index out of range.
  far_site.site_points[1] = 3;
  SearchRun classes_beyond;
  classes_beyond.first_class[2] = 5;
  Outcome other_search = an_outcome();
  other_search.search = 4;
  HazardRun far_wind;
  std::vector<RunSample> read(70);
  std::vector<int32_t> read_wind(70, 0);
  // Two winds are sent, 0 and 1; run 50 asks for a third.
  read_wind[50] = 2;
  far_wind.plan.list.read = read.data();
  far_wind.plan.list.read_wind = read_wind;
  HazardRun one_step_short;
  one_step_short.plan.list.plan.wind_steps = 3;
  HazardRun no_list;
  no_list.plan.list.lists.values[DRAWN_PLUME_HEIGHT].clear();
  // A bool is a byte: one of 2 must be refused before it is read as a bool.
  const unsigned char two = 2;
  HazardRun log_mass_two;
  // Copied in as a byte, since assigning 2 to a bool would store true, that is 1, and the case
  // would test nothing.
  memcpy(&log_mass_two.plan.list.plan.log_mass, &two, 1);
  // A count of 2^60 points would need more bytes than 64 bits can hold, so a length check that
  // multiplies first could wrap and let it pass. The byte expected in that refusal is the one just
  // after the count. Search 5 of 5 and block 2 of 2 are each one past the last.
  const struct {
    const Kind& kind;
    Message message;
    std::string reason;
  } cases[] = {
      {inputs, with_value_at(run.inputs(), points_at, (int64_t)1 << 60),
       "it ends at byte " + std::to_string(points_at + 8) + ", where"},
      {inputs, with_value_at(run.inputs(), wind_at, (int64_t)-1), "a block's count is negative"},
      {inputs, other_column.inputs(), "its wind levels are not the column's steps plus one"},
      {inputs, with_value_at(run.inputs(), offsetof(Configuration, search.log_mass), two),
       "its configuration's switches are neither 0 nor 1"},
      {inputs,
       with_value_at(run.inputs(), offsetof(Configuration, wind_end) + offsetof(ConfigTime, is_time),
                     two),
       "its configuration's switches are neither 0 nor 1"},
      {inputs, far_site.inputs(), "a grain-size site is not one of the points"},
      {inputs, classes_beyond.inputs(), "a bin's classes are not classes of the run"},
      {outcome, received(outcome_message(other_search)), "its search is not one its rank was handed"},
      {reply, received(reply_message(1, 5, 0)), "its search is not one of the run's"},
      {block, received(block_message(2)), "its block is not one of the runs'"},
      {hazard, received(hazard_inputs_message(far_wind.plan)), "a run takes a wind not sent"},
      {hazard, received(hazard_inputs_message(one_step_short.plan)),
       "its winds are not one per step the runs draw"},
      {hazard, received(hazard_inputs_message(log_mass_two.plan)),
       "its LOG_MASS is neither 0 nor 1"},
      {hazard, received(hazard_inputs_message(no_list.plan)),
       "a parameter drawn from a list has no values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string text = refusal(c.kind, c.message);
    EXPECT_EQ(count_lines(text), 1) << text;
    // The reason must directly follow the closing bracket of the line's head. It is searched for,
    // not compared whole, because some reasons here are only the beginning of the text.
    EXPECT_NE(text.find("): " + c.reason), std::string::npos) << text;
  }
}

}  // namespace
