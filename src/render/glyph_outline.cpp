#include "render/glyph_outline.hpp"

#include <bit>

namespace morvale::render {

namespace {

FontPoint midpoint(FontPoint a, FontPoint b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

GlyphCurve line(FontPoint a, FontPoint b) {
  return {CurveKind::Line, {a, b, FontPoint{}, FontPoint{}}};
}
GlyphCurve quadratic(FontPoint a, FontPoint c, FontPoint b) {
  return {CurveKind::Quadratic, {a, c, b, FontPoint{}}};
}
GlyphCurve cubic(FontPoint a, FontPoint c1, FontPoint c2, FontPoint b) {
  return {CurveKind::Cubic, {a, c1, c2, b}};
}

// A point that may be absent. Always initialised: GCC 12 at -O3 takes the payload of an empty
// std::optional<FontPoint> for a maybe-uninitialised read.
class MaybePoint {
 public:
  explicit operator bool() const { return present_; }
  const FontPoint& operator*() const { return point_; }
  MaybePoint& operator=(FontPoint p) {
    point_ = p;
    present_ = true;
    return *this;
  }
  void reset() { present_ = false; }

 private:
  FontPoint point_{};
  bool present_ = false;
};

// Walks one quadratic contour point by point. The contour starts at its first on-curve point
// (or, when it opens with two off-curve points, at their midpoint); points before the start are
// joined back in when the contour closes.
class QuadraticContour {
 public:
  explicit QuadraticContour(std::vector<GlyphCurve>& out) : out_(out) {}

  void push(FontPoint p, bool on_curve) {
    if (!first_on_) {
      if (on_curve) {
        start(p);
      } else if (first_off_) {
        const FontPoint mid = midpoint(*first_off_, p);
        start(mid);
        last_off_ = p;
      } else {
        first_off_ = p;
      }
      return;
    }
    if (last_off_) {
      if (on_curve) {
        to(quadratic(pen_, *last_off_, p));
        last_off_.reset();
      } else {
        to(quadratic(pen_, *last_off_, midpoint(*last_off_, p)));
        last_off_ = p;
      }
    } else if (on_curve) {
      to(line(pen_, p));
    } else {
      last_off_ = p;
    }
  }

  void finish() {
    if (!first_on_) return;  // a lone off-curve point draws nothing
    if (first_off_ && last_off_) {
      to(quadratic(pen_, *last_off_, midpoint(*last_off_, *first_off_)));
      last_off_.reset();
    }
    if (first_off_) {
      to(quadratic(pen_, *first_off_, *first_on_));
    } else if (last_off_) {
      to(quadratic(pen_, *last_off_, *first_on_));
    } else {
      to(line(pen_, *first_on_));
    }
    out_.push_back(line(pen_, *first_on_));  // the closing line
  }

 private:
  void start(FontPoint p) {
    first_on_ = p;
    pen_ = p;
  }
  void to(const GlyphCurve& c) {
    out_.push_back(c);
    pen_ = c.kind == CurveKind::Line ? c.p[1] : (c.kind == CurveKind::Quadratic ? c.p[2] : c.p[3]);
  }

  std::vector<GlyphCurve>& out_;
  MaybePoint first_on_, first_off_, last_off_;
  FontPoint pen_{};
};

// A contour with cubic control points (outlines of PostScript faces): it starts at its first
// on-curve point, and each pair of cubic controls runs to the next on-curve point.
void cubic_contour(std::span<const FontPoint> points, std::span<const PointTag> tags,
                   std::vector<GlyphCurve>& out) {
  const std::size_t n = points.size();
  std::size_t first = 0;
  while (first < n && tags[first] != PointTag::OnCurve) ++first;
  if (first == n) return;
  const FontPoint start = points[first];
  FontPoint pen = start;
  std::size_t i = 1;
  while (i <= n) {
    const std::size_t a = (first + i) % n;
    if (tags[a] == PointTag::OnCurve) {
      out.push_back(line(pen, points[a]));
      pen = points[a];
      i += 1;
    } else if (tags[a] == PointTag::CubicControl && i + 2 <= n) {
      const std::size_t b = (first + i + 1) % n;
      const std::size_t e = (first + i + 2) % n;
      out.push_back(cubic(pen, points[a], points[b], points[e]));
      pen = points[e];
      i += 3;
    } else if (tags[a] == PointTag::QuadraticControl && i + 1 <= n) {
      const std::size_t e = (first + i + 1) % n;
      const FontPoint end =
          tags[e] == PointTag::OnCurve ? points[e] : midpoint(points[a], points[e]);
      out.push_back(quadratic(pen, points[a], end));
      pen = end;
      i += tags[e] == PointTag::OnCurve ? 2 : 1;
    } else {
      break;  // a malformed run of controls: close from where the pen is
    }
  }
  out.push_back(line(pen, start));  // the closing line
}

}  // namespace

void decompose_contours(std::span<const FontPoint> points, std::span<const PointTag> tags,
                        std::span<const std::uint16_t> contour_ends, std::vector<GlyphCurve>& out) {
  if (tags.size() != points.size()) return;
  std::size_t begin = 0;
  for (const std::uint16_t last : contour_ends) {
    const std::size_t end = static_cast<std::size_t>(last) + 1;
    if (end <= begin || end > points.size()) return;  // contour ends must ascend within the points
    const auto contour = points.subspan(begin, end - begin);
    const auto contour_tags = tags.subspan(begin, end - begin);
    bool has_cubic = false;
    for (const PointTag t : contour_tags) has_cubic = has_cubic || t == PointTag::CubicControl;
    if (has_cubic) {
      cubic_contour(contour, contour_tags, out);
    } else {
      QuadraticContour walker(out);
      for (std::size_t i = 0; i < contour.size(); ++i)
        walker.push(contour[i], contour_tags[i] == PointTag::OnCurve);
      walker.finish();
    }
    begin = end;
  }
}

namespace {

bool same_bits(const FontPoint& a, const FontPoint& b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

void append_flat_outline(std::span<const GlyphCurve> curves, std::size_t base,
                         std::vector<FontPoint>& points, std::vector<std::uint32_t>& run_ends) {
  const auto run_length = [&] { return static_cast<std::uint32_t>(points.size() - base); };
  for_each_flat_point(
      curves,
      [&](const FontPoint& p) {
        if (points.size() > base && same_bits(points.back(), p)) return;  // the run goes on
        if (points.size() > base) run_ends.push_back(run_length());
        points.push_back(p);
      },
      [&](const FontPoint& q) { points.push_back(q); });
  if (points.size() > base) run_ends.push_back(run_length());
}

}  // namespace morvale::render