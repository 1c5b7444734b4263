/*
 * Checks BoundedReader, ByteCursor, NulIndex, the checked arithmetic helpers and is_valid_utf8
 * against two small buffers, BYTES and TEXT_BYTES. Every read takes an absolute offset and returns
 * an empty optional unless all the bytes it needs lie inside the reader, so the cases sit exactly
 * where the last byte is just inside or just outside. A reader carries a byte order, little unless
 * one is given, which the plain u16/u32/u64/word reads follow and which sub-readers inherit.
 * ByteCursor walks a reader from an offset consuming LEB128 values, and NulIndex must return the
 * same strings as a plain terminated_string scan.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "detail/reader/bounded_reader.hpp"
#include "detail/reader/byte_cursor.hpp"
#include "detail/exe/elf_parser.hpp"

namespace morvale::analysis {
namespace {

// The values 0x01..0x08 differ at each position so byte order shows in the results; 'h' and its
// NUL terminator sit at offsets 8 and 9.
constexpr std::array<std::uint8_t, 10> BYTES = {0x01, 0x02, 0x03, 0x04, 0x05,
                                                0x06, 0x07, 0x08, 'h',  0x00};

// Little endian puts the byte at the lowest offset in the lowest place: u32le(1) reads 02 03 04 05
// and yields 0x05040302, while u32be(1) keeps reading order. The bool overloads pick big endian on
// true.
TEST(BoundedReader, ReadsBothByteOrders) {
  const BoundedReader r(BYTES);
  EXPECT_EQ(r.u8(9), 0x00);
  EXPECT_EQ(r.u16le(0), 0x0201);
  EXPECT_EQ(r.u16be(0), 0x0102);
  EXPECT_EQ(r.u32le(1), 0x05040302u);
  EXPECT_EQ(r.u32be(1), 0x02030405u);
  EXPECT_EQ(r.u64le(0), 0x0807060504030201ull);
  EXPECT_EQ(r.u64be(0), 0x0102030405060708ull);
  EXPECT_EQ(r.u32(0, true), r.u32be(0));
  EXPECT_EQ(r.u16(2, false), r.u16le(2));
  EXPECT_EQ(r.u64(1, true), r.u64be(1));
}

// BYTES ends at 10, so a read of width w at offset o succeeds only when o + w <= 10: u64le(2) ends
// exactly at 10, while u64le(3) would need byte 10. A zero-length subspan is allowed at offset 10
// but not at 11.
TEST(BoundedReader, RefusesReadsThatDoNotFitWhole) {
  const BoundedReader r(BYTES);
  EXPECT_FALSE(r.u8(10));
  EXPECT_FALSE(r.u16le(9));
  EXPECT_FALSE(r.u32be(7));
  EXPECT_FALSE(r.u64le(3));
  EXPECT_TRUE(r.u64le(2));
  EXPECT_FALSE(r.u32le(UINT64_MAX - 1));  // offset + width would wrap
  // The offset is in range here, but the length alone exceeds what is left.
  EXPECT_FALSE(r.subspan(4, UINT64_MAX));
  EXPECT_FALSE(r.subspan(11, 0));
  EXPECT_TRUE(r.subspan(10, 0));
  EXPECT_EQ(r.subspan(8, 2)->size(), 2u);
  const auto sub = r.sub_reader(8, 2);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->u8(0), 'h');
  EXPECT_FALSE(sub->u16le(1));
}

// The limit counts the bytes scanned including the terminator, so n characters need a limit of at
// least n + 1; with limit 1 only 'h' is inspected. The optional third argument replaces NUL as
// terminator, so with 0x04 the string at 0 is the three bytes before it.
TEST(BoundedReader, TerminatedStringNeedsItsTerminatorWithinBoundsAndLimit) {
  const BoundedReader r(BYTES);
  EXPECT_EQ(r.terminated_string(8, 16), "h");
  EXPECT_EQ(r.terminated_string(9, 16), "");
  EXPECT_FALSE(r.terminated_string(8, 1));    // the limit is reached before the terminator
  EXPECT_FALSE(r.terminated_string(10, 16));  // outside the buffer
  EXPECT_EQ(r.terminated_string(0, 16, 0x04), std::string_view("\x01\x02\x03", 3));
  // Dropping the final NUL lets 'h' run into the end of the buffer, which fails like a missing
  // terminator.
  const BoundedReader unterminated{std::span<const std::uint8_t>(BYTES).first(9)};
  EXPECT_FALSE(unterminated.terminated_string(8, 16));
}

// At 9 the pattern's second byte would be offset 10; at 7 the bytes are 0x08 and 'h', which
// differ.
TEST(BoundedReader, MatchesOnlyWholeSequencesInside) {
  const BoundedReader r(BYTES);
  constexpr std::array<std::uint8_t, 2> h0 = {'h', 0};
  EXPECT_TRUE(r.matches(8, h0));
  EXPECT_FALSE(r.matches(9, h0));
  EXPECT_FALSE(r.matches(7, h0));
}

// 2^32 × (2^32 − 1) = 2^64 − 2^32 still fits, whereas 2^32 × 2^32 = 2^64 is one past the largest
// value.
TEST(CheckedArithmetic, RefusesOverflow) {
  EXPECT_EQ(checked_add(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_FALSE(checked_add(UINT64_MAX, 1));
  EXPECT_EQ(checked_mul(0, UINT64_MAX), 0u);
  EXPECT_EQ(checked_mul(1ull << 32, (1ull << 32) - 1), (1ull << 32) * ((1ull << 32) - 1));
  EXPECT_FALSE(checked_mul(1ull << 32, 1ull << 32));
}

// Bytes 6..9 read big endian as a 32-bit word are 07 08 68 00, hence 0x0708'6800; a 64-bit word at
// 3 would need bytes 3..10.
TEST(BoundedReader, PlainReadsFollowTheReadersOwnOrder) {
  const BoundedReader plain(BYTES);
  EXPECT_EQ(plain.order(), ByteOrder::Little);
  EXPECT_EQ(plain.u16(0), plain.u16le(0));
  EXPECT_EQ(plain.u32(1), plain.u32le(1));
  EXPECT_EQ(plain.u64(0), plain.u64le(0));
  EXPECT_EQ(plain.word(0, true), plain.u64le(0));
  const BoundedReader big(BYTES, ByteOrder::Big);
  EXPECT_EQ(big.u16(0), big.u16be(0));
  EXPECT_EQ(big.u32(1), big.u32be(1));
  EXPECT_EQ(big.u64(1), big.u64be(1));
  EXPECT_FALSE(big.word(3, true));  // seven bytes left
  EXPECT_EQ(big.word(6, false), 0x0708'6800u);
  // A sub-reader keeps the order it was cut from.
  const auto sub = big.sub_reader(2, 4);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->order(), ByteOrder::Big);
  EXPECT_EQ(sub->u32(0), 0x03040506u);
}

// The string_view overloads count embedded NULs, and an empty pattern matches even at offset 10,
// the very end. chars applies the same bounds rule and returns a char view.
TEST(BoundedReader, TextMatchesAndCharacterViews) {
  const BoundedReader r(BYTES);
  EXPECT_TRUE(r.matches(8, std::string_view("h\0", 2)));
  EXPECT_TRUE(r.matches(10, ""));
  EXPECT_FALSE(r.matches(9, std::string_view("\0x", 2)));  // would run past the end
  EXPECT_FALSE(r.matches(UINT64_MAX, "h"));
  EXPECT_FALSE(r.matches(0, "\x01\x03"));
  EXPECT_EQ(r.chars(7, 2), std::string_view("\x08h", 2));
  EXPECT_FALSE(r.chars(9, 2));
  EXPECT_EQ(as_chars(std::span<const std::uint8_t>(BYTES).subspan(8, 1)), "h");
}

const std::vector<std::uint8_t> TEXT_BYTES{0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                           0x07, 0x08, 'a',  'b',  0x00, 'c'};

// Bytes 8..11 are 0x61 0x62 0x00 0x63, so the little-endian u32 at 8 is 0x63006261.
TEST(BoundedReader, ReadsBothOrdersAndRefusesAnythingPastTheEnd) {
  const BoundedReader le(TEXT_BYTES, ByteOrder::Little), be(TEXT_BYTES, ByteOrder::Big);
  EXPECT_EQ(le.u16(0), 0x0201u);
  EXPECT_EQ(be.u16(0), 0x0102u);
  EXPECT_EQ(le.u32(1), 0x05040302u);
  EXPECT_EQ(be.u32(1), 0x02030405u);
  EXPECT_EQ(le.u64(0), 0x0807060504030201u);
  EXPECT_EQ(be.u64(0), 0x0102030405060708u);
  EXPECT_EQ(be.word(0, false), 0x01020304u);
  EXPECT_EQ(le.u32(8), 0x63006261u);
  EXPECT_FALSE(le.u32(9).has_value());  // three bytes left
  EXPECT_FALSE(le.u8(12).has_value());
  EXPECT_EQ(le.u8(11), 'c');
  // Offsets near the top of the 64-bit range must not wrap around to the start.
  for (const std::uint64_t at :
       {~std::uint64_t{0}, ~std::uint64_t{0} - 2, std::uint64_t{1} << 63}) {
    EXPECT_FALSE(le.u32(at).has_value());
    EXPECT_FALSE(le.subspan(at, 4).has_value());
    EXPECT_FALSE(le.terminated_string(at, 100).has_value());
  }
  EXPECT_FALSE(le.subspan(4, ~std::uint64_t{0}).has_value());
  EXPECT_TRUE(le.subspan(12, 0).has_value());
  EXPECT_FALSE(le.subspan(13, 0).has_value());
}

// "ab" at 8 has its NUL at 10 and needs a limit of 3; at 11 'c' is the last byte with no NUL after
// it. The sub-reader inherits big endian, and 10 + 3 passes the end at 12.
TEST(BoundedReader, StringsAndSubReaders) {
  const BoundedReader r(TEXT_BYTES, ByteOrder::Big);
  EXPECT_EQ(r.terminated_string(8, 100), "ab");
  EXPECT_EQ(r.terminated_string(10, 100), "");
  EXPECT_FALSE(r.terminated_string(8, 2).has_value());     // the terminator lies beyond the bound
  EXPECT_FALSE(r.terminated_string(11, 100).has_value());  // no terminator before the end
  const auto sub = r.sub_reader(4, 4);
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->size(), 4u);
  EXPECT_EQ(sub->u32(0), 0x05060708u);
  EXPECT_FALSE(sub->u8(4).has_value());  // the sub-reader ends where it was cut
  EXPECT_FALSE(r.sub_reader(10, 3).has_value());
}

// Each byte adds its low seven bits at the next position and continues while the top bit is set:
// 0x80 0x01 gives 1 << 7 = 128. Nine 0xFF bytes supply 63 bits and a final 0x01 sets bit 63; 0x02
// there would need bit 64.
TEST(ByteCursor, LebEncodings) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> value;
  };
  const std::vector<Case> cases{
      {{0x00}, 0},
      {{0x7F}, 127},
      {{0x80, 0x01}, 128},
      {{0x80, 0x80, 0x00}, 0},  // padded
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ~std::uint64_t{0}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, std::nullopt},  // 65 bits
      {{0x80, 0x80}, std::nullopt},                                                  // cut off
  };
  for (const Case& c : cases) {
    const BoundedReader r(c.bytes, ByteOrder::Little);
    ByteCursor cur(r, 0);
    EXPECT_EQ(cur.uleb(), c.value);
  }
  // Signed values extend the top bit of the last group: 0x78 has bit 6 set, so 0x78 − 0x80 = −8;
  // 0x80 0x7F is 0x3F80 in 14 bits, so −128. After 0x3F the cursor is at the end, so skip(1) fails
  // while skip(0) succeeds.
  const std::vector<std::uint8_t> sleb{0x78, 0x80, 0x7F, 0x3F};
  const BoundedReader r(sleb, ByteOrder::Little);
  ByteCursor cur(r, 0);
  EXPECT_EQ(cur.sleb(), -8);
  EXPECT_EQ(cur.sleb(), -128);
  EXPECT_EQ(cur.sleb(), 63);
  EXPECT_FALSE(cur.sleb().has_value());
  EXPECT_FALSE(cur.skip(1));
  EXPECT_TRUE(cur.skip(0));
}

TEST(NulIndex, FindsTheSameStringsAsAScan) {
  // Terminators at irregular distances, some runs longer than the index's blocks, none at the end.
  std::vector<std::uint8_t> bytes(2000, 'x');
  // Runs range from none (0, 1, 2) to 698 bytes after 301, and the 99 bytes after 1900 have no
  // terminator.
  for (const std::size_t at : {0, 1, 2, 40, 41, 300, 301, 1000, 1255, 1256, 1511, 1900})
    bytes[at] = 0;
  const BoundedReader r(bytes, ByteOrder::Little);
  const NulIndex index(r);
  // The limits straddle run lengths: from 1257 the NUL at 1511 needs 255 bytes, within 256 but not
  // 5.
  for (std::uint64_t at = 0; at < bytes.size() + 2; ++at) {
    for (const std::uint64_t max : {std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{256},
                                    std::uint64_t{700}, std::uint64_t{5000}}) {
      EXPECT_EQ(index.c_string(at, max), r.terminated_string(at, max)) << at << " " << max;
    }
  }
  const std::vector<std::uint8_t> empty;
  EXPECT_FALSE(NulIndex(BoundedReader(empty, ByteOrder::Little)).c_string(0, 10).has_value());
}

TEST(CheckedArithmetic, AddsAndMultipliesWithinRange) {
  EXPECT_EQ(checked_add(1, 2), 3u);
  EXPECT_FALSE(checked_add(~std::uint64_t{0}, 1).has_value());
  EXPECT_EQ(checked_mul(1u << 20, 1u << 20), std::uint64_t{1} << 40);
  EXPECT_FALSE(checked_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32).has_value());
}

// Embedded NULs are valid; each listed string is malformed. As const char*, each is read up to its
// first NUL, and none contains one.
TEST(Utf8, StrictValidity) {
  EXPECT_TRUE(exe::is_valid_utf8(""));
  EXPECT_TRUE(exe::is_valid_utf8("/lib/ld.so"));
  EXPECT_TRUE(exe::is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_TRUE(exe::is_valid_utf8(std::string_view("a\0b", 3)));
  for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\x80", "\xC3", "\xE2\x82", "\xFF"}) {
    EXPECT_FALSE(exe::is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace morvale::analysis
