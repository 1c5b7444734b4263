/*
 * Runs the bounds, byte-order, LEB and string checks against ByteReader in morvale::exe, whose
 * span, c_string and sub cut byte ranges, NUL-terminated strings and sub-readers. A read at offset
 * o of width w succeeds only when o + w fits inside the buffer without wrapping, strings need
 * their NUL within both the buffer and the limit, and a sub-reader is a window whose offsets
 * restart at zero and which keeps its parent's byte order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "analysis/exe/byte_reader.hpp"
#include "analysis/exe/elf_parser.hpp"

namespace morvale::exe {
namespace {

// 'a' 'b' NUL sit at offsets 8..10, and the final 'c' has no NUL after it.
const std::vector<std::uint8_t> kBytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 'a', 'b', 0x00, 'c'};

// With 12 bytes, u32(9) would need bytes 9..12 and u8(12) byte 12, one past the end; a zero-length
// span at 12 is the last position allowed.
TEST(ByteReader, ReadsBothOrdersAndRefusesAnythingPastTheEnd) {
  const ByteReader le(kBytes, ByteOrder::Little), be(kBytes, ByteOrder::Big);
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
  for (const std::uint64_t at : {~std::uint64_t{0}, ~std::uint64_t{0} - 2, std::uint64_t{1} << 63}) {
    EXPECT_FALSE(le.u32(at).has_value());
    EXPECT_FALSE(le.span(at, 4).has_value());
    EXPECT_FALSE(le.c_string(at, 100).has_value());
  }
  EXPECT_FALSE(le.span(4, ~std::uint64_t{0}).has_value());
  EXPECT_TRUE(le.span(12, 0).has_value());
  EXPECT_FALSE(le.span(13, 0).has_value());
}

// The limit includes the terminator, so "ab" at 8 needs 3 and fails with 2. sub(4, 4) keeps big
// endian, reading 05 06 07 08 as 0x05060708, and sub(10, 3) would end at 13.
TEST(ByteReader, StringsAndSubReaders) {
  const ByteReader r(kBytes, ByteOrder::Big);
  EXPECT_EQ(r.c_string(8, 100), "ab");
  EXPECT_EQ(r.c_string(10, 100), "");
  EXPECT_FALSE(r.c_string(8, 2).has_value());  // the terminator lies beyond the bound
  EXPECT_FALSE(r.c_string(11, 100).has_value());  // no terminator before the end
  const auto sub = r.sub(4, 4);
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->size(), 4u);
  EXPECT_EQ(sub->u32(0), 0x05060708u);
  EXPECT_FALSE(sub->u8(4).has_value());  // the sub-reader ends where it was cut
  EXPECT_FALSE(r.sub(10, 3).has_value());
}

// 0x80 0x01 decodes to 1 << 7 = 128; ten bytes ending in 0x01 fill exactly 64 bits, ending in 0x02
// would need a 65th. For sleb, 0x78 extends bit 6 to −8 and 0x80 0x7F gives −128, and after 0x3F
// the cursor is at the end.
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
      {{0x80, 0x80}, std::nullopt},                                                    // cut off
  };
  for (const Case& c : cases) {
    const ByteReader r(c.bytes, ByteOrder::Little);
    ByteCursor cur(r, 0);
    EXPECT_EQ(cur.uleb(), c.value);
  }
  const std::vector<std::uint8_t> sleb{0x78, 0x80, 0x7F, 0x3F};
  const ByteReader r(sleb, ByteOrder::Little);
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
  // The last NUL is at 1900, so starts from 1901 run off the end, and the 698-byte run after 301
  // is longer than the limits 5 and 256.
  for (const std::size_t at : {0, 1, 2, 40, 41, 300, 301, 1000, 1255, 1256, 1511, 1900}) bytes[at] = 0;
  const ByteReader r(bytes, ByteOrder::Little);
  const NulIndex index(r);
  for (std::uint64_t at = 0; at < bytes.size() + 2; ++at) {
    for (const std::uint64_t max : {std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{256}, std::uint64_t{700},
                                    std::uint64_t{5000}}) {
      EXPECT_EQ(index.c_string(at, max), r.c_string(at, max)) << at << " " << max;
    }
  }
  const std::vector<std::uint8_t> empty;
  EXPECT_FALSE(NulIndex(ByteReader(empty, ByteOrder::Little)).c_string(0, 10).has_value());
}

// 2^20 × 2^20 = 2^40 fits; 2^32 × 2^32 = 2^64 is one past the largest value.
TEST(ByteReader, CheckedArithmetic) {
  EXPECT_EQ(checked_add(1, 2), 3u);
  EXPECT_FALSE(checked_add(~std::uint64_t{0}, 1).has_value());
  EXPECT_EQ(checked_mul(1u << 20, 1u << 20), std::uint64_t{1} << 40);
  EXPECT_FALSE(checked_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32).has_value());
}

TEST(Utf8, StrictValidity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("/lib/ld.so"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_TRUE(is_valid_utf8(std::string_view("a\0b", 3)));
  for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80",
                          "\xC3", "\xE2\x82", "\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace morvale::exe
