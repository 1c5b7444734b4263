#include "render/text.hpp"

#include "fmath/fmath.hpp"
#include "platform/unicode.hpp"
#include "render/fill.hpp"

namespace morvale::render {

namespace {

double aligned_start(double x, double width, TextAlign align) {
  switch (align) {
    case TextAlign::Left: return x;
    case TextAlign::Centre: return x + width * -0.5;
    default: return x - width;
  }
}

// A font point of a glyph whose origin is at ox on the baseline y, in canvas units: the font's
// baseline lands on y, and font y up becomes canvas y down.
struct StraightMap {
  double ox, y, unit, size;
  Point operator()(FontPoint p) const {
    return Point{ox + (static_cast<double>(p.x) * unit) * size,
                 y - (static_cast<double>(p.y) * unit) * size};
  }
};

// Calls f(outline, map) for every outlined glyph of the run on a straight baseline at y, the run
// starting at x, after flattening all of them (which may move the face's stored points): the
// views stay valid through the calls.
template <typename F>
void for_each_straight_glyph(const FontFace& face, const TextRun& run, double x, double y,
                             double size, F&& f) {
  FlatOutline outline;
  for (const PlacedGlyph& g : run.glyphs) face.flat_outline(g.glyph, outline);
  const double unit = face.line_unit();
  for (const PlacedGlyph& g : run.glyphs) {
    if (face.flat_outline(g.glyph, outline)) f(outline, StraightMap{g.x * size + x, y, unit, size});
  }
}

// The mapped points of a string's outlines, appended run by run: the edges the filler takes are
// those between consecutive points of a run, in the order append_flat_edges lists them.
using MappedOutlines = FontFace::DrawScratch;

void clear(MappedOutlines& m) {
  m.points.clear();
  m.run_ends.clear();
}

template <typename Map>
void append_mapped(const FlatOutline& outline, const Map& map, MappedOutlines& out) {
  const std::size_t base = out.points.size();
  for (const FontPoint& p : outline.points) out.points.push_back(map(p));
  for (const std::uint32_t end : outline.run_ends)
    out.run_ends.push_back(static_cast<std::uint32_t>(base + end));
}

// One fill for the whole string, so overlapping glyphs blend once.
void fill_outlines(Canvas& canvas, const MappedOutlines& m, const Paint& paint) {
  const SolidPaint source = solid_paint(paint.colour, paint.alpha);
  detail::fill_shape(canvas, detail::PointChains{m.points, m.run_ends}, paint.mode, source,
                     paint.grain);
}

}  // namespace

TextRun layout_text(const FontFace& face, std::string_view text, double tracking) {
  TextRun run;
  const double unit = face.line_unit();
  const std::u32string chars = platform::unicode::decode_utf8_lossy(text);
  run.glyphs.reserve(chars.size());
  double x = 0;
  for (const char32_t c : chars) {
    const std::uint16_t g = face.glyph_index(c);
    if (!run.glyphs.empty())
      x = x + static_cast<double>(face.kerning(run.glyphs.back().glyph, g)) * unit;
    const double a = static_cast<double>(face.advance(g).value_or(0));
    run.glyphs.push_back(PlacedGlyph{x, a * unit, g});
    x = x + (a * unit + tracking);
  }
  run.width = run.glyphs.empty() ? 0.0 : x - tracking;
  return run;
}

std::vector<Edge> text_edges(const FontFace& face, std::string_view text, double x, double y,
                             double size, double tracking, TextAlign align) {
  const TextRun run = layout_text(face, text, tracking);
  const double w = size * run.width;
  std::vector<Edge> edges;
  for_each_straight_glyph(face, run, aligned_start(x, w, align), y, size,
                          [&](const FlatOutline& outline, const StraightMap& map) {
                            append_flat_edges(outline, map, edges);
                          });
  return edges;
}

double draw_text(Canvas& canvas, const FontFace& face, std::string_view text, double x, double y,
                 double size, double tracking, TextAlign align, const Paint& paint) {
  const TextRun run = layout_text(face, text, tracking);
  const double w = size * run.width;
  MappedOutlines& mapped = face.draw_scratch();
  clear(mapped);
  for_each_straight_glyph(face, run, aligned_start(x, w, align), y, size,
                          [&](const FlatOutline& outline, const StraightMap& map) {
                            append_mapped(outline, map, mapped);
                          });
  fill_outlines(canvas, mapped, paint);
  return w;
}

void draw_text_on_arc(Canvas& canvas, const FontFace& face, std::string_view text, double cx,
                      double cy, double radius, double angle, double size, double tracking,
                      const Paint& paint) {
  const TextRun run = layout_text(face, text, tracking);
  const double unit = face.line_unit();
  const double start = ((run.width * size) * -0.5) / radius + angle;
  MappedOutlines& mapped = face.draw_scratch();
  clear(mapped);
  FlatOutline outline;
  for (const PlacedGlyph& g : run.glyphs) {
    const double h = g.advance * 0.5;
    const double theta = ((g.x + h) * size) / radius + start;
    const double s = fmath::sin(theta);
    const double c = fmath::cos(theta);
    if (!face.flat_outline(g.glyph, outline)) continue;
    const double ox = radius * c + cx;
    const double oy = radius * s + cy;
    // Along the baseline from the glyph's middle (E) and up from it (D), in the circle's frame.
    const auto map = [&](FontPoint p) {
      const double e = ((static_cast<double>(p.x) * unit) - h) * size;
      const double d = (static_cast<double>(p.y) * unit) * size;
      return Point{d * c + (ox - e * s), d * s + (oy + e * c)};
    };
    append_mapped(outline, map, mapped);
  }
  fill_outlines(canvas, mapped, paint);
}

}  // namespace morvale::render
