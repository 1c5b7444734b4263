#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/kern_table.hpp"

namespace morvale::render {
namespace {

// Builds big-endian table bytes field by field.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Bytes& i16(int v) { return u16(static_cast<std::uint16_t>(v)); }
  Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Bytes& append(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
  std::size_t size() const { return b.size(); }
};

// The body of a format-0 subtable (after its header): sorted pairs.
Bytes format0_body(std::initializer_list<std::tuple<int, int, int>> pairs) {
  Bytes body;
  body.u16(static_cast<unsigned>(pairs.size())).u16(6).u16(0).u16(0);
  for (const auto& [l, r, v] : pairs)
    body.u16(static_cast<unsigned>(l)).u16(static_cast<unsigned>(r)).i16(v);
  return body;
}

// An OpenType-layout subtable: version, length, coverage (format in the high byte).
Bytes ot_subtable(unsigned format, unsigned flags, const Bytes& body) {
  Bytes s;
  s.u16(0).u16(static_cast<unsigned>(6 + body.size())).u16((format << 8) | flags);
  return s.append(body);
}

Bytes ot_table(std::initializer_list<Bytes> subtables) {
  Bytes t;
  t.u16(0).u16(static_cast<unsigned>(subtables.size()));
  for (const Bytes& s : subtables) t.append(s);
  return t;
}

// An Apple-layout subtable: 32-bit length, coverage (flags in the high byte), tuple index.
Bytes apple_subtable(unsigned format, unsigned flags, const Bytes& body) {
  Bytes s;
  s.u32(static_cast<std::uint32_t>(8 + body.size())).u16((flags << 8) | format).u16(0);
  return s.append(body);
}

Bytes apple_table(std::initializer_list<Bytes> subtables) {
  Bytes t;
  t.u32(0x00010000).u32(static_cast<std::uint32_t>(subtables.size()));
  for (const Bytes& s : subtables) t.append(s);
  return t;
}

std::int16_t kern(const Bytes& table, int l, int r) {
  const auto subtables = horizontal_kern_subtables(table.b);
  return pair_kerning(subtables, static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(r));
}

TEST(KernTable, Format0PairsAreFoundBySearch) {
  const Bytes table = ot_table(
      {ot_subtable(0, 1, format0_body({{3, 4, -50}, {3, 9, 20}, {7, 1, -7}, {40, 2, 11}}))});
  EXPECT_EQ(kern(table, 3, 4), -50);
  EXPECT_EQ(kern(table, 3, 9), 20);
  EXPECT_EQ(kern(table, 7, 1), -7);
  EXPECT_EQ(kern(table, 40, 2), 11);
  EXPECT_EQ(kern(table, 4, 3), 0);
  EXPECT_EQ(kern(table, 0, 0), 0);
}

TEST(KernTable, VerticalAndVariableSubtablesAreSkippedAndTheFirstValueWins) {
  const Bytes vertical = ot_subtable(0, 0, format0_body({{1, 2, -99}}));  // coverage bit 0 clear
  const Bytes first = ot_subtable(0, 1, format0_body({{1, 2, -10}}));
  const Bytes second = ot_subtable(0, 1, format0_body({{1, 2, -20}, {5, 6, 30}}));
  EXPECT_EQ(kern(ot_table({vertical, first, second}), 1, 2), -10);
  EXPECT_EQ(kern(ot_table({vertical, first, second}), 5, 6), 30);

  const Bytes apple_vertical = apple_subtable(0, 0x80, format0_body({{1, 2, -99}}));
  const Bytes apple_variable = apple_subtable(0, 0x20, format0_body({{1, 2, -98}}));
  const Bytes apple_plain = apple_subtable(0, 0, format0_body({{1, 2, -5}}));
  EXPECT_EQ(kern(apple_table({apple_vertical, apple_variable, apple_plain}), 1, 2), -5);
  EXPECT_EQ(horizontal_kern_subtables(apple_table({apple_vertical, apple_variable, apple_plain}).b)
                .size(),
            1u);
}

// Format 2: left classes are row offsets from the subtable start, right classes column offsets.
Bytes format2_apple_subtable() {
  // Layout after the 8-byte header: rowWidth, left table, right table, array offsets (8 bytes),
  // left class table at 16, right class table at 24, the 2 x 2 array at 32.
  Bytes body;
  body.u16(4).u16(16).u16(24).u16(32);
  // Left: glyphs 10 and 11 -> rows 0 and 1 (offsets 32 and 36 from the subtable start).
  body.u16(10).u16(2).u16(32).u16(36);
  // Right: glyphs 20 and 21 -> columns 0 and 1 (byte offsets 0 and 2).
  body.u16(20).u16(2).u16(0).u16(2);
  body.i16(-1).i16(-2).i16(-3).i16(-4);
  return apple_subtable(2, 0, body);
}

TEST(KernTable, Format2ClassArrays) {
  const Bytes table = apple_table({format2_apple_subtable()});
  EXPECT_EQ(kern(table, 10, 20), -1);
  EXPECT_EQ(kern(table, 10, 21), -2);
  EXPECT_EQ(kern(table, 11, 20), -3);
  EXPECT_EQ(kern(table, 11, 21), -4);
  // A right glyph outside its class table reads column 0; a left one outside has no value.
  EXPECT_EQ(kern(table, 11, 99), -3);
  EXPECT_EQ(kern(table, 12, 20), 0);
}

TEST(KernTable, Format3CompactClasses) {
  // 4 glyphs, 3 values, 2 left classes, 2 right classes.
  Bytes body;
  body.u16(4).u8(3).u8(2).u8(2).u8(0);
  body.i16(0).i16(-15).i16(25);
  body.u8(0).u8(1).u8(1).u8(0);  // left class per glyph
  body.u8(1).u8(0).u8(1).u8(0);  // right class per glyph
  body.u8(0).u8(1).u8(2).u8(9);  // index per (left class, right class); 9 is out of range
  const Bytes table = apple_table({apple_subtable(3, 0, body)});
  EXPECT_EQ(kern(table, 0, 0), -15);  // classes (0, 1) -> index 1
  EXPECT_EQ(kern(table, 0, 1), 0);    // (0, 0) -> index 0, value 0
  EXPECT_EQ(kern(table, 1, 1), 25);   // (1, 0) -> index 2
  EXPECT_EQ(kern(table, 1, 0), 0);    // (1, 1) -> index 9: no value
  EXPECT_EQ(kern(table, 4, 0), 0);    // glyph past the count
}

TEST(KernTable, TruncatedOrUnknownTablesGiveNoValueAndNoFault) {
  const Bytes whole = ot_table({ot_subtable(0, 1, format0_body({{1, 2, -10}, {3, 4, -20}}))});
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    Bytes part;
    part.b.assign(whole.b.begin(), whole.b.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto v = kern(part, 3, 4);
    EXPECT_TRUE(v == 0 || v == -20) << cut;
  }
  EXPECT_EQ(kern(ot_table({ot_subtable(1, 1, format0_body({{1, 2, -10}}))}), 1, 2), 0);  // format 1
  Bytes bad_version;
  bad_version.u16(7).u16(1);
  EXPECT_TRUE(horizontal_kern_subtables(bad_version.b).empty());
  // A subtable that claims to be shorter than its own header stops the walk.
  Bytes short_length;
  short_length.u16(0).u16(2).u16(0).u16(2).u16(0x0001);
  EXPECT_TRUE(horizontal_kern_subtables(short_length.b).empty());
}

}  // namespace
}  // namespace morvale::render