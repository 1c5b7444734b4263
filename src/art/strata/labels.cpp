/*
 * Lays out the Strata region labels. paint_labels scans the slices for runs of consecutive slices
 * that share a region. Each run of at least MIN_LABELLED_RUN slices whose region index exists gets
 * one label, placed at the run's first baseline. paint_label draws the label: a dot in the
 * region's colour, the truncated name on the left, and on the right the offset with the size
 * smaller beneath it. One LabelLayout per call, built from the art's horizontal extent and the
 * step, places every label.
 */
#include "strata/labels.hpp"

#include "analysis/text.hpp"
#include "art/numbers.hpp"
#include "fmath/fmath.hpp"
#include "render/text.hpp"

namespace morvale::art {

namespace {

constexpr std::size_t MIN_LABELLED_RUN = 3;
constexpr std::size_t NAME_CHARS = 18;

struct LabelLayout {
  // step · 0.9 held between 0.0062 and 0.0095: a step of 0.01 gives 0.009, a step of 0.02 gives
  // the cap 0.0095.
  double s = 0;  // text size
  double dot_x = 0, text_left = 0, text_right = 0;
};

void paint_label(render::Canvas& canvas, const PaintContext& ctx, const LabelLayout& at,
                 std::uint64_t index, double yb) {
  const analysis::Region& region = ctx.analysis.regions[index];
  const render::Rgb colour = region_colour(ctx.palette, region.kind, index);
  const double s = at.s;
  // The dot centre is raised 0.32 s above the baseline with radius 0.28 s, so it sits beside the
  // text rather than on its baseline.
  canvas.dot(at.dot_x, yb - 0.32 * s, 0.28 * s,
             render::Paint{colour, 1.0f, 0.0f, render::BlendMode::Normal});
  const render::FontFace& mono = ctx.fonts.mono;
  const render::Rgb ink = ctx.palette.ink;
  render::draw_text(canvas, mono, analysis::truncate_chars(region.name, NAME_CHARS), at.text_left,
                    yb, s, 0.0, render::TextAlign::Left,
                    render::Paint{ink, 0.62f, 0.0f, render::BlendMode::Normal});
  render::draw_text(canvas, mono, offset_text(region.offset), at.text_right, yb, s, 0.0,
                    render::TextAlign::Right,
                    render::Paint{ink, 0.45f, 0.0f, render::BlendMode::Normal});
  // The size goes 1.35 s below the offset at 0.85 s; the name, offset and size fade in that order,
  // alpha 0.62, 0.45, 0.32.
  render::draw_text(canvas, mono, size_text(region.size), at.text_right, yb + 1.35 * s, 0.85 * s,
                    0.0, render::TextAlign::Right,
                    render::Paint{ink, 0.32f, 0.0f, render::BlendMode::Normal});
}

}  // namespace

std::string offset_text(std::uint64_t offset) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  do {
    // Digits are prepended from the lowest nibble; the do-while still emits one digit for 0, which
    // pads to "0x00000000".
    hex.insert(hex.begin(), DIGITS[offset & 0xF]);
    offset >>= 4;
  } while (offset != 0);
  // Longer values keep every digit: 2^32 gives "0x100000000".
  if (hex.size() < 8) hex.insert(0, 8 - hex.size(), '0');
  return "0x" + hex;
}

std::string size_text(std::uint64_t size) { return group_thousands(size) + " B"; }

void paint_labels(render::Canvas& canvas, const PaintContext& ctx,
                  std::span<const StrataSlice> slices, double step) {
  const double wa = ctx.x1 - ctx.x0;
  // Dot at 3.5 % of the width from x0, name from 5 %, offset and size right-aligned 3.5 % in from
  // x1.
  const LabelLayout at{fmath::min(0.0095, fmath::max(0.0062, step * 0.9)), ctx.x0 + 0.035 * wa,
                       wa * 0.05 + ctx.x0, ctx.x1 - 0.035 * wa};
  std::size_t k = 0;
  while (k < slices.size()) {
    std::size_t run_end = k + 1;
    while (run_end < slices.size() && slices[run_end].region == slices[k].region) ++run_end;
    // The index check keeps regions[index] in paint_label within the analysis; shorter runs get no
    // label.
    if (run_end - k >= MIN_LABELLED_RUN && slices[k].region < ctx.analysis.regions.size()) {
      paint_label(canvas, ctx, at, slices[k].region, slices[k].baseline);
    }
    k = run_end;
  }
}

}  // namespace morvale::art
