#pragma once
// Following the flow from a seed in both directions until the margin, a sharp turn or an
// earlier line stops it.
#include <cstdint>
#include <optional>
#include <vector>

#include "flux/flow_field.hpp"
#include "render/point.hpp"

namespace morvale::art {

using Streamline = std::vector<render::Point>;  // canvas units
struct OccupancyGrid;

// Which occupancy buckets a trace looked at, one bit per bucket; lets a trace made against an
// older grid be proven unaffected by the points added since.
class BucketMarks {
 public:
  void reset(std::uint64_t columns, std::uint64_t rows);
  void mark_rows(std::int64_t row_begin, std::int64_t row_end, std::int64_t column_begin,
                 std::int64_t column_end);
  bool marked(std::uint64_t bucket) const { return (bits_[bucket >> 6] >> (bucket & 63)) & 1; }

 private:
  std::vector<std::uint64_t> bits_;
  std::uint64_t columns_ = 0;
};

// The two half-lines of a trace, kept between calls so tracing allocates only its result. The
// buffers only grow; the last trace's points are the first forward_count and backward_count.
struct TraceScratch {
  std::vector<render::Point> forward, backward;
  std::uint64_t forward_count = 0, backward_count = 0;
};

// The step of a trace for a stroke of this width, and whether n points make a line long
// enough to keep.
double trace_step(double width);
bool long_enough(double width, std::uint64_t n);

// Main strokes use gap 0.0022 and max_length 0.7, fine strokes 0.0014 and 0.45. Reads the
// occupancy only; marks, when given, collect every bucket the clearance tests scanned.
std::optional<Streamline> trace_streamline(const FlowSampler& flow, double x, double y,
                                           double width, double gap, double max_length,
                                           const OccupancyGrid& occupancy, TraceScratch& scratch,
                                           BucketMarks* marks = nullptr);

std::optional<Streamline> trace_streamline(const FlowField& field, double x, double y, double width,
                                           double gap, double max_length,
                                           const OccupancyGrid& occupancy);

}  // namespace morvale::art