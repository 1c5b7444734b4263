#include "art/flux/speculative_tracer.hpp"

#include "platform/pool.hpp"

namespace morvale {

SpeculativeTracer::SpeculativeTracer(const FlowSampler& flow, OccupancyGrid& occupancy,
                                     bool parallel)
    : flow_(flow), occupancy_(occupancy), parallel_(parallel) {
  dirty_flag_.assign(occupancy.buckets.size(), 0);
}

void SpeculativeTracer::begin(std::span<const TraceRequest> requests) {
  requests_ = requests;
  for (const std::uint64_t b : dirty_) dirty_flag_[b] = 0;
  dirty_.clear();
  if (!parallel_) return;
  if (slots_.size() < requests.size()) slots_.resize(requests.size());
  pool::parallel_rows(requests.size(), [&](std::size_t j) {
    Slot& slot = slots_[j];
    const TraceRequest& r = requests[j];
    slot.line.reset();
    if (r.skip) return;
    slot.marks.reset(occupancy_.columns, occupancy_.rows);
    slot.line = trace_streamline(flow_, r.x, r.y, r.width, r.gap, r.max_length, occupancy_,
                                 slot.scratch, &slot.marks);
  });
}

bool SpeculativeTracer::touched_since_begin(const BucketMarks& marks) const {
  for (const std::uint64_t b : dirty_) {
    if (marks.marked(b)) return true;
  }
  return false;
}

std::optional<Streamline> SpeculativeTracer::resolve(std::uint64_t j) {
  const TraceRequest& r = requests_[j];
  if (r.skip) return std::nullopt;
  if (parallel_) {
    Slot& slot = slots_[j];
    if (!touched_since_begin(slot.marks)) return std::move(slot.line);
    ++retraced_;
  }
  return trace_streamline(flow_, r.x, r.y, r.width, r.gap, r.max_length, occupancy_, scratch_);
}

void SpeculativeTracer::accept(const Streamline& line, double half_width) {
  if (!parallel_) {
    register_line(occupancy_, line, half_width);
    return;
  }
  filled_.clear();
  register_line(occupancy_, line, half_width, &filled_);
  for (const std::uint64_t b : filled_) {
    if (!dirty_flag_[b]) {
      dirty_flag_[b] = 1;
      dirty_.push_back(b);
    }
  }
}

}  // namespace morvale
