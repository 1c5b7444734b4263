/*
 * Loads a FreeType face from font bytes held in memory, requires it to be a scalable sfnt, and
 * reads its line metrics, Unicode character maps and horizontal kern subtables once at parse time.
 * Later queries work in unscaled font units: glyph_index tries each Unicode map in turn, advance
 * and flat_outline fill per-glyph caches on first request, and outline turns FreeType's points and
 * tags into curves. The caches are written by const methods, and FT_Set_Charmap and FT_Load_Glyph
 * change the face's current map and glyph slot, so all calls on one face share that state. A
 * bundled face that fails to parse ends the process.
 */
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_IDS_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include "assets/font_bytes.hpp"
#include "render/fonts.hpp"

namespace morvale::render {

namespace {

// Font units as stored: no scaling, no hinting, no bitmaps, no transform.
constexpr FT_Int32 UNSCALED =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Accepts Apple Unicode maps except format 14, Microsoft Unicode BMP maps of any format, and
// Microsoft UCS-4 maps only in formats 12 or 13; every other map is rejected, so lookups take
// Unicode code points only.
bool is_unicode_map(const FT_CharMapRec_* map) {
  const FT_Long format = FT_Get_CMap_Format(const_cast<FT_CharMap>(map));
  if (map->platform_id == TT_PLATFORM_APPLE_UNICODE)
    return format != 14;  // 14 holds variation sequences
  if (map->platform_id != TT_PLATFORM_MICROSOFT) return false;
  if (map->encoding_id == TT_MS_ID_UNICODE_CS) return true;
  return map->encoding_id == TT_MS_ID_UCS_4 && (format == 12 || format == 13);
}

PointTag point_tag(unsigned char tag) {
  // FT_CURVE_TAG keeps only the low two bits, and any value that is neither on-curve nor cubic
  // counts as a quadratic control.
  switch (FT_CURVE_TAG(tag)) {
    case FT_CURVE_TAG_ON: return PointTag::OnCurve;
    case FT_CURVE_TAG_CUBIC: return PointTag::CubicControl;
    default: return PointTag::QuadraticControl;
  }
}

[[noreturn]] void stop_on_bundled_font() {
  std::fputs("bundled font\n", stderr);
  std::abort();
}

}  // namespace

void FontFace::LibraryCloser::operator()(FT_LibraryRec_* library) const {
  FT_Done_FreeType(library);
}
void FontFace::FaceCloser::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }

FontFace::FontFace(FontFace&&) noexcept = default;
FontFace& FontFace::operator=(FontFace&&) noexcept = default;
FontFace::~FontFace() = default;

// Returns nullopt when FreeType fails to start, when the bytes don't open as face face_index, or
// when the face isn't a scalable sfnt. The library is owned before the face is made, so each early
// return frees whatever was already created. FreeType reads the bytes in place, so they must
// outlive the face.
std::optional<FontFace> FontFace::parse(std::span<const std::uint8_t> bytes, int face_index) {
  FontFace f;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::nullopt;
  f.library_.reset(library);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), face_index,
                         &face) != 0) {
    return std::nullopt;
  }
  f.face_.reset(face);
  if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) return std::nullopt;
  f.read_metrics();
  f.gather_unicode_maps();
  f.gather_kern_subtables();
  return f;
}

// hhea, or the OS/2 typographic values when OS/2 (version 4 or later) asks for them; an hhea
// value of 0 falls back to OS/2 too.
void FontFace::read_metrics() {
  const auto* hhea =
      static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_.get(), FT_SFNT_HHEA));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_.get(), FT_SFNT_OS2));
  // FreeType sets version 0xFFFF when the OS/2 table is absent.
  const bool has_os2 = os2 != nullptr && os2->version != 0xFFFF;
  // Bit 7 of fsSelection asks for the typographic metrics.
  const bool typographic = has_os2 && os2->version >= 4 && (os2->fsSelection & 0x80) != 0;
  if (typographic || hhea == nullptr) {
    ascender_ = has_os2 ? os2->sTypoAscender : 0;
    descender_ = has_os2 ? os2->sTypoDescender : 0;
  } else {
    ascender_ = hhea->Ascender;
    descender_ = hhea->Descender;
    if (ascender_ == 0 && has_os2) ascender_ = os2->sTypoAscender;
    if (descender_ == 0 && has_os2) descender_ = os2->sTypoDescender;
  }
  const float line = static_cast<float>(ascender_) - static_cast<float>(descender_);
  // Ascender 800 and descender -200 give a line of 1000 and line_unit_ 0.001.
  line_unit_ = 1.0 / static_cast<double>(line);
}

void FontFace::gather_unicode_maps() {
  for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
    FT_CharMap map = face_->charmaps[i];
    if (is_unicode_map(map)) unicode_maps_.push_back(map);
  }
}

void FontFace::gather_kern_subtables() {
  FT_ULong length = 0;
  // The first call passes no buffer, so it only asks for the length; a face with no kern table
  // records no subtables.
  if (FT_Load_Sfnt_Table(face_.get(), TTAG_kern, 0, nullptr, &length) != 0 || length == 0) return;
  kern_table_.resize(length);
  // If the read fails, the buffer is cleared and no subtables are kept.
  if (FT_Load_Sfnt_Table(face_.get(), TTAG_kern, 0, kern_table_.data(), &length) != 0) {
    kern_table_.clear();
    return;
  }
  kern_subtables_ = horizontal_kern_subtables(kern_table_);
}

std::uint32_t FontFace::glyph_count() const {
  return static_cast<std::uint32_t>(face_->num_glyphs);
}

std::uint16_t FontFace::glyph_index(char32_t c) const {
  // Code points below the table size are cached; NOT_ASKED marks a slot not yet looked up, and a
  // result of 0 is cached like any other.
  if (c < ascii_glyphs_.size()) {
    std::int32_t& known = ascii_glyphs_[c];
    if (known == NOT_ASKED) known = look_up_glyph(c);
    return static_cast<std::uint16_t>(known);
  }
  return look_up_glyph(c);
}

std::uint16_t FontFace::look_up_glyph(char32_t c) const {
  // The first map that gives a nonzero index fitting in 16 bits wins; a map FreeType won't select
  // is skipped, and 0 means no map has the character.
  for (FT_CharMapRec_* map : unicode_maps_) {
    if (FT_Set_Charmap(face_.get(), map) != 0) continue;
    const FT_UInt g = FT_Get_Char_Index(face_.get(), static_cast<FT_ULong>(c));
    if (g != 0 && g <= 0xFFFF) return static_cast<std::uint16_t>(g);
  }
  return 0;
}

std::int16_t FontFace::kerning(std::uint16_t left, std::uint16_t right) const {
  return pair_kerning(kern_subtables_, left, right);
}

std::optional<std::uint16_t> FontFace::advance(std::uint16_t glyph) const {
  if (glyph >= glyph_count()) return std::nullopt;
  // The cache is sized to the glyph count on first use; each entry holds NOT_ASKED, NO_ADVANCE or
  // the advance.
  if (advances_.empty()) advances_.assign(glyph_count(), NOT_ASKED);
  std::int32_t& known = advances_[glyph];
  if (known == NOT_ASKED) known = look_up_advance(glyph).value_or(NO_ADVANCE);
  if (known == NO_ADVANCE) return std::nullopt;
  return static_cast<std::uint16_t>(known);
}

std::optional<std::uint16_t> FontFace::look_up_advance(std::uint16_t glyph) const {
  FT_Fixed value = 0;
  if (FT_Get_Advance(face_.get(), glyph, UNSCALED, &value) != 0) return std::nullopt;
  // An advance below 0 or above 65535 is reported as absent.
  if (value < 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool FontFace::outline(std::uint16_t glyph, std::vector<GlyphCurve>& out) const {
  if (glyph >= glyph_count()) return false;
  // Curves are appended to out; points_, tags_ and ends_ are scratch that each call reuses.
  if (FT_Load_Glyph(face_.get(), glyph, UNSCALED) != 0) return false;
  const FT_GlyphSlot slot = face_->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  const FT_Outline& o = slot->outline;
  if (o.n_contours <= 0 || o.n_points <= 0) return false;
  FT_BBox box{};
  FT_Outline_Get_CBox(&o, &box);
  // A box with no width or no height, such as that of a space, yields no outline.
  if (box.xMax <= box.xMin || box.yMax <= box.yMin) return false;
  const auto n = static_cast<std::size_t>(o.n_points);
  points_.resize(n);
  tags_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Unscaled coordinates are whole font units; as 32-bit floats their midpoints are exact.
    points_[i] = {static_cast<float>(o.points[i].x), static_cast<float>(o.points[i].y)};
    tags_[i] = point_tag(static_cast<unsigned char>(o.tags[i]));
  }
  ends_.resize(static_cast<std::size_t>(o.n_contours));
  for (std::size_t i = 0; i < ends_.size(); ++i)
    ends_[i] = static_cast<std::uint16_t>(o.contours[i]);
  decompose_contours(points_, tags_, ends_, out);
  return true;
}

bool FontFace::flat_outline(std::uint16_t glyph, FlatOutline& out) const {
  if (glyph >= glyph_count()) return false;
  // Each glyph is outlined once; its points and run ends are appended to the shared buffers, and
  // its slot keeps the begin and end offsets.
  if (flat_slots_.empty()) flat_slots_.resize(glyph_count());
  FlatSlot& slot = flat_slots_[glyph];
  if (!slot.read) {
    slot.read = true;
    // flat_curves_ is scratch, emptied before each new glyph.
    flat_curves_.clear();
    slot.outlined = outline(glyph, flat_curves_);
    slot.point_begin = static_cast<std::uint32_t>(flat_points_.size());
    slot.run_begin = static_cast<std::uint32_t>(flat_run_ends_.size());
    if (slot.outlined)
      append_flat_outline(flat_curves_, flat_points_.size(), flat_points_, flat_run_ends_);
    slot.point_end = static_cast<std::uint32_t>(flat_points_.size());
    slot.run_end = static_cast<std::uint32_t>(flat_run_ends_.size());
  }
  // A failed outline is remembered, so later calls return false without loading the glyph again.
  if (!slot.outlined) return false;
  out.points = std::span<const FontPoint>(flat_points_)
                   .subspan(slot.point_begin, slot.point_end - slot.point_begin);
  out.run_ends = std::span<const std::uint32_t>(flat_run_ends_)
                     .subspan(slot.run_begin, slot.run_end - slot.run_begin);
  return true;
}

FontFace parse_bundled_face(std::span<const std::uint8_t> bytes) {
  auto face = FontFace::parse(bytes, 0);
  // A bundled font that fails to parse prints a message and aborts instead of returning.
  if (!face) stop_on_bundled_font();
  return std::move(*face);
}

Fonts load_fonts() {
  FontFace sans = parse_bundled_face(assets::sans_font_bytes());
  FontFace mono = parse_bundled_face(assets::mono_font_bytes());
  return Fonts{std::move(sans), std::move(mono)};
}

}  // namespace morvale::render
