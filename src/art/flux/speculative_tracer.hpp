#pragma once
// Streamlines of a run of seeds traced at once on the worker pool against the occupancy grid as
// it stood before the run, then taken in seed order. Points added later only ever make more
// clearance tests fail, so a trace made early is exact once it is cut where its first passed
// test now fails against the points added since: the seed (no line), or the first such point
// of each direction (that direction ends before it). Every result is therefore the one a
// trace in strict seed order gives.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "flux/occupancy.hpp"
#include "flux/streamline.hpp"

namespace morvale::art {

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

  std::uint64_t shortened() const { return shortened_; }

 private:
  struct Slot {
    std::optional<Streamline> line;
    std::uint64_t seed_index = 0;  // where the seed sits in the line
    BucketMarks marks;
    TraceScratch scratch;
  };
  bool touched_since_begin(const BucketMarks& marks) const;
  // The clearance test at (x, y) against the points added since begin only.
  bool clear_of_new_points(double x, double y, double width, double gap) const;
  std::optional<Streamline> cut_to_new_points(Slot& slot, const TraceRequest& r);

  const FlowSampler& flow_;
  OccupancyGrid& occupancy_;
  bool parallel_;
  std::span<const TraceRequest> requests_;
  std::vector<Slot> slots_;
  TraceScratch scratch_;
  std::vector<std::uint8_t> dirty_flag_;
  std::vector<std::uint64_t> dirty_;  // buckets given points since begin, each once
  // Per bucket, its size at begin; equal to its size for every bucket that is not dirty.
  std::vector<std::uint64_t> begin_size_;
  std::vector<std::uint64_t> filled_;
  std::uint64_t shortened_ = 0;
};

}  // namespace morvale::art