/*
 * Turns what a hazard run passes between ranks into flat messages and back. Writers append fields
 * through a MessageWriter and readers take them in the same order through a MessageReader, so a
 * field added, dropped or moved on one side must change on the other too. Readers let checks
 * gather in the reader and settle them with end(log), leaving early only where a bad value would
 * size or index something. The inputs go out first, then blocks and their ended sums and loads,
 * and the counts last.
 */
#include "parallel/hazard_messages.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

Message hazard_inputs_message(const HazardPlan& plan) {
  MessageWriter w(TAG_HAZARD_INPUTS);
  const HazardModel& m = plan.model;
  const RunList& l = plan.list;
  w.value(m.configured);
  w.value((int32_t)(m.grid != nullptr));
  // Without a grid an empty MapGrid still goes out, so the fields after it keep their place and
  // the reader takes it whatever the flag says.
  w.value(m.grid != nullptr ? *m.grid : MapGrid{});
  w.block(m.points, (size_t)m.point_count);
  const std::vector<double> none;
  w.block(plan.targets.grid != nullptr ? plan.targets.grid->thresholds : none);
  w.value(l.runs);
  w.value((int32_t)(l.read != nullptr));
  if (l.read != nullptr) w.block(l.read, (size_t)l.runs);
  w.value(l.plan);
  for (const std::vector<double>& values : l.lists.values) w.block(values);
  // The count goes ahead because each wind is a block of its own length, and the reader must know
  // how many to take.
  w.value((int64_t)l.winds.size());
  for (const WindLines* lines : l.winds) w.block(lines->lines, (size_t)lines->count);
  w.block(l.wind_times);
  if (l.read != nullptr) w.block(l.read_wind);
  // A member of a local is not moved by a plain return, hence the std::move, which spares a copy
  // of the whole message.
  return std::move(w.message);
}

// Whether a bool received as its byte holds 0 or 1, read as that byte before it is read as one.
static bool holds_bit(const bool& b) {
  // Reading a bool whose byte is neither 0 nor 1 is undefined behaviour, so the byte is copied out
  // and compared as a number.
  unsigned char byte;
  memcpy(&byte, &b, 1);
  return byte <= 1;
}

// The values of the parameters drawn from lists, and every drawn parameter's distribution one
// that draws from what was sent (a parameter the runs do not draw keeps its keys, and no values).
static void read_draws(MessageReader& r, RunList& l) {
  r.check(l.plan.wind_steps >= 0, "its runs draw among a negative count of steps");
  const bool height_is_bit = holds_bit(l.plan.draws.mass_from_height);
  r.check(height_is_bit, "its HAZARD_MASS_FROM_HEIGHT is neither 0 nor 1");
  for (int p = 0; p < DRAWN_PARAMETERS; p++) {
    r.block(l.lists.values[p]);
    const int32_t kind = l.plan.draws.parameter[p].kind.row;
    r.check(kind >= 0 && kind < DISTRIBUTIONS, "a parameter's distribution is not one");
    // A bad switch byte stops the && here, before parameter_drawn gets the draws that hold it.
    const bool drawn = height_is_bit && parameter_drawn(l.plan.draws, l.plan.box, p);
    r.check(!drawn || kind != (int32_t)Distribution::LIST || !l.lists.values[p].empty(),
            "a parameter drawn from a list has no values");
  }
}

// The winds of the runs, and which of them each run takes, checked against the runs.
static void read_winds(MessageReader& r, HazardInputs& in, bool read) {
  RunList& l = in.list;
  const int64_t winds = r.value<int64_t>();
  r.check(winds >= 1, "it has no wind");
  // The count comes from the message and sizes wind_blocks below, so it is first held against the
  // bytes left: 1000 winds need at least 8000.
  if (!r.room_for(winds, sizeof(int64_t))) return;  // each wind's count at least
  in.wind_blocks.resize((size_t)winds);
  for (auto& block : in.wind_blocks) {
    r.block(block);
    r.check(block.size() <= (size_t)INT32_MAX, "a wind has more lines than a run holds");
  }
  r.block(l.wind_times);
  r.check(l.wind_times.size() == (size_t)winds, "its winds' times are not one per wind");
  if (read) {
    r.block(l.read_wind);
    r.check(l.read_wind.size() == (size_t)l.runs, "its runs' winds are not one per run");
    for (int32_t k : l.read_wind) r.check(k >= 0 && k < winds, "a run takes a wind not sent");
  } else if (l.plan.wind_steps > 0) {
    // Read runs name their winds one by one; drawn runs with steps need exactly one wind per step.
    // Drawn runs with wind_steps 0 are held only to having at least one wind.
    r.check(l.plan.wind_steps == winds, "its winds are not one per step the runs draw");
  }
  // Records and pointers are made only from winds that passed, so the narrowing of block.size() to
  // int32_t below cannot overflow.
  if (r.failed()) return;
  for (auto& block : in.wind_blocks) in.wind_records.push_back({block.data(), (int32_t)block.size()});
  // A second loop, because push_back may move wind_records as it grows, and pointers taken during
  // the first would dangle.
  for (const WindLines& lines : in.wind_records) l.winds.push_back(&lines);
}

// On success `in.model` and `in.list` point into `in`'s own vectors and grid, so `in` must outlive
// their use and those vectors must not be resized afterwards.
Status read_hazard_inputs(const Message& m, HazardInputs& in, FILE* log) {
  MessageReader r(m);
  in.model.configured = r.value<Eruption>();
  const int32_t has_grid = r.value<int32_t>();
  in.grid = r.value<MapGrid>();
  r.check(has_grid == 0 || (has_grid == 1 && in.grid.ncols > 0 && in.grid.nrows > 0),
          "its grid has no nodes");
  r.block(in.points);
  r.check(in.points.size() <= (size_t)INT32_MAX, "it has more points than a run holds");
  r.block(in.thresholds);
  RunList& l = in.list;
  l.runs = r.value<int64_t>();
  r.check(l.runs >= 0 && l.runs <= MAX_HAZARD_RUNS, "its count of runs is out of range");
  const int32_t read = r.value<int32_t>();
  r.check(read == 0 || read == 1, "it neither reads its runs nor draws them");
  if (read == 1) r.block(in.read);
  // For drawn runs `in.read` stays empty and l.read is left unset, which is how the list tells the
  // two cases apart.
  r.check(read == 0 || in.read.size() == (size_t)l.runs, "its read runs are not its runs");
  l.plan = r.value<SamplingPlan>();
  r.check(holds_bit(l.plan.log_mass), "its LOG_MASS is neither 0 nor 1");
  read_draws(r, l);
  read_winds(r, in, read == 1);
  // The model's pointers are set only after this, so a malformed message leaves them as they were.
  if (r.end(log) != STATUS_OK) return STATUS_FAILED;
  in.model.grid = has_grid == 1 ? &in.grid : nullptr;
  in.model.points = in.points.data();
  in.model.point_count = (int32_t)in.points.size();
  if (read == 1) l.read = in.read.data();
  return STATUS_OK;
}

Message block_message(int64_t block) {
  MessageWriter w(TAG_HAZARD_BLOCK);
  w.value(block);
  return std::move(w.message);
}

Status read_block(const Message& m, int64_t blocks, int64_t* block, FILE* log) {
  MessageReader r(m);
  *block = r.value<int64_t>();
  r.check(*block >= -1 && *block < blocks, "its block is not one of the runs'");
  return r.end(log);
}

// The runs of block `block` of `runs` runs: the first, and how many.
static int64_t runs_in_block(int64_t block, int64_t runs) {
  // The last block may be short: with B runs per block and 2B + 5 runs, block 2 holds min(B, 5)
  // runs.
  return std::min(RUNS_PER_BLOCK, runs - block * RUNS_PER_BLOCK);
}

// Point loads lie point by point, list.runs values each, so a block is a slice of every point's
// row. With 1000 runs and a block starting at run 300, point 2's slice starts at 2 x 1000 + 300 =
// 2300. Without a grid no sums are written, and `sums` may be null.
Message ended_block_message(int64_t block, const RunList& list, const HazardModel& m,
                            const double* sums, const double* point_loads) {
  MessageWriter w(TAG_HAZARD_ENDED);
  const int64_t first = block * RUNS_PER_BLOCK, count = runs_in_block(block, list.runs);
  w.value(block);
  const int64_t nodes = m.grid != nullptr ? (int64_t)m.grid->ncols * m.grid->nrows : 0;
  w.values(sums, (size_t)nodes);
  for (int32_t i = 0; i < m.point_count; i++)
    w.values(point_loads + (size_t)i * (size_t)list.runs + (size_t)first, (size_t)count);
  return std::move(w.message);
}

Status read_ended_block(const Message& m, const HazardPlan& plan, int64_t* block,
                        std::vector<double>& sums, FILE* log) {
  MessageReader r(m);
  const int64_t runs = plan.list.runs, blocks = run_blocks(runs);
  *block = r.value<int64_t>();
  r.check(*block >= 0 && *block < blocks, "its block is not one of the runs'");
  // The block's number places the loads below, so one out of range must stop here, before it
  // becomes an offset.
  if (r.failed()) return r.end(log);
  // The caller sizes `sums` beforehand, and that size decides how many values are taken: one per
  // node, or none without a grid.
  r.values_into(sums.data(), sums.size());
  const int64_t first = *block * RUNS_PER_BLOCK, count = runs_in_block(*block, runs);
  // Loads go straight into the plan's array before end() has judged the message, so after a
  // failure the block's entries may be partly written. Each block has its own runs, so these
  // writes do not overlap those of other blocks.
  for (int32_t i = 0; i < plan.model.point_count; i++)
    r.values_into(plan.targets.point_loads + (size_t)i * (size_t)runs + (size_t)first,
                  (size_t)count);
  return r.end(log);
}

Message counts_message(int64_t reporting, const GridAccumulators* acc) {
  MessageWriter w(TAG_HAZARD_COUNTS);
  // The exact size is reserved at once, so a large message need not grow step by step: 8 bytes for
  // `reporting`, 8 for the NaN loads and 4 for each count and histogram entry.
  if (acc != nullptr)
    w.reserve(sizeof(int64_t) + sizeof(uint64_t) +
              sizeof(uint32_t) * (acc->counts.size() + acc->histogram.size()));
  w.value(reporting);
  if (acc == nullptr) return std::move(w.message);
  w.value(acc->nan_loads);
  w.values(acc->counts.data(), acc->counts.size());
  w.values(acc->histogram.data(), acc->histogram.size());
  return std::move(w.message);
}

// Adds `n` counts, which may lie at any alignment in a message, to `into`.
static void add_counts_atomically(uint32_t* into, const char* from, size_t n) {
  for (size_t k = 0; k < n; k++) {
    uint32_t c;
    memcpy(&c, from + sizeof c * k, sizeof c);
    // Zeros are skipped because adding them changes nothing and would cost an atomic write.
    // Relaxed order is enough, since only the totals matter and not the order of the additions.
    if (c != 0) std::atomic_ref<uint32_t>(into[k]).fetch_add(c, std::memory_order_relaxed);
  }
}

Status add_counts(const Message& m, HazardPlan& plan, int64_t* reporting, FILE* log) {
  MessageReader r(m);
  const int64_t reported = r.value<int64_t>();
  GridAccumulators* acc = plan.targets.grid;
  uint64_t nans = 0;
  const char *counts = nullptr, *histogram = nullptr;
  if (acc != nullptr) {
    nans = r.value<uint64_t>();
    // These point into the message itself, so `m` must stay alive and unchanged until the
    // additions below are done.
    counts = r.values_in_place(acc->counts.size(), sizeof(uint32_t));
    histogram = r.values_in_place(acc->histogram.size(), sizeof(uint32_t));
  }
  r.check(reported >= 0 && reported <= plan.list.runs, "its runs that reported are out of range");
  // Nothing has been added before this point, so a refused message leaves *reporting and the
  // accumulators as they were.
  if (r.end(log) != STATUS_OK) return STATUS_FAILED;
  *reporting += reported;
  if (acc == nullptr) return STATUS_OK;
  // Added in place from the message (no second set of accumulators on rank 0).
  add_counts_atomically(acc->counts.data(), counts, acc->counts.size());
  add_counts_atomically(acc->histogram.data(), histogram, acc->histogram.size());
  std::atomic_ref<uint64_t>(acc->nan_loads).fetch_add(nans, std::memory_order_relaxed);
  return STATUS_OK;
}
