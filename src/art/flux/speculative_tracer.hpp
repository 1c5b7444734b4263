#pragma once
// Streamlines of a run of seeds traced at once on the worker pool against the occupancy grid as
// it stood before the run, then taken in seed order. A trace whose scanned buckets received
// points from a line accepted earlier in the run is traced again against the grid as it now
// is, so every result is the one a trace in strict seed order gives.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "art/flux/occupancy.hpp"
#include "art/flux/streamline.hpp"

namespace morvale {

struct TraceRequest {
  double x = 0, y = 0, width = 0, gap = 0, max_length = 0;
  bool skip = false;  // no trace: the seed is dropped before tracing
};

class SpeculativeTracer {
 public:
  // parallel = false traces each request only when it is resolved (the plain sequential order).
  SpeculativeTracer(const FlowSampler& flow, OccupancyGrid& occupancy, bool parallel);

  // Starts a run; the requests must outlive it.
  void begin(std::span<const TraceRequest> requests);
  // The streamline of request j of the run, exact for the grid as it now is. Requests must be
  // resolved in order, each once.
  std::optional<Streamline> resolve(std::uint64_t j);
  // Registers an accepted line with its half-width.
  void accept(const Streamline& line, double half_width);

  std::uint64_t retraced() const { return retraced_; }

 private:
  struct Slot {
    std::optional<Streamline> line;
    BucketMarks marks;
    TraceScratch scratch;
  };
  bool touched_since_begin(const BucketMarks& marks) const;

  const FlowSampler& flow_;
  OccupancyGrid& occupancy_;
  bool parallel_;
  std::span<const TraceRequest> requests_;
  std::vector<Slot> slots_;
  TraceScratch scratch_;
  std::vector<std::uint8_t> dirty_flag_;
  std::vector<std::uint64_t> dirty_;  // buckets given points since begin, each once
  std::vector<std::uint64_t> filled_;
  std::uint64_t retraced_ = 0;
};

}  // namespace morvale
