/*
 * Reads pair kerning values from the bytes of a font's kern table, in the version-0 layout or the
 * version-1 layout with 32-bit header fields. horizontal_kern_subtables walks the subtable headers
 * and keeps each horizontal, non-variable one as a byte span with its header size. kern_value
 * sends one such subtable to the lookup for its format (0, 2 or 3), and pair_kerning asks the
 * subtables in list order. Every read goes through FontReader, which gives nullopt rather than
 * reading past its span, so a short or damaged table yields no value instead of a fault.
 */
#include "render/kern_table.hpp"

namespace morvale::render {

namespace {

// Big-endian reads that check every offset against the bytes they may touch.
class FontReader {
 public:
  explicit FontReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (at >= bytes_.size()) return std::nullopt;
    return bytes_[at];
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    // Testing at > size first keeps size - at from wrapping; with 5 bytes, at 4 leaves 1 byte and
    // fails.
    if (at > bytes_.size() || bytes_.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>((bytes_[at] << 8) | bytes_[at + 1]);
  }
  std::optional<std::int16_t> i16(std::size_t at) const {
    const auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    const auto hi = u16(at);
    // The low half is read only when the high half succeeded.
    const auto lo = hi ? u16(at + 2) : std::nullopt;
    if (!lo) return std::nullopt;
    return (static_cast<std::uint32_t>(*hi) << 16) | *lo;
  }
  // Bytes [at, at + length), clipped to the end.
  std::span<const std::uint8_t> tail(std::size_t at, std::size_t length) const {
    // Example: 10 bytes, at 6, length 8 gives room 4 and a 4-byte span.
    if (at >= bytes_.size()) return {};
    const std::size_t room = bytes_.size() - at;
    return bytes_.subspan(at, length < room ? length : room);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A format-0 record is a 32-bit (left, right) key followed by a signed 16-bit value.
constexpr std::size_t PAIR_RECORD = 6;

// Format 0: pairs sorted by (left << 16 | right), searched by halving.
std::optional<std::int16_t> format0_value(const FontReader& r, std::size_t header,
                                          std::uint16_t left, std::uint16_t right) {
  const auto pairs = r.u16(header);
  if (!pairs) return std::nullopt;
  const std::uint32_t key = (static_cast<std::uint32_t>(left) << 16) | right;
  const std::size_t first = header + 8;
  std::size_t lo = 0;
  // The search bound is the pair count the table claims, which may exceed the records actually
  // present.
  std::size_t hi = *pairs;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const auto entry = r.u32(first + mid * PAIR_RECORD);
    if (!entry) {
      hi = mid;  // a pair past the end of the table: search only what is there
      continue;
    }
    if (*entry == key) return r.i16(first + mid * PAIR_RECORD + 4);
    if (*entry < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

// A class table of format 2: first glyph, glyph count, one 16-bit value per glyph.
std::optional<std::uint16_t> format2_class(const FontReader& r, std::size_t table,
                                           std::uint16_t glyph) {
  const auto first = r.u16(table);
  const auto count = r.u16(table + 2);
  if (!first || !count) return std::nullopt;
  // Example: first 10, count 5 takes glyphs 10 to 14; glyph 15 gives 15 - 10 = 5, which is not
  // below 5, so it is refused.
  if (glyph < *first || glyph - *first >= *count) return std::nullopt;
  return r.u16(table + 4 + 2 * static_cast<std::size_t>(glyph - *first));
}

// Format 2: class values are byte offsets from the start of the subtable into a 2-D array.
std::optional<std::int16_t> format2_value(const FontReader& r, std::size_t header,
                                          std::uint16_t left, std::uint16_t right) {
  const auto left_table = r.u16(header + 2);
  const auto right_table = r.u16(header + 4);
  const auto array = r.u16(header + 6);
  if (!left_table || !right_table || !array) return std::nullopt;
  const auto left_class = format2_class(r, *left_table, left);
  // Left class values are byte offsets into the subtable, so one below the array's offset cannot
  // point into the array and is refused.
  if (!left_class || *left_class < *array) return std::nullopt;
  // A right glyph outside its class table counts as 0, so the value is read at the left class
  // offset alone.
  const std::uint16_t right_class = format2_class(r, *right_table, right).value_or(0);
  // The two offsets add up to the value's byte position; left 100 and right 4 read the value at
  // byte 104.
  return r.i16(static_cast<std::size_t>(*left_class) + right_class);
}

// Format 3: byte-sized classes and an index array into a list of values.
std::optional<std::int16_t> format3_value(const FontReader& r, std::size_t header,
                                          std::uint16_t left, std::uint16_t right) {
  const auto glyphs = r.u16(header);
  const auto value_count = r.u8(header + 2);
  const auto left_classes = r.u8(header + 3);
  const auto right_classes = r.u8(header + 4);
  if (!glyphs || !value_count || !left_classes || !right_classes) return std::nullopt;
  if (left >= *glyphs || right >= *glyphs) return std::nullopt;
  const std::size_t values = header + 6;
  // The layout runs: values (2 bytes each), left class map and right class map (one byte per glyph
  // each), then the index array. With 3 values and 10 glyphs these begin at header + 6, + 12, + 22
  // and + 32.
  const std::size_t left_map = values + 2 * static_cast<std::size_t>(*value_count);
  const std::size_t right_map = left_map + *glyphs;
  const std::size_t index_map = right_map + *glyphs;
  const auto lc = r.u8(left_map + left);
  const auto rc = r.u8(right_map + right);
  if (!lc || !rc || *lc >= *left_classes || *rc >= *right_classes) return std::nullopt;
  // The index array is row-major: one row per left class, right_classes entries wide.
  const auto index = r.u8(index_map + static_cast<std::size_t>(*lc) * *right_classes + *rc);
  if (!index || *index >= *value_count) return std::nullopt;
  return r.i16(values + 2 * static_cast<std::size_t>(*index));
}

}  // namespace

std::vector<KernSubtable> horizontal_kern_subtables(std::span<const std::uint8_t> table) {
  std::vector<KernSubtable> found;
  const FontReader r(table);
  const auto version = r.u16(0);
  if (!version) return found;
  const bool apple = *version == 1;  // 0x00010000 as a 32-bit version
  // The version-1 header holds a 32-bit version and a 32-bit count, so its subtables begin at 8.
  // The version-0 header holds 16-bit fields and begins them at 4.
  std::size_t at = apple ? 8 : 4;
  const auto count = apple ? r.u32(4) : std::optional<std::uint32_t>(r.u16(2));
  // Only versions 0 and 1 are read; any other gives an empty list.
  if (!count || (!apple && *version != 0)) return found;
  for (std::uint32_t i = 0; i < *count; ++i) {
    std::size_t length = 0;
    bool horizontal = false;
    bool variable = false;
    std::uint8_t format = 0;
    if (apple) {
      const auto len = r.u32(at);
      const auto coverage = r.u16(at + 4);
      if (!len || !coverage) break;
      length = *len;
      // In the version-1 layout, a set top bit marks a vertical subtable and 0x2000 a variable
      // one. The low byte is the format. Version 0 keeps the horizontal flag in bit 0 and the
      // format in the high byte.
      horizontal = (*coverage & 0x8000) == 0;
      variable = (*coverage & 0x2000) != 0;
      format = static_cast<std::uint8_t>(*coverage & 0xFF);
    } else {
      const auto len = r.u16(at + 2);
      const auto coverage = r.u16(at + 4);
      if (!len || !coverage) break;
      length = *len;
      horizontal = (*coverage & 0x0001) != 0;
      format = static_cast<std::uint8_t>(*coverage >> 8);
    }
    const std::size_t header = apple ? 8 : 6;
    if (length < header) break;  // a subtable shorter than its header cannot be stepped over
    if (horizontal && !variable) {
      // The 16-bit length of a large format-0 subtable can wrap; its pairs may run to the table
      // end.
      const std::size_t span = (format == 0 && !apple) ? r.size() - at : length;
      found.push_back(KernSubtable{format, r.tail(at, span), header});
    }
    // A length that runs past the end stops the walk after this subtable has been kept, so at
    // never moves beyond the table.
    if (length > r.size() - at) break;
    at += length;
  }
  return found;
}

std::optional<std::int16_t> kern_value(const KernSubtable& subtable, std::uint16_t left,
                                       std::uint16_t right) {
  const FontReader r(subtable.bytes);
  switch (subtable.format) {
    case 0: return format0_value(r, subtable.header_size, left, right);
    case 2: return format2_value(r, subtable.header_size, left, right);
    case 3: return format3_value(r, subtable.header_size, left, right);
    default: return std::nullopt;
  }
}

std::int16_t pair_kerning(std::span<const KernSubtable> subtables, std::uint16_t left,
                          std::uint16_t right) {
  for (const KernSubtable& s : subtables) {
    // The first subtable that holds the pair decides, even when its value is 0; later subtables
    // are not asked.
    if (const auto v = kern_value(s, left, right)) return *v;
  }
  return 0;
}

}  // namespace morvale::render
