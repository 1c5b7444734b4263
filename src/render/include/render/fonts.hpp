#pragma once
// The two bundled faces over FreeType, read in font units (no scaling, no hinting): metrics,
// the Unicode character maps in table order, `kern`-table pair kerning, advances and outlines.
#include <array>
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

  // The glyph's outline flattened in font units (8 edges per quadratic, 10 per cubic, 1 per
  // line); false for a glyph outline() has nothing for. Each glyph is read and flattened once
  // per face and kept: a painting draws the same letters again and again. The views stay valid
  // until a glyph not seen before is flattened.
  bool flat_outline(std::uint16_t glyph, FlatOutline& out) const;

  // Storage the text drawer reuses from string to string, so drawing allocates only while the
  // longest string so far grows it: a string's outline points in canvas units, as runs of
  // points joined by edges.
  struct DrawScratch {
    std::vector<Point> points;
    std::vector<std::uint32_t> run_ends;  // one past each run's last point, ascending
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
  std::uint16_t look_up_glyph(char32_t c) const;
  std::optional<std::uint16_t> look_up_advance(std::uint16_t glyph) const;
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
  // What layout and drawing have asked for so far, filled on first use.
  struct FlatSlot {
    std::uint32_t point_begin = 0, point_end = 0;  // in flat_points_
    std::uint32_t run_begin = 0, run_end = 0;      // in flat_run_ends_
    bool read = false;                             // outline read (and flattened if it has one)
    bool outlined = false;
  };
  mutable std::vector<FlatSlot> flat_slots_;  // by glyph id, sized on first use
  mutable std::vector<FontPoint> flat_points_;
  mutable std::vector<std::uint32_t> flat_run_ends_;
  mutable std::vector<GlyphCurve> flat_curves_;  // the curves of the glyph being flattened
  static constexpr std::int32_t NOT_ASKED = -1;
  static constexpr std::int32_t NO_ADVANCE = -2;
  // Glyph ids of the ASCII characters.
  mutable std::array<std::int32_t, 128> ascii_glyphs_ = [] {
    std::array<std::int32_t, 128> a{};
    a.fill(NOT_ASKED);
    return a;
  }();
  mutable std::vector<std::int32_t> advances_;  // by glyph id, sized on first use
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