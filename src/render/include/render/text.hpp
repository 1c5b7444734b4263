#pragma once
// One line of text: laid out by glyph advances, `kern` pairs and a tracking (no shaping), and
// drawn as filled glyph outlines, straight or along a circle, in one fill per string.
#include <cstdint>
#include <string_view>
#include <vector>

#include "render/canvas.hpp"
#include "render/fonts.hpp"

namespace morvale::render {

// Positions are in line units: 1.0 is the face's ascender minus its descender.
struct PlacedGlyph {
  double x = 0;             // pen position of the glyph's origin, after kerning
  double advance = 0;       // the glyph's horizontal advance
  std::uint16_t glyph = 0;  // 0 when the face has no glyph for the character
};

struct TextRun {
  std::vector<PlacedGlyph> glyphs;  // one per character, in reading order
  double width = 0;                 // pen position after the last glyph, less the tracking
};

// Where x lies on the drawn line. Any value other than Left and Centre acts as Right.
enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

TextRun layout_text(const FontFace& face, std::string_view text, double tracking);

// Draws `text` with its baseline at y and a line height of `size` (canvas units); x is its
// start, middle or end by `align`. Returns the drawn width in canvas units.
double draw_text(Canvas& canvas, const FontFace& face, std::string_view text, double x, double y,
                 double size, double tracking, TextAlign align, const Paint& paint);

// Sets `text` along the circle of `radius` around (cx, cy), its middle at `angle` (radians,
// clockwise on the picture), each glyph upright with respect to the circle.
void draw_text_on_arc(Canvas& canvas, const FontFace& face, std::string_view text, double cx,
                      double cy, double radius, double angle, double size, double tracking,
                      const Paint& paint);

// The edges draw_text would fill, in canvas units (for measuring and testing the outlines).
std::vector<Edge> text_edges(const FontFace& face, std::string_view text, double x, double y,
                             double size, double tracking, TextAlign align);

}  // namespace morvale::render