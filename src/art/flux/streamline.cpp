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

// Kept out of line: the window it returns through memory would otherwise give every trace a
// stack frame the sanitizer builds track.
[[gnu::noinline]] void mark_scanned(BucketMarks& marks, const OccupancyGrid& occupancy, double x,
                                    double y, double width, double gap) {
  const BucketWindow w = clearance_window(occupancy, x, y, width, gap);
  marks.mark_rows(w.row_begin, w.row_end, w.column_begin, w.column_end);
}

bool clear_at(const OccupancyGrid& occupancy, double x, double y, double width, double gap,
              BucketMarks* marks) {
  if (marks) mark_scanned(*marks, occupancy, x, y, width, gap);
  return has_clearance(occupancy, x, y, width, gap);
}

// Coordinate by coordinate: the sanitizer builds copy a whole Point through a checked memcpy call.
void set_point(render::Point& to, const render::Point& from) {
  to.x = from.x;
  to.y = from.y;
}

[[gnu::noinline]] void grow_buffer(std::vector<render::Point>& buffer) {
  buffer.resize(buffer.size() * 2 + 64);
}

// One direction d (+1 or -1) from the seed, whose flow angle both directions share; the points
// after the seed go to the front of `out`, and their count is returned. Everything comes and
// goes by value and no local's address is taken, so that the sanitizer builds keep the frame
// of this per-step loop off their tracked stack.
std::uint64_t trace_direction(const FlowSampler& flow, render::Point seed, double seed_angle,
                              double d, double t, std::uint64_t max_steps, double max_turn,
                              double width, double gap, const OccupancyGrid& occupancy,
                              std::vector<render::Point>& out, BucketMarks* marks) {
  const FlowRect& r = flow.field().rect;
  const double h = 0.5 * width;
  double px = seed.x, py = seed.y;
  bool has_previous = false;
  double previous = 0.0;
  std::uint64_t n = 0;
  for (std::uint64_t s = 0; s < max_steps; ++s) {
    const double a1 = s == 0 ? seed_angle : flow.angle(px, py);
    const double half = (t * 0.5) * d;
    const fmath::SineCosine towards_middle = fmath::sincos(a1);
    const double theta = flow.angle(px + towards_middle.cos * half, py + towards_middle.sin * half);
    if (!fmath::is_finite(theta)) break;  // a degenerate field ends the line, never NaN points
    if (has_previous) {
      double delta = fmath::fmod((theta - previous) + fmath::PI, fmath::TAU);
      if (delta < 0.0) delta += fmath::TAU;
      if (fmath::abs(delta - fmath::PI) > max_turn) break;
    }
    const fmath::SineCosine towards_next = fmath::sincos(theta);
    const double qx = px + towards_next.cos * (d * t), qy = py + towards_next.sin * (d * t);
    if (r.x0 + h > qx || qx > r.x1 - h || r.y0 + h > qy || qy > r.y1 - h) break;
    if (!clear_at(occupancy, qx, qy, width, gap, marks)) break;
    if (n == out.size()) grow_buffer(out);
    out[n].x = qx;
    out[n].y = qy;
    ++n;
    previous = theta;
    has_previous = true;
    px = qx;
    py = qy;
  }
  return n;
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
  const double t = trace_step(width);
  const std::uint64_t max_steps = fmath::sat_u64(max_length / t);
  const double max_turn = fmath::min(t / (1.4 * width), 0.5);
  const double seed_angle = max_steps > 0 ? flow.angle(x, y) : 0.0;
  const std::uint64_t nf = trace_direction(flow, {x, y}, seed_angle, 1.0, t, max_steps, max_turn,
                                           width, gap, occupancy, scratch.forward, marks);
  const std::uint64_t nb = trace_direction(flow, {x, y}, seed_angle, -1.0, t, max_steps, max_turn,
                                           width, gap, occupancy, scratch.backward, marks);
  scratch.forward_count = nf;
  scratch.backward_count = nb;
  const std::uint64_t n = nf + nb + 1;
  if (!long_enough(width, n)) return std::nullopt;
  // Built in the result itself, element by element: no local line whose address escapes.
  std::optional<Streamline> line(std::in_place);
  line->resize(n);
  render::Point* const out = line->data();
  for (std::uint64_t i = 0; i < nb; ++i) set_point(out[i], scratch.backward[nb - 1 - i]);
  out[nb].x = x;
  out[nb].y = y;
  for (std::uint64_t i = 0; i < nf; ++i) set_point(out[nb + 1 + i], scratch.forward[i]);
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