#include "render/fill.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"

namespace morvale::render::detail {

namespace {

// Adds v to one cell; columns outside the row's stride (and rows outside the buffer) are
// dropped, so a shape can never write beyond its own box.
struct CellWriter {
  float* cells;
  std::int64_t stride;
  std::int64_t size;
  std::int64_t row_base;

  void add(std::int64_t column, float v) const {
    if (column < 0 || column >= stride) return;
    const std::int64_t address = row_base + column;
    if (address >= size) return;
    cells[address] += v;
  }
};

// One row of one edge: the exact area between the edge's piece in this row and the right
// border of the box, distributed over the cells the piece crosses (the running sum along the
// row turns these differences back into coverage).
void add_row(const CellWriter& w, float d, float x, float xn) {
  const float lo = fmath::min(x, xn);
  const float hi = fmath::max(x, xn);
  const float f = fmath::floor(lo);
  const float c = fmath::ceil(hi);
  const std::int64_t i = fmath::sat_i64(f);
  const std::int64_t j = fmath::sat_i64(c);
  if (j <= i + 1) {
    const float m = (x + xn) * 0.5f - f;
    w.add(i, d - d * m);
    w.add(i + 1, d * m);
    return;
  }
  const float s = 1.0f / (hi - lo);
  const float f0 = lo - f;
  const float a0 = ((0.5f * s) * (1.0f - f0)) * (1.0f - f0);
  const float f1 = (hi - c) + 1.0f;
  const float am = ((0.5f * s) * f1) * f1;
  w.add(i, d * a0);
  if (j == i + 2) {
    w.add(i + 1, ((1.0f - a0) - am) * d);
  } else {
    const float a1 = (1.5f - f0) * s;
    w.add(i + 1, (a1 - a0) * d);
    // Only the columns inside the row can take a write; clipping the range keeps the loop short.
    const std::int64_t first = std::max<std::int64_t>(i + 2, 0);
    const std::int64_t last = std::min<std::int64_t>(j - 2, w.stride - 1);
    const float full = d * s;
    for (std::int64_t k = first; k <= last; ++k) w.add(k, full);
    w.add(j - 1, ((1.0f - (a1 + s * static_cast<float>(j - i - 3))) - am) * d);
  }
  w.add(j, d * am);
}

void accumulate_edge(const Edge& e, double scale, const FillBox& box, float* cells,
                     std::int64_t size) {
  const double y0 = static_cast<double>(box.y0);
  const double x0 = static_cast<double>(box.x0);
  const double bw = static_cast<double>(box.bw);
  const double ya = e.p0.y * scale - y0;
  const double yb = e.p1.y * scale - y0;
  if (fmath::abs(ya - yb) <= 1e-9) return;  // horizontal edges add no area
  const double xa = fmath::clamp(e.p0.x * scale - x0, 0.0, bw);
  const double xb = fmath::clamp(e.p1.x * scale - x0, 0.0, bw);
  const bool downward = yb > ya;
  const float sign = downward ? 1.0f : -1.0f;
  const float ymin = static_cast<float>(fmath::min(ya, yb));
  const float ymax = static_cast<float>(fmath::max(ya, yb));
  // Distinct in 64 bits but equal in 32: the slope would be infinite and poison the row sum.
  if (!(ymin < ymax)) return;
  const bool a_on_top = ya < yb;
  const float xt = static_cast<float>(a_on_top ? xa : xb);
  const float xd = static_cast<float>(a_on_top ? xb : xa);
  const float dxdy = (xd - xt) / (ymax - ymin);

  const std::uint64_t r0 = fmath::sat_u64(static_cast<double>(fmath::max(ymin, 0.0f)));
  const std::uint64_t bh = static_cast<std::uint64_t>(box.bh);
  const std::uint64_t r1 =
      std::min(fmath::sat_u64(static_cast<double>(fmath::max(fmath::ceil(ymax), 0.0f))), bh);
  if (r0 >= r1) return;

  float x = xt;
  if (ymin < 0.0f) x = xt - dxdy * ymin;
  // A NaN x (or an infinite extent times a zero slope) would turn the rest of each row into a
  // full-coverage streak; such an edge has no area to give.
  if (fmath::is_nan(x) || fmath::is_nan(dxdy)) return;

  const std::int64_t stride = box.stride();
  for (std::uint64_t r = r0; r < r1; ++r) {
    const float row_top = static_cast<float>(r);
    const float row_bottom = static_cast<float>(r + 1);
    const float dy = fmath::min(ymax, row_bottom) - fmath::max(ymin, row_top);
    const float d = sign * dy;
    const float xn = dy * dxdy + x;
    add_row(CellWriter{cells, stride, size, static_cast<std::int64_t>(r) * stride}, d, x, xn);
    x = xn;
  }
}

void add_polygon(std::span<const Point> p, std::vector<Edge>& edges) {
  const std::size_t n = p.size();
  if (n < 3) return;
  for (std::size_t j = 0; j + 1 < n; ++j) edges.push_back({p[j], p[j + 1]});
  edges.push_back({p[n - 1], p[0]});
}

std::size_t edge_count(std::span<const Point> p) { return p.size() < 3 ? 0 : p.size(); }

}  // namespace

bool pixel_box(const Canvas& canvas, std::span<const Edge> edges, FillBox& box) {
  constexpr double largest = std::numeric_limits<double>::max();
  double min_x = largest, max_x = -largest, min_y = largest, max_y = -largest;
  const double scale = canvas.scale;
  const auto include = [&](const Point& p) {
    const double x = p.x * scale;
    const double y = p.y * scale;
    min_x = fmath::min(min_x, x);
    max_x = fmath::max(max_x, x);
    min_y = fmath::min(min_y, y);
    max_y = fmath::max(max_y, y);
  };
  // Both ends read in place: a list of the two, copied per edge, cost more than the box.
  for (const Edge& e : edges) {
    include(e.p0);
    include(e.p1);
  }
  // Every x (or every y) NaN: no box. With min <= max the integer differences below cannot
  // overflow.
  if (min_x > max_x || min_y > max_y) return false;
  const std::int64_t x0 = fmath::sat_i64(fmath::max(fmath::floor(min_x), 0.0));
  const std::int64_t x1 =
      fmath::sat_i64(fmath::min(fmath::ceil(max_x), static_cast<double>(canvas.width)));
  const std::int64_t y0 = fmath::sat_i64(fmath::max(fmath::floor(min_y), 0.0));
  const std::int64_t y1 =
      fmath::sat_i64(fmath::min(fmath::ceil(max_y), static_cast<double>(canvas.height)));
  box = FillBox{x0, y0, x1 - x0, y1 - y0};
  return box.bw > 0 && box.bh > 0;
}

void accumulate_edges(double scale, std::span<const Edge> edges, const FillBox& box,
                      LargeBuffer<float>& acc) {
  const std::int64_t size = box.stride() * box.bh;
  acc.resize(static_cast<std::size_t>(size));
  acc.fill(0.0f);
  for (const Edge& e : edges) accumulate_edge(e, scale, box, acc.data(), size);
}

namespace {

// Takes the canvas's accumulation buffer for one fill and always puts it back, so that its
// storage is reused and a fill started from inside a colour source gets a buffer of its own.
class BorrowedAcc {
 public:
  explicit BorrowedAcc(Canvas& canvas)
      : canvas_(canvas), acc_(std::move(CanvasScratch::fill_acc(canvas))) {}
  ~BorrowedAcc() { CanvasScratch::fill_acc(canvas_) = std::move(acc_); }
  BorrowedAcc(const BorrowedAcc&) = delete;
  BorrowedAcc& operator=(const BorrowedAcc&) = delete;
  LargeBuffer<float>& get() { return acc_; }

 private:
  Canvas& canvas_;
  LargeBuffer<float> acc_;
};

}  // namespace

void accumulate_and_blend(Canvas& canvas, std::span<const Edge> edges, CoverageBlend blend) {
  if (edges.empty()) return;
  FillBox box;
  if (!pixel_box(canvas, edges, box)) return;
  BorrowedAcc borrowed(canvas);
  accumulate_edges(canvas.scale, edges, box, borrowed.get());
  blend.call(blend.context, borrowed.get(), box);
}

std::vector<Edge> polygon_edges(std::span<const std::vector<Point>> polygons) {
  std::size_t total = 0;
  for (const auto& p : polygons) total += edge_count(p);
  std::vector<Edge> edges;
  edges.reserve(total);
  for (const auto& p : polygons) add_polygon(p, edges);
  return edges;
}

std::vector<Edge> polygon_edges(std::span<const Point> polygon) {
  std::vector<Edge> edges;
  edges.reserve(edge_count(polygon));
  add_polygon(polygon, edges);
  return edges;
}

}  // namespace morvale::render::detail
