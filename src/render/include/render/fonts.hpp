#pragma once
// The two bundled faces over FreeType, read in font units (no scaling, no hinting): metrics,
// the Unicode character maps in table order, `kern`-table pair kerning, advances and outlines.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "render/glyph_outline.hpp"
#include "render/kern_table.hpp"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_CharMapRec_;

namespace morvale::render {

// One parsed face. It reads the bytes it was parsed from, which must outlive it (the bundled
// fonts are static). Not synchronised: one face is used by one thread at a time.
class FontFace {
 public:
  // Nothing when the bytes do not parse as a face with that index.
  static std::optional<FontFace> parse(std::span<const std::uint8_t> bytes, int face_index);

  FontFace(FontFace&&) noexcept;
  FontFace& operator=(FontFace&&) noexcept;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace();

  std::int16_t ascender() const { return ascender_; }
  std::int16_t descender() const { return descender_; }
  // 1 / (ascender - descender): the difference in 32-bit floats, the quotient in 64-bit.
  double line_unit() const { return line_unit_; }
  std::uint32_t glyph_count() const;
  std::size_t unicode_subtable_count() const { return unicode_maps_.size(); }

  // The first Unicode subtable that maps the character gives its glyph; 0 when none does.
  std::uint16_t glyph_index(char32_t c) const;
  // From the horizontal, non-variable `kern` subtables; 0 when none has the pair.
  std::int16_t kerning(std::uint16_t left, std::uint16_t right) const;
  // From `hmtx`; nothing for a glyph id at or beyond the glyph count.
  std::optional<std::uint16_t> advance(std::uint16_t glyph) const;
  // Appends the glyph's curves (font units, y up); false, appending nothing, for a glyph without
  // contours or whose bounding box has no area.
  bool outline(std::uint16_t glyph, std::vector<GlyphCurve>& out) const;

  // Storage the text drawer reuses from string to string, so drawing allocates only while the
  // longest string so far grows it.
  struct DrawScratch {
    std::vector<GlyphCurve> curves;
    std::vector<std::size_t> glyph_curve_ends;  // per glyph, the end of its curves in `curves`
    std::vector<Edge> edges;
  };
  DrawScratch& draw_scratch() const { return draw_scratch_; }

 private:
  struct LibraryCloser {
    void operator()(FT_LibraryRec_* library) const;
  };
  struct FaceCloser {
    void operator()(FT_FaceRec_* face) const;
  };

  FontFace() = default;
  void read_metrics();
  void gather_unicode_maps();
  void gather_kern_subtables();

  std::unique_ptr<FT_LibraryRec_, LibraryCloser> library_;  // declared first: outlives the face
  std::unique_ptr<FT_FaceRec_, FaceCloser> face_;
  std::vector<FT_CharMapRec_*> unicode_maps_;
  std::vector<std::uint8_t> kern_table_;
  std::vector<KernSubtable> kern_subtables_;  // views into kern_table_
  std::int16_t ascender_ = 0, descender_ = 0;
  double line_unit_ = 0;
  // Scratch for outline(): the decoded points of the last glyph.
  mutable std::vector<FontPoint> points_;
  mutable std::vector<PointTag> tags_;
  mutable std::vector<std::uint16_t> ends_;
  mutable DrawScratch draw_scratch_;
};

// The faces of one painting: the caption title and right-hand line use `sans`; the fact and
// hash lines and the labels use `mono`.
struct Fonts {
  FontFace sans;  // Ubuntu Light
  FontFace mono;  // Hack Regular
};

// Parses the bundled faces; a face that does not parse stops the program with "bundled font".
Fonts load_fonts();

// Face index 0 of bytes that are part of the program: a parse failure is a broken build, so it
// stops the program with "bundled font".
FontFace parse_bundled_face(std::span<const std::uint8_t> bytes);

}  // namespace morvale::render