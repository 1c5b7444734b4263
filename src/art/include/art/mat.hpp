#pragma once
// The gallery mat around the artwork and the four-line caption on its bottom band.
#include <cstdint>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"

namespace morvale::art {

// The warm off-white of the mat (and of the canvas under it when the frame is on).
render::Rgb mat_colour();
// The ink of every caption line.
render::Rgb caption_ink();

// Fills the rectangle (canvas units, either corner order) with coverage equal to the exact area
// of each pixel inside it, so a cut edge pixel receives exactly its covered fraction.
void fill_rect_exact(render::Canvas& canvas, double x0, double y0, double x1, double y1,
                     const render::Paint& paint);

// The mat's inner edges follow the layout extents w × h; its outer edges reach the coverage
// extents pw × ph, which take in the canvas's last partial pixel column and row.
struct MatExtents {
  double w = 1, h = 1, pw = 1, ph = 1;
};

// The four mat rectangles (top, bottom, left, right) around the art rectangle.
void draw_mat(render::Canvas& canvas, const MatExtents& e);

// What the caption says; everything else comes from the analysis.
struct CaptionInputs {
  Style style = Style::Flux;  // resolved
  const Palette* palette = nullptr;
  std::uint32_t variation = 0;
  double w = 1, h = 1;
  ArtRect rect;
};

// The caption texts, kept apart from drawing so that they can be checked on their own.
struct CaptionTexts {
  std::string title, facts, style_line, hash_line;
};
CaptionTexts caption_texts(const render::Fonts& fonts, const analysis::Analysis& analysis,
                           const CaptionInputs& in);

// Title and facts on the left, style and hash lines on the right of the bottom band.
void draw_caption(render::Canvas& canvas, const render::Fonts& fonts,
                  const analysis::Analysis& analysis, const CaptionInputs& in);

// Title: the name whole up to 44 characters, else its first 43 and "…"; each control
// character (C0, DEL, C1) is drawn as a space.
std::string caption_title(std::string_view name);
// "morvale  ·  style  ·  palette" in lower case, with "  ·  no. N" for a non-zero variation.
std::string caption_style_line(Style style, std::string_view palette_name, std::uint32_t variation);
// "sha256 " + the first 12 and last 6 hexadecimal digits of the digest around "…".
std::string caption_hash_line(const analysis::Sha256Digest& digest);

}  // namespace morvale::art