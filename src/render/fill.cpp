#include "render/fill.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>
#include <vector>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"

namespace morvale::render::detail {

namespace {

// The box, the buffer and the offsets that every edge of one fill shares.
struct EdgeFrame {
  double scale = 1;
  double x0 = 0, y0 = 0;  // the box's corner in pixels
  double bw = 0;          // the box's width in pixels
  double bh = 0;          // its height in pixels
  std::uint64_t rows = 0;
  std::int64_t stride = 0;
  float* cells = nullptr;
};

EdgeFrame edge_frame(double scale, const FillBox& box, float* cells) {
  return EdgeFrame{scale,
                   static_cast<double>(box.x0),
                   static_cast<double>(box.y0),
                   static_cast<double>(box.bw),
                   static_cast<double>(box.bh),
                   static_cast<std::uint64_t>(box.bh),
                   box.stride(),
                   cells};
}

// Adds v to one cell of a row of the box; columns outside the row's stride are dropped, so a
// shape can never write beyond its own box. The row itself is always one of the box's rows.
struct RowCells {
  float* row;
  std::int64_t stride;

  void add(std::int64_t column, float v) const {
    if (static_cast<std::uint64_t>(column) >= static_cast<std::uint64_t>(stride)) return;
    row[column] += v;
  }
};

float or_bits(float a, float b) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) | std::bit_cast<std::uint32_t>(b));
}
float and_bits(float a, float b) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) & std::bit_cast<std::uint32_t>(b));
}

// fmath::min and fmath::max for operands that are not NaN: the same result, two zeros included,
// without the NaN tests.
float min_of_numbers(float a, float b) { return a < b ? a : (b < a ? b : or_bits(a, b)); }
float max_of_numbers(float a, float b) { return a > b ? a : (b > a ? b : and_bits(a, b)); }

// A rounded column: the rounded value and the same value as an integer.
struct Rounded {
  float value;
  std::int64_t index;
};

// Below this magnitude a float converts to a 64-bit integer exactly and every integer up to it
// converts back exactly, so floor and ceil can be taken through the integer.
constexpr float EXACT_RANGE = 0x1.0p22f;

// A zero result takes the sign of v, as floor(-0) = -0 and ceil(-0.5) = -0 do; a non-zero one has
// v's sign already.
float signed_like(float rounded, float v) { return or_bits(rounded, and_bits(v, -0.0f)); }

// floor(v) and sat_i64(floor(v)) for |v| <= EXACT_RANGE.
Rounded floor_small(float v) {
  auto i = static_cast<std::int64_t>(v);  // truncation, exact in range
  if (static_cast<float>(i) > v) --i;
  return {signed_like(static_cast<float>(i), v), i};
}

// ceil(v) and sat_i64(ceil(v)) for |v| <= EXACT_RANGE.
Rounded ceil_small(float v) {
  auto i = static_cast<std::int64_t>(v);
  if (static_cast<float>(i) < v) ++i;
  return {signed_like(static_cast<float>(i), v), i};
}

// One row of one edge: the exact area between the edge's piece in this row, from x to xn, and
// the right border of the box, distributed over the cells the piece crosses (the running sum
// along the row turns these differences back into coverage). lo and hi are the piece's ends in
// order, f = floor(lo) and c = ceil(hi).
void spread_row(const RowCells& w, float d, float x, float xn, float lo, float hi, Rounded f,
                Rounded c) {
  const std::int64_t i = f.index;
  const std::int64_t j = c.index;
  if (j <= i + 1) {
    const float m = (x + xn) * 0.5f - f.value;
    w.add(i, d - d * m);
    w.add(i + 1, d * m);
    return;
  }
  const float s = 1.0f / (hi - lo);
  const float f0 = lo - f.value;
  const float a0 = ((0.5f * s) * (1.0f - f0)) * (1.0f - f0);
  const float f1 = (hi - c.value) + 1.0f;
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

void add_row(const RowCells& w, float d, float x, float xn) {
  float lo = 0, hi = 0;
  Rounded f{}, c{};
  // The usual piece lies well inside the float range where rounding through an integer is
  // exact; anything else (NaN, infinities, far-out ends) takes the general path.
  if (fmath::abs(x) <= EXACT_RANGE && fmath::abs(xn) <= EXACT_RANGE) {
    lo = min_of_numbers(x, xn);
    hi = max_of_numbers(x, xn);
    f = floor_small(lo);
    c = ceil_small(hi);
  } else {
    lo = fmath::min(x, xn);
    hi = fmath::max(x, xn);
    f.value = fmath::floor(lo);
    f.index = fmath::sat_i64(f.value);
    c.value = fmath::ceil(hi);
    c.index = fmath::sat_i64(c.value);
  }
  spread_row(w, d, x, xn, lo, hi, f, c);
}

// The rows [r0, r1) an edge from ymin to ymax (ymin < ymax, neither NaN) crosses:
// r0 = trunc(max(ymin, 0)) and r1 = min(ceil(ymax), rows), empty when r0 >= r1.
bool edge_rows(float ymin, float ymax, const EdgeFrame& f, std::uint64_t& r0, std::uint64_t& r1) {
  // Ending at or above the box's top (ceil(ymax) <= 0) or starting at or below its bottom
  // (trunc(ymin) >= rows): no row. Otherwise 0 < ymax and ymin < rows, so both convert exactly.
  if (!(ymax > 0.0f) || !(static_cast<double>(ymin) < f.bh)) return false;
  r0 = ymin > 0.0f ? static_cast<std::uint64_t>(ymin) : 0;
  if (static_cast<double>(ymax) >= f.bh) {
    r1 = f.rows;
  } else {
    // Below rows: the truncation is exact, and so is its way back to float (an integer ymax is
    // its own truncation).
    const auto t = static_cast<std::int64_t>(ymax);
    r1 = static_cast<std::uint64_t>(t) + (static_cast<float>(t) < ymax ? 1 : 0);
  }
  return r0 < r1;
}

// An edge's end in the box's pixels: x clamped to [0, bw], which moves the ends of an edge that
// leaves the box sideways onto its border, and y as it is. A pure function of the point, so the
// end shared by two edges of a chain is computed once.
struct BoxEnd {
  double x, y;
};

BoxEnd box_end(const Point& p, const EdgeFrame& f) {
  return {fmath::clamp(p.x * f.scale - f.x0, 0.0, f.bw), p.y * f.scale - f.y0};
}

// One edge walking down its rows: the rows [row, end) still to add and x where the next row
// starts. Walking a band's rows carries x on to the next band, so an edge added band by band
// adds the same values to the same cells as in one go.
struct EdgeWalk {
  std::uint64_t row = 0, end = 0;
  float x = 0, dxdy = 0, ymin = 0, ymax = 0, sign = 1;
};

// The walk of one edge from its first row, or false when it adds nothing.
bool start_walk(const BoxEnd& a, const BoxEnd& b, const EdgeFrame& f, EdgeWalk& w) {
  const double ya = a.y;
  const double yb = b.y;
  if (fmath::abs(ya - yb) <= 1e-9) return false;  // horizontal edges add no area
  const double xa = a.x;
  const double xb = b.x;
  const bool downward = yb > ya;
  w.sign = downward ? 1.0f : -1.0f;
  // Past the test above the ends differ unless one is NaN (or both are the same infinity); then
  // the two values below are not ordered and the edge stops, as it does when fmath::min and max
  // give both ends the same value.
  w.ymin = static_cast<float>(downward ? ya : yb);
  w.ymax = static_cast<float>(downward ? yb : ya);
  // Distinct in 64 bits but equal in 32: the slope would be infinite and poison the row sum.
  if (!(w.ymin < w.ymax)) return false;
  const float xt = static_cast<float>(downward ? xa : xb);
  const float xd = static_cast<float>(downward ? xb : xa);
  w.dxdy = (xd - xt) / (w.ymax - w.ymin);

  if (!edge_rows(w.ymin, w.ymax, f, w.row, w.end)) return false;

  w.x = xt;
  if (w.ymin < 0.0f) w.x = xt - w.dxdy * w.ymin;
  // A NaN x (or an infinite extent times a zero slope) would turn the rest of each row into a
  // full-coverage streak; such an edge has no area to give.
  return !(fmath::is_nan(w.x) || fmath::is_nan(w.dxdy));
}

// Adds the edge's rows before `stop` to the cells, whose first row is box row `first`.
void walk_rows(EdgeWalk& w, std::uint64_t stop, std::uint64_t first, const EdgeFrame& f) {
  const std::uint64_t end = w.end < stop ? w.end : stop;
  float x = w.x;
  for (std::uint64_t r = w.row; r < end; ++r) {
    // r < rows: the signed conversion gives the same float as the unsigned one.
    const float row_top = static_cast<float>(static_cast<std::int64_t>(r));
    const float row_bottom = static_cast<float>(static_cast<std::int64_t>(r + 1));
    const float dy = min_of_numbers(w.ymax, row_bottom) - max_of_numbers(w.ymin, row_top);
    const float d = w.sign * dy;
    const float xn = dy * w.dxdy + x;
    add_row(RowCells{f.cells + static_cast<std::int64_t>(r - first) * f.stride, f.stride}, d, x,
            xn);
    x = xn;
  }
  if (end > w.row) w.row = end;
  w.x = x;
}

void accumulate_edge(const BoxEnd& a, const BoxEnd& b, const EdgeFrame& f) {
  EdgeWalk w;
  if (start_walk(a, b, f, w)) walk_rows(w, w.end, 0, f);
}

// The bounds of a fill's points in pixels. Plain comparisons skip a NaN as fmath::min and max do;
// of two zeros they may keep the other sign, which floors and ceils to the same pixel 0.
struct Bounds {
  double min_x = std::numeric_limits<double>::max();
  double max_x = -std::numeric_limits<double>::max();
  double min_y = std::numeric_limits<double>::max();
  double max_y = -std::numeric_limits<double>::max();

  void include(const Point& p, double scale) {
    const double x = p.x * scale;
    const double y = p.y * scale;
    min_x = x < min_x ? x : min_x;
    max_x = x > max_x ? x : max_x;
    min_y = y < min_y ? y : min_y;
    max_y = y > max_y ? y : max_y;
  }
};

bool box_of(const Canvas& canvas, const Bounds& b, FillBox& box) {
  // Every x (or every y) NaN: no box. With min <= max the integer differences below cannot
  // overflow.
  if (b.min_x > b.max_x || b.min_y > b.max_y) return false;
  const std::int64_t x0 = fmath::sat_i64(fmath::max(fmath::floor(b.min_x), 0.0));
  const std::int64_t x1 =
      fmath::sat_i64(fmath::min(fmath::ceil(b.max_x), static_cast<double>(canvas.width)));
  const std::int64_t y0 = fmath::sat_i64(fmath::max(fmath::floor(b.min_y), 0.0));
  const std::int64_t y1 =
      fmath::sat_i64(fmath::min(fmath::ceil(b.max_y), static_cast<double>(canvas.height)));
  box = FillBox{x0, y0, x1 - x0, y1 - y0};
  return box.bw > 0 && box.bh > 0;
}

// The shapes a fill takes, each as its points (for the box) and its edges in fill order, each
// edge given by its two ends as `end` places them in the box.
struct EdgeList {
  std::span<const Edge> edges;

  void include_points(Bounds& b, double scale) const {
    for (const Edge& e : edges) {
      b.include(e.p0, scale);
      b.include(e.p1, scale);
    }
  }
  template <typename End, typename F>
  void for_each_edge(const End& end, F&& f) const {
    for (const Edge& e : edges) f(end(e.p0), end(e.p1));
  }
};

// The edges from each point to the next, and with `closed` from the last back to the first.
template <typename End, typename F>
void chain_edges(std::span<const Point> p, bool closed, const End& end, F& f) {
  if (p.empty()) return;
  const auto first = end(p[0]);
  auto from = first;
  for (std::size_t j = 1; j < p.size(); ++j) {
    const auto to = end(p[j]);
    f(from, to);
    from = to;
  }
  if (closed) f(from, first);
}

// A polygon of fewer than 3 points has no edges, so its points do not count either; every
// point of a larger one ends two of its edges, so the box of its points is the box of its edges.
bool has_edges(std::span<const Point> p) { return p.size() >= 3; }

void include_all(std::span<const Point> p, Bounds& b, double scale) {
  for (const Point& q : p) b.include(q, scale);
}

void include_polygon(std::span<const Point> p, Bounds& b, double scale) {
  if (has_edges(p)) include_all(p, b, scale);
}

// (p[0], p[1]), …, (p[n-2], p[n-1]) and then the closing (p[n-1], p[0]).
template <typename End, typename F>
void polygon_edges_of(std::span<const Point> p, const End& end, F& f) {
  if (has_edges(p)) chain_edges(p, true, end, f);
}

struct OnePolygon {
  std::span<const Point> points;

  void include_points(Bounds& b, double scale) const { include_polygon(points, b, scale); }
  template <typename End, typename F>
  void for_each_edge(const End& end, F&& f) const {
    polygon_edges_of(points, end, f);
  }
};

struct PolygonList {
  std::span<const std::vector<Point>> polygons;

  void include_points(Bounds& b, double scale) const {
    for (const auto& p : polygons) include_polygon(p, b, scale);
  }
  template <typename End, typename F>
  void for_each_edge(const End& end, F&& f) const {
    for (const auto& p : polygons) polygon_edges_of(p, end, f);
  }
};

// Every point of a run of two or more ends one of its edges; a run of one point has none.
struct Chains {
  const PointChains& chains;

  template <typename F>
  void for_each_run(F&& f) const {
    std::size_t begin = 0;
    for (const std::uint32_t end : chains.run_ends) {
      if (end > begin + 1) f(chains.points.subspan(begin, end - begin));
      begin = end;
    }
  }
  void include_points(Bounds& b, double scale) const {
    for_each_run([&](std::span<const Point> run) { include_all(run, b, scale); });
  }
  template <typename End, typename F>
  void for_each_edge(const End& end, F&& f) const {
    for_each_run([&](std::span<const Point> run) { chain_edges(run, false, end, f); });
  }
};

template <typename Shape>
bool shape_box(const Canvas& canvas, const Shape& shape, FillBox& box) {
  Bounds b;
  shape.include_points(b, canvas.scale);
  return box_of(canvas, b, box);
}

template <typename Shape>
void accumulate_shape(double scale, const Shape& shape, const FillBox& box,
                      LargeBuffer<float>& acc) {
  const std::int64_t size = box.stride() * box.bh;
  acc.resize(static_cast<std::size_t>(size));
  acc.fill(0.0f);
  const EdgeFrame frame = edge_frame(scale, box, acc.data());
  shape.for_each_edge([&](const Point& p) { return box_end(p, frame); },
                      [&](const BoxEnd& a, const BoxEnd& b) { accumulate_edge(a, b, frame); });
}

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

// A box of more cells than this is accumulated and blended in bands of rows, one band's cells at
// a time: every cell takes the same additions in the same order, and the blend visits the rows
// in the same order, so the pixels are the same, while the buffer stays the size of a band
// rather than of the shape (a whole export canvas for the background).
constexpr std::int64_t BAND_CELLS = std::int64_t{1} << 18;

template <typename Shape>
void accumulate_in_bands(double scale, const Shape& shape, const FillBox& box,
                         std::int64_t band_rows, LargeBuffer<float>& acc, CoverageBlend blend) {
  const std::int64_t stride = box.stride();
  std::vector<EdgeWalk> walks;
  {
    const EdgeFrame whole = edge_frame(scale, box, nullptr);
    shape.for_each_edge([&](const Point& p) { return box_end(p, whole); },
                        [&](const BoxEnd& a, const BoxEnd& b) {
                          EdgeWalk w;
                          if (start_walk(a, b, whole, w)) walks.push_back(w);
                        });
  }
  for (std::int64_t top = 0; top < box.bh; top += band_rows) {
    const std::int64_t rows = box.bh - top < band_rows ? box.bh - top : band_rows;
    acc.resize(static_cast<std::size_t>(stride * rows));
    acc.fill(0.0f);
    EdgeFrame band = edge_frame(scale, box, acc.data());
    const auto first = static_cast<std::uint64_t>(top);
    const auto stop = static_cast<std::uint64_t>(top + rows);
    for (EdgeWalk& w : walks) {
      if (w.row < stop) walk_rows(w, stop, first, band);
    }
    const FillBox band_box{box.x0, box.y0 + top, box.bw, rows};
    blend.call(blend.context, acc, band_box);
  }
}

template <typename Shape>
void accumulate_shape_and_blend(Canvas& canvas, const Shape& shape, CoverageBlend blend) {
  FillBox box;
  if (!shape_box(canvas, shape, box)) return;
  BorrowedAcc borrowed(canvas);
  const std::int64_t band_rows = BAND_CELLS / box.stride() > 0 ? BAND_CELLS / box.stride() : 1;
  if (band_rows < box.bh) {
    accumulate_in_bands(canvas.scale, shape, box, band_rows, borrowed.get(), blend);
    return;
  }
  accumulate_shape(canvas.scale, shape, box, borrowed.get());
  blend.call(blend.context, borrowed.get(), box);
}

}  // namespace

bool pixel_box(const Canvas& canvas, std::span<const Edge> edges, FillBox& box) {
  return shape_box(canvas, EdgeList{edges}, box);
}

void accumulate_edges(double scale, std::span<const Edge> edges, const FillBox& box,
                      LargeBuffer<float>& acc) {
  accumulate_shape(scale, EdgeList{edges}, box, acc);
}

void accumulate_and_blend(Canvas& canvas, std::span<const Edge> edges, CoverageBlend blend) {
  if (edges.empty()) return;
  accumulate_shape_and_blend(canvas, EdgeList{edges}, blend);
}

void accumulate_and_blend(Canvas& canvas, std::span<const Point> polygon, CoverageBlend blend) {
  accumulate_shape_and_blend(canvas, OnePolygon{polygon}, blend);
}

void accumulate_and_blend(Canvas& canvas, std::span<const std::vector<Point>> polygons,
                          CoverageBlend blend) {
  accumulate_shape_and_blend(canvas, PolygonList{polygons}, blend);
}

void accumulate_and_blend(Canvas& canvas, const PointChains& chains, CoverageBlend blend) {
  accumulate_shape_and_blend(canvas, Chains{chains}, blend);
}

}  // namespace morvale::render::detail
