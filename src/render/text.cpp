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

// Appends the edges of every outlined glyph of the run on a straight baseline at y, the run
// starting at x. All outlines are flattened first (which may move the face's stored points) so
// that the edge list grows once: a caption line flattens into thousands of edges, and growing
// the list edge by edge copied it over and over.
void straight_edges(const FontFace& face, const TextRun& run, double x, double y, double size,
                    std::vector<Edge>& edges) {
  FlatOutline outline;
  std::size_t count = 0;
  for (const PlacedGlyph& g : run.glyphs) {
    if (face.flat_outline(g.glyph, outline)) count += outline.edge_count();
  }
  edges.reserve(edges.size() + count);
  const double unit = face.line_unit();
  for (const PlacedGlyph& g : run.glyphs) {
    if (!face.flat_outline(g.glyph, outline)) continue;
    const double ox = g.x * size + x;
    const auto map = [&](FontPoint p) {
      return Point{ox + (static_cast<double>(p.x) * unit) * size,
                   y - (static_cast<double>(p.y) * unit) * size};
    };
    append_flat_edges(outline, map, edges);
  }
}

void fill_text_edges(Canvas& canvas, const std::vector<Edge>& edges, const Paint& paint) {
  fill_edges(canvas, edges, paint.mode, solid_paint(paint.colour, paint.alpha), paint.grain);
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
  straight_edges(face, run, aligned_start(x, w, align), y, size, edges);
  return edges;
}

double draw_text(Canvas& canvas, const FontFace& face, std::string_view text, double x, double y,
                 double size, double tracking, TextAlign align, const Paint& paint) {
  const TextRun run = layout_text(face, text, tracking);
  const double w = size * run.width;
  FontFace::DrawScratch& scratch = face.draw_scratch();
  scratch.edges.clear();
  straight_edges(face, run, aligned_start(x, w, align), y, size, scratch.edges);
  fill_text_edges(canvas, scratch.edges, paint);
  return w;
}

void draw_text_on_arc(Canvas& canvas, const FontFace& face, std::string_view text, double cx,
                      double cy, double radius, double angle, double size, double tracking,
                      const Paint& paint) {
  const TextRun run = layout_text(face, text, tracking);
  const double unit = face.line_unit();
  const double start = ((run.width * size) * -0.5) / radius + angle;
  std::vector<Edge>& edges = face.draw_scratch().edges;
  edges.clear();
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
    append_flat_edges(outline, map, edges);
  }
  fill_text_edges(canvas, edges, paint);
}

}  // namespace morvale::render