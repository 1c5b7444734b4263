/*
 * Traces a run of seeds ahead of time on the worker pool, then hands each line out in seed order
 * so the result matches a strict sequential trace. begin traces every request against the grid as
 * it stands and records which buckets each trace scanned. resolve(j) returns that trace unchanged
 * when none of those buckets gained points since begin; otherwise it cuts the trace at the new
 * points. accept registers each taken line and records which buckets it dirtied. Calls go begin,
 * then resolve(j) for each j in order, with accept between them.
 */
#include "flux/speculative_tracer.hpp"

#include "platform/pool.hpp"

namespace morvale::art {

SpeculativeTracer::SpeculativeTracer(const FlowSampler& flow, OccupancyGrid& occupancy,
                                     bool parallel)
    : flow_(flow), occupancy_(occupancy), parallel_(parallel) {
  // At the start no bucket is dirty, and every begin size equals the bucket's current size.
  dirty_flag_.assign(occupancy.buckets.size(), 0);
  begin_size_.resize(occupancy.buckets.size());
  for (std::uint64_t b = 0; b < occupancy.buckets.size(); ++b)
    begin_size_[b] = occupancy.buckets[b].size();
}

void SpeculativeTracer::begin(std::span<const TraceRequest> requests) {
  requests_ = requests;
  // Only the buckets dirtied in the last run need their snapshot refreshed; every other bucket's
  // begin size already equals its size.
  for (const std::uint64_t b : dirty_) {
    dirty_flag_[b] = 0;
    begin_size_[b] = occupancy_.buckets[b].size();
  }
  dirty_.clear();
  if (!parallel_) return;
  // Slots only grow, so their scratch buffers are reused across runs.
  if (slots_.size() < requests.size()) slots_.resize(requests.size());
  platform::pool::parallel_rows(requests.size(), [&](std::size_t j) {
    Slot& slot = slots_[j];
    const TraceRequest& r = requests[j];
    // Cleared first so that a skipped request leaves no line from an earlier run behind.
    slot.line.reset();
    if (r.skip) return;
    slot.marks.reset(occupancy_.columns, occupancy_.rows);
    slot.line = trace_streamline(flow_, r.x, r.y, r.width, r.gap, r.max_length, occupancy_,
                                 slot.scratch, &slot.marks);
    // trace_streamline puts the reversed backward points before the seed, so the seed sits at
    // index backward_count.
    slot.seed_index = slot.scratch.backward_count;
  });
}

bool SpeculativeTracer::touched_since_begin(const BucketMarks& marks) const {
  for (const std::uint64_t b : dirty_) {
    // A new point in a bucket this trace never scanned cannot change any of its test results.
    if (marks.marked(b)) return true;
  }
  return false;
}

bool SpeculativeTracer::clear_of_new_points(double x, double y, double width, double gap) const {
  const double h = 0.5 * width;
  const BucketWindow w = clearance_window(occupancy_, x, y, width, gap);
  for (std::int64_t row = w.row_begin; row <= w.row_end; ++row) {
    for (std::int64_t col = w.column_begin; col <= w.column_end; ++col) {
      const auto b =
          static_cast<std::uint64_t>(row) * occupancy_.columns + static_cast<std::uint64_t>(col);
      // Only dirty buckets have gained points since begin, and in those only the indices from
      // begin_size_ onward are new.
      if (!dirty_flag_[b]) continue;
      const std::vector<OccupiedPoint>& bucket = occupancy_.buckets[b];
      for (std::uint64_t i = begin_size_[b]; i < bucket.size(); ++i) {
        if (!point_clear_of(bucket[i], x, y, h, gap)) return false;
      }
    }
  }
  return true;
}

std::optional<Streamline> SpeculativeTracer::cut_to_new_points(Slot& slot, const TraceRequest& r) {
  Streamline& line = *slot.line;
  const std::uint64_t seed = slot.seed_index;
  const auto clear = [&](const render::Point& p) {
    return clear_of_new_points(p.x, p.y, r.width, r.gap);
  };
  // If the seed fails, a sequential trace gives no line at all.
  if (!clear(line[seed])) return std::nullopt;
  std::uint64_t end = line.size();
  for (std::uint64_t i = seed + 1; i < line.size(); ++i) {
    if (!clear(line[i])) {
      end = i;
      break;
    }
  }
  std::uint64_t begin = 0;
  // Walks from seed - 1 down to 0; the i-- > 0 form stops after index 0 without wrapping around.
  for (std::uint64_t i = seed; i-- > 0;) {
    if (!clear(line[i])) {
      begin = i + 1;
      break;
    }
  }
  if (begin == 0 && end == line.size()) return std::move(slot.line);
  ++shortened_;
  if (!long_enough(r.width, end - begin)) return std::nullopt;
  // The tail is erased first so that begin still indexes the same points. For size 10, seed 4, a
  // failure at 7 and one at 1: begin = 2 and end = 7, which keeps 5 points.
  line.erase(line.begin() + static_cast<std::ptrdiff_t>(end), line.end());
  line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(begin));
  return std::move(slot.line);
}

std::optional<Streamline> SpeculativeTracer::resolve(std::uint64_t j) {
  const TraceRequest& r = requests_[j];
  if (r.skip) return std::nullopt;
  if (!parallel_) {
    return trace_streamline(flow_, r.x, r.y, r.width, r.gap, r.max_length, occupancy_, scratch_);
  }
  Slot& slot = slots_[j];
  // No line stays no line: later points can only fail more tests.
  if (!slot.line) return std::nullopt;
  if (!touched_since_begin(slot.marks)) return std::move(slot.line);
  return cut_to_new_points(slot, r);
}

void SpeculativeTracer::accept(const Streamline& line, double half_width) {
  if (!parallel_) {
    register_line(occupancy_, line, half_width);
    return;
  }
  filled_.clear();
  register_line(occupancy_, line, half_width, &filled_);
  // filled_ can repeat a bucket; the flag keeps each bucket in dirty_ only once.
  for (const std::uint64_t b : filled_) {
    if (!dirty_flag_[b]) {
      dirty_flag_[b] = 1;
      dirty_.push_back(b);
    }
  }
}

}  // namespace morvale::art
