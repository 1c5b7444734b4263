#include "flux/streamline.hpp"

#include "flux/occupancy.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {

void BucketMarks::reset(std::uint64_t columns, std::uint64_t rows) {
  columns_ = columns;
  bits_.assign((columns * rows + 63) / 64, 0);
}

void BucketMarks::mark_rows(std::int64_t row_begin, std::int64_t row_end, std::int64_t column_begin,
                            std::int64_t column_end) {
  if (column_begin > column_end) return;
  for (std::int64_t row = row_begin; row <= row_end; ++row) {
    const std::uint64_t base = static_cast<std::uint64_t>(row) * columns_;
    for (std::int64_t col = column_begin; col <= column_end; ++col) {
      const std::uint64_t b = base + static_cast<std::uint64_t>(col);
      bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
  }
}

namespace {

bool clear_at(const OccupancyGrid& occupancy, double x, double y, double width, double gap,
              BucketMarks* marks) {
  if (marks) {
    const BucketWindow w = clearance_window(occupancy, x, y, width, gap);
    marks->mark_rows(w.row_begin, w.row_end, w.column_begin, w.column_end);
  }
  return has_clearance(occupancy, x, y, width, gap);
}

struct TraceStep {
  double t = 0;
  std::uint64_t max_steps = 0;
  double max_turn = 0;
};

// One direction d (+1 or -1) from the seed, whose flow angle both directions share; the points
// after the seed go to `out`.
void trace_direction(const FlowSampler& flow, render::Point seed, double seed_angle, double d,
                     const TraceStep& step, double width, double gap,
                     const OccupancyGrid& occupancy, std::vector<render::Point>& out,
                     BucketMarks* marks) {
  out.clear();
  const FlowRect& r = flow.field().rect;
  const double h = 0.5 * width;
  const double t = step.t;
  render::Point p = seed;
  bool has_previous = false;
  double previous = 0.0;
  for (std::uint64_t s = 0; s < step.max_steps; ++s) {
    const double a1 = s == 0 ? seed_angle : flow.angle(p.x, p.y);
    const double half = (t * 0.5) * d;
    const fmath::SineCosine towards_middle = fmath::sincos(a1);
    const double theta =
        flow.angle(p.x + towards_middle.cos * half, p.y + towards_middle.sin * half);
    if (!fmath::is_finite(theta)) return;  // a degenerate field ends the line, never NaN points
    if (has_previous) {
      double delta = fmath::fmod((theta - previous) + fmath::PI, fmath::TAU);
      if (delta < 0.0) delta += fmath::TAU;
      if (fmath::abs(delta - fmath::PI) > step.max_turn) return;
    }
    const fmath::SineCosine towards_next = fmath::sincos(theta);
    const render::Point q{p.x + towards_next.cos * (d * t), p.y + towards_next.sin * (d * t)};
    if (r.x0 + h > q.x || q.x > r.x1 - h || r.y0 + h > q.y || q.y > r.y1 - h) return;
    if (!clear_at(occupancy, q.x, q.y, width, gap, marks)) return;
    out.push_back(q);
    previous = theta;
    has_previous = true;
    p = q;
  }
}

}  // namespace

double trace_step(double width) { return fmath::min(0.0055, fmath::max(0.0012, 0.42 * width)); }

bool long_enough(double width, std::uint64_t n) {
  return trace_step(width) * static_cast<double>(n) >= fmath::max(5.0 * width, 0.026);
}

std::optional<Streamline> trace_streamline(const FlowSampler& flow, double x, double y,
                                           double width, double gap, double max_length,
                                           const OccupancyGrid& occupancy, TraceScratch& scratch,
                                           BucketMarks* marks) {
  if (!clear_at(occupancy, x, y, width, gap, marks)) return std::nullopt;
  TraceStep step;
  step.t = trace_step(width);
  step.max_steps = fmath::sat_u64(max_length / step.t);
  step.max_turn = fmath::min(step.t / (1.4 * width), 0.5);
  const render::Point seed{x, y};
  const double seed_angle = step.max_steps > 0 ? flow.angle(x, y) : 0.0;
  trace_direction(flow, seed, seed_angle, 1.0, step, width, gap, occupancy, scratch.forward, marks);
  trace_direction(flow, seed, seed_angle, -1.0, step, width, gap, occupancy, scratch.backward,
                  marks);
  const std::uint64_t n = scratch.forward.size() + scratch.backward.size() + 1;
  if (!long_enough(width, n)) return std::nullopt;
  Streamline line;
  line.reserve(n);
  line.assign(scratch.backward.rbegin(), scratch.backward.rend());
  line.push_back(seed);
  line.insert(line.end(), scratch.forward.begin(), scratch.forward.end());
  return line;
}

std::optional<Streamline> trace_streamline(const FlowField& field, double x, double y, double width,
                                           double gap, double max_length,
                                           const OccupancyGrid& occupancy) {
  const FlowSampler flow(field);
  TraceScratch scratch;
  return trace_streamline(flow, x, y, width, gap, max_length, occupancy, scratch);
}

}  // namespace morvale::art