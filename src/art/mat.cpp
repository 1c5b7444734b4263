/*
 * Frames the art rectangle with a mat and sets a caption in the mat's bottom band. draw_mat fills
 * four strips through fill_rect_exact, which blends each pixel by the share of it that a rectangle
 * covers, so edges at fractional pixel positions stay soft at every size. caption_texts gathers
 * four lines: a title with control characters turned into spaces and cut to 44 characters, facts
 * trimmed to fit, a style line and a shortened hash. draw_caption then sets those lines on two
 * baselines.
 */
#include "art/mat.hpp"

#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "analysis/text.hpp"
#include "art/numbers.hpp"
#include "fmath/fmath.hpp"
#include "platform/unicode.hpp"
#include "render/text.hpp"

namespace morvale::art {

namespace {

constexpr std::string_view SEPARATOR = "  \u00B7  ";
// A longer title keeps 43 characters and gains one appended character, so it stays at 44.
constexpr std::size_t TITLE_MAX_CHARS = 44;

constexpr double TITLE_SIZE = 0.03, TITLE_TRACKING = 0.01;
constexpr double STYLE_SIZE = 0.0175, STYLE_TRACKING = 0.04;
constexpr double SMALL_SIZE = 0.0118;
// The facts line may take 64% of the width between the two side margins, which leaves the rest of
// the band for the right-aligned style and hash lines.
constexpr double FACTS_WIDTH_SHARE = 0.64;

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += SEPARATOR;
    text += parts[i];
  }
  return text;
}

// The kind always comes first and the architecture only when it is known, so with no architecture
// the byte count is the second fact, which fitted_facts never drops. mean_entropy is scaled by 8,
// so a value of 0.5 reads as H 4.00 bits/byte.
std::vector<std::string> fact_parts(const analysis::Analysis& analysis) {
  std::vector<std::string> parts;
  parts.push_back(analysis.kind_label);
  if (!analysis.arch_label.empty()) parts.push_back(analysis.arch_label);
  parts.push_back(group_thousands(analysis.size) + " bytes");
  parts.push_back(std::to_string(analysis.regions.size()) + " regions");
  parts.push_back("H " + fixed_decimals(analysis.mean_entropy * 8.0, 2) + " bits/byte");
  return parts;
}

// Drops facts from the end while the mono line is wider than its share of the band; the kind
// and the next fact always stay, even when they alone are too wide.
std::string fitted_facts(const render::Fonts& fonts, const analysis::Analysis& analysis, double w) {
  std::vector<std::string> parts = fact_parts(analysis);
  // The line is measured at size 1 with no tracking and then scaled by SMALL_SIZE, which is how
  // draw_caption draws it.
  const double max_width = ((w - MAT_MARGIN) - MAT_MARGIN) * FACTS_WIDTH_SHARE;
  std::string text = joined(parts);
  while (render::layout_text(fonts.mono, text, 0.0).width * SMALL_SIZE > max_width &&
         parts.size() > 2) {
    parts.pop_back();
    text = joined(parts);
  }
  return text;
}

// Pixel range [lo, hi) touched by the span [p0, p1) in pixels, saturated and clipped to n.
void pixel_span(double p0, double p1, std::uint64_t n, std::int64_t& lo, std::int64_t& hi) {
  // Example: p0 = 2.3 and p1 = 5.1 give [2, 6). A span wholly off the canvas leaves lo >= hi,
  // which callers treat as empty.
  lo = fmath::sat_i64(fmath::floor(p0));
  if (lo < 0) lo = 0;
  hi = fmath::sat_i64(fmath::ceil(p1));
  const auto limit = static_cast<std::int64_t>(n);
  if (hi > limit) hi = limit;
}

}  // namespace

render::Rgb mat_colour() { return oklch(0.958, 0.011, 85.0); }
render::Rgb caption_ink() { return oklch(0.24, 0.015, 60.0); }

void fill_rect_exact(render::Canvas& canvas, double x0, double y0, double x1, double y1,
                     const render::Paint& paint) {
  const double px0 = fmath::min(x0, x1) * canvas.scale;
  const double px1 = fmath::max(x0, x1) * canvas.scale;
  const double py0 = fmath::min(y0, y1) * canvas.scale;
  const double py1 = fmath::max(y0, y1) * canvas.scale;
  std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  pixel_span(px0, px1, canvas.width, c0, c1);
  pixel_span(py0, py1, canvas.height, r0, r1);
  if (c0 >= c1 || r0 >= r1) return;
  for (std::int64_t y = r0; y < r1; ++y) {
    const double fy = static_cast<double>(y);
    // hy and wx are the covered height and width of this pixel, so the blend weight is its covered
    // area. Example: px0 = 2.25 and px1 = 4.5 give columns 2, 3 and 4 the weights 0.75, 1 and 0.5
    // in a fully covered row.
    const double hy = fmath::min(py1, fy + 1.0) - fmath::max(py0, fy);
    if (!(hy > 0.0)) continue;
    const auto row = static_cast<std::uint64_t>(y);
    for (std::int64_t x = c0; x < c1; ++x) {
      const double fx = static_cast<double>(x);
      const double wx = fmath::min(px1, fx + 1.0) - fmath::max(px0, fx);
      if (!(wx > 0.0)) continue;
      const auto col = static_cast<std::uint64_t>(x);
      render::blend_pixel_at(canvas, row * canvas.width + col, col, row, paint,
                             static_cast<float>(wx * hy));
    }
  }
}

void draw_mat(render::Canvas& canvas, const MatExtents& e) {
  const render::Paint paint{mat_colour(), 1.0f, 0.0f, render::BlendMode::Normal};
  // band is the top of the caption band, measured on the layout height h rather than the coverage
  // height.
  const double band = e.h - MAT_BOTTOM;
  // The top and bottom strips run to pw, and the bottom one also runs to ph, so the partial last
  // column and row are covered. The side strips fill only the space between them, and the right
  // one runs out to pw.
  fill_rect_exact(canvas, 0.0, 0.0, e.pw, MAT_MARGIN, paint);
  fill_rect_exact(canvas, 0.0, band, e.pw, e.ph, paint);
  fill_rect_exact(canvas, 0.0, MAT_MARGIN, MAT_MARGIN, band, paint);
  fill_rect_exact(canvas, e.w - MAT_MARGIN, MAT_MARGIN, e.pw, band, paint);
}

namespace {

// Control characters have no glyph (a line break drew a missing-glyph box): each is drawn as
// one space. C0 controls and DEL are single bytes; a C1 control is C2 followed by 80..9F, which
// is always that character (C2 never continues a sequence). Everything else is kept byte for
// byte, ill-formed bytes included.
std::string controls_as_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += ' ';
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string caption_title(std::string_view name) {
  // Length is counted in characters after lossy decoding, not in bytes. Control characters are
  // replaced after the cut, and each becomes exactly one space, so the count still holds.
  if (platform::unicode::decode_utf8_lossy(name).size() <= TITLE_MAX_CHARS)
    return controls_as_spaces(name);
  return controls_as_spaces(analysis::truncate_chars(name, TITLE_MAX_CHARS - 1)) + "\u2026";
}

std::string caption_style_line(Style style, std::string_view palette_name,
                               std::uint32_t variation) {
  // Example: style Flux, palette Nocturne and variation 7 give morvale, flux, nocturne and no. 7,
  // joined by SEPARATOR. Variation 0 leaves off the last part.
  std::string text = "morvale";
  text += SEPARATOR;
  text += platform::unicode::to_lower(style_caption_name(style));
  text += SEPARATOR;
  text += platform::unicode::to_lower(palette_name);
  if (variation != 0) {
    text += SEPARATOR;
    text += "no. " + std::to_string(variation);
  }
  return text;
}

std::string caption_hash_line(const analysis::Sha256Digest& digest) {
  std::string hex;
  analysis::hex_string(digest, hex);
  // Of the 64 hex digits of a digest, keeps the first 12 and the last 6, with one character
  // between them.
  return "sha256 " + hex.substr(0, 12) + "\u2026" + hex.substr(hex.size() - 6);
}

CaptionTexts caption_texts(const render::Fonts& fonts, const analysis::Analysis& analysis,
                           const CaptionInputs& in) {
  CaptionTexts texts;
  texts.title = caption_title(analysis::display_name(analysis));
  texts.facts = fitted_facts(fonts, analysis, in.w);
  texts.style_line = caption_style_line(
      in.style, in.palette ? std::string_view(in.palette->name) : std::string_view(), in.variation);
  texts.hash_line = caption_hash_line(analysis.sha256);
  return texts;
}

void draw_caption(render::Canvas& canvas, const render::Fonts& fonts,
                  const analysis::Analysis& analysis, const CaptionInputs& in) {
  const CaptionTexts texts = caption_texts(fonts, analysis, in);
  // There are two baselines in the band: the title and style line sit 0.052 below its top, and the
  // facts and hash sit 0.027 lower. The title starts at the margin and the facts at the art
  // rectangle's left edge; the right-aligned lines end at its right edge.
  const double b1 = (in.h - MAT_BOTTOM) + 0.052;
  const double b2 = 0.027 + b1;
  const render::Rgb ink = caption_ink();
  const auto paint = [&](float alpha) {
    return render::Paint{ink, alpha, 0.0f, render::BlendMode::Normal};
  };
  render::draw_text(canvas, fonts.sans, texts.title, MAT_MARGIN, b1, TITLE_SIZE, TITLE_TRACKING,
                    render::TextAlign::Left, paint(0.92f));
  render::draw_text(canvas, fonts.mono, texts.facts, in.rect.x0, b2, SMALL_SIZE, 0.0,
                    render::TextAlign::Left, paint(0.6f));
  render::draw_text(canvas, fonts.sans, texts.style_line, in.rect.x1, b1, STYLE_SIZE,
                    STYLE_TRACKING, render::TextAlign::Right, paint(0.78f));
  render::draw_text(canvas, fonts.mono, texts.hash_line, in.rect.x1, b2, SMALL_SIZE, 0.0,
                    render::TextAlign::Right, paint(0.6f));
}

}  // namespace morvale::art
