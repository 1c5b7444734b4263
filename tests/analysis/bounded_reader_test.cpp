#include <gtest/gtest.h>

#include <array>

#include "analysis/exe/bounded_reader.hpp"

namespace morvale {
namespace {

constexpr std::array<std::uint8_t, 10> BYTES = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 'h', 0x00};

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

TEST(BoundedReader, RefusesReadsThatDoNotFitWhole) {
  const BoundedReader r(BYTES);
  EXPECT_FALSE(r.u8(10));
  EXPECT_FALSE(r.u16le(9));
  EXPECT_FALSE(r.u32be(7));
  EXPECT_FALSE(r.u64le(3));
  EXPECT_TRUE(r.u64le(2));
  EXPECT_FALSE(r.u32le(UINT64_MAX - 1));  // offset + width would wrap
  EXPECT_FALSE(r.subspan(4, UINT64_MAX));
  EXPECT_FALSE(r.subspan(11, 0));
  EXPECT_TRUE(r.subspan(10, 0));
  EXPECT_EQ(r.subspan(8, 2)->size(), 2u);
  const auto sub = r.sub_reader(8, 2);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->u8(0), 'h');
  EXPECT_FALSE(sub->u16le(1));
}

TEST(BoundedReader, TerminatedStringNeedsItsTerminatorWithinBoundsAndLimit) {
  const BoundedReader r(BYTES);
  EXPECT_EQ(r.terminated_string(8, 16), "h");
  EXPECT_EQ(r.terminated_string(9, 16), "");
  EXPECT_FALSE(r.terminated_string(8, 1));   // the limit is reached before the terminator
  EXPECT_FALSE(r.terminated_string(10, 16)); // outside the buffer
  EXPECT_EQ(r.terminated_string(0, 16, 0x04), std::string_view("\x01\x02\x03", 3));
  const BoundedReader unterminated{std::span<const std::uint8_t>(BYTES).first(9)};
  EXPECT_FALSE(unterminated.terminated_string(8, 16));
}

TEST(BoundedReader, MatchesOnlyWholeSequencesInside) {
  const BoundedReader r(BYTES);
  constexpr std::array<std::uint8_t, 2> h0 = {'h', 0};
  EXPECT_TRUE(r.matches(8, h0));
  EXPECT_FALSE(r.matches(9, h0));
  EXPECT_FALSE(r.matches(7, h0));
}

TEST(CheckedArithmetic, RefusesOverflow) {
  EXPECT_EQ(checked_add(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_FALSE(checked_add(UINT64_MAX, 1));
  EXPECT_EQ(checked_mul(0, UINT64_MAX), 0u);
  EXPECT_EQ(checked_mul(1ull << 32, (1ull << 32) - 1), (1ull << 32) * ((1ull << 32) - 1));
  EXPECT_FALSE(checked_mul(1ull << 32, 1ull << 32));
}

}  // namespace
}  // namespace morvale
