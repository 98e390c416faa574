// Fuzzes the readers of the messages between ranks: the first byte chooses the kind, the rest
// are the contents. A reader must refuse what it cannot read with STATUS_FAILED, never read
// past the message, and what it accepts must be safe to run from: every count and index within
// what was received.
#include <cstring>
#include <vector>

#include "fuzz_file.hpp"
#include "parallel/hazard_messages.hpp"
#include "parallel/search_messages.hpp"

namespace {

// The run that rank 0 reads ended blocks and counts into: 1 x 2 nodes, two points, 70 runs.
struct RootHazard {
  MapGrid grid{0, 0, 1, 0, 1, 2};
  std::vector<Point> points = std::vector<Point>(2);
  GridAccumulators acc;
  std::vector<double> point_loads = std::vector<double>(140);
  std::vector<double> sums = std::vector<double>(2);
  HazardPlan plan;
  RootHazard() {
    plan.model.grid = &grid;
    plan.model.points = points.data();
    plan.model.point_count = 2;
    plan.list.runs = 70;
    if (make_accumulators(acc, 2, {1, 10}) != STATUS_OK) fuzz_fail("cannot make the accumulators");
    plan.targets = HazardTargets{&acc, point_loads.data(), 70};
  }
};

void check_search_inputs(const Message& m) {
  SearchInputs in;
  if (read_search_inputs(m, in, fuzz_log) != STATUS_OK) return;
  if (in.wind.size() != (size_t)in.config.eruption.col_steps + 1) fuzz_fail("wind levels accepted");
  const GrainSizeData* g = in.spread.grain_sizes;
  if (g == nullptr) return;
  if ((size_t)g->sites * (size_t)g->bins != in.percent.size()) fuzz_fail("percents accepted");
  for (int32_t s = 0; s < g->sites; s++)
    if (g->point[s] < 0 || g->point[s] >= (int32_t)in.points.size()) fuzz_fail("a site accepted");
  for (int32_t k = 0; k <= g->bins; k++)
    if (g->first_class[k] < 0 || g->first_class[k] > in.config.eruption.part_steps)
      fuzz_fail("a bin's classes accepted");
}

void check_hazard_inputs(const Message& m) {
  HazardInputs in;
  if (read_hazard_inputs(m, in, fuzz_log) != STATUS_OK) return;
  const RunList& l = in.list;
  if (l.winds.empty() || l.wind_times.size() != l.winds.size()) fuzz_fail("winds accepted");
  if (l.read != nullptr) {
    if (l.read_wind.size() != (size_t)l.runs) fuzz_fail("read runs accepted");
    for (int32_t w : l.read_wind)
      if (w < 0 || (size_t)w >= l.winds.size()) fuzz_fail("a run's wind accepted");
  }
}

void read_as(int kind, const Message& m) {
  static RootHazard root;
  int k = 0, thread = 0, search = 0;
  unsigned int seed = 0;
  int64_t block = 0, reporting = 0;
  Outcome o;
  switch (kind) {
    case 0: return check_search_inputs(m);
    case 1: return check_hazard_inputs(m);
    case 2: (void)read_outcome(m, [](int s) { return s >= 0 && s < 100; }, &k, o, fuzz_log); return;
    case 3: (void)read_request(m, 8, &thread, fuzz_log); return;
    case 4: (void)read_reply(m, 100, &search, &seed, fuzz_log); return;
    case 5: (void)read_block(m, 2, &block, fuzz_log); return;
    case 6: (void)read_ended_block(m, root.plan, &block, root.sums, fuzz_log); return;
    default: (void)add_counts(m, root.plan, &reporting, fuzz_log); return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Message m;
  m.from = 0;
  m.to = 1;
  // The contents in a block of their own after the head, so that any read past them is seen.
  m.bytes.resize(MESSAGE_HEAD + size - 1);
  if (size > 1) memcpy(m.bytes.data() + MESSAGE_HEAD, data + 1, size - 1);
  read_as(data[0] % 8, m);
  return 0;
}
