#include "render/large_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvale::render {
namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;

bool on_huge_page_boundary(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) % HUGE_PAGE == 0;
}

// Every kind of large storage starts on a huge-page boundary, so that all of it can be backed
// by huge pages: an export's 8-bit image, a colour plane, a grown scratch list.
TEST(LargeBuffer, LargeStorageStartsOnAHugePageBoundary) {
  const auto image = LargeBuffer<std::uint8_t>::uninitialised(std::size_t{5} << 20);
  EXPECT_TRUE(on_huge_page_boundary(image.data()));
  const LargeBuffer<float> plane(std::size_t{3} << 20, 0.25f);
  EXPECT_TRUE(on_huge_page_boundary(plane.data()));
  LargeBuffer<float> scratch{1.0f, 2.0f};
  scratch.resize(std::size_t{2} << 20);
  EXPECT_TRUE(on_huge_page_boundary(scratch.data()));
}

TEST(LargeBuffer, ResizingKeepsTheFirstValuesAndReusesItsStorage) {
  LargeBuffer<int> b{1, 2, 3, 4, 5};
  b.resize(2);
  const int* storage = b.data();
  b.resize(5);  // within the capacity: the same storage, the old values still there
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(b.capacity(), 5u);
  EXPECT_EQ(b, (LargeBuffer<int>{1, 2, 3, 4, 5}));
  b.resize(7);  // beyond it: new storage, the five values copied
  ASSERT_EQ(b.size(), 7u);
  EXPECT_GE(b.capacity(), 10u);  // at least doubled, so growing one by one stays cheap
  EXPECT_EQ(std::vector<int>(b.begin(), b.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
}

// Large fills run in chunks of 65536 on the pool: the sizes around the chunk boundaries must
// reach the last element and go no further.
TEST(LargeBuffer, FillSetsEveryElementAtEverySize) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{262143},
                              std::size_t{262144}, std::size_t{262145}, std::size_t{655363}}) {
    LargeBuffer<std::uint32_t> b(n + 1, 7u);
    b.resize(n);
    b.fill(0xA5A5A5A5u);
    EXPECT_EQ(std::count(b.begin(), b.end(), 0xA5A5A5A5u), static_cast<std::ptrdiff_t>(n)) << n;
    b.resize(n + 1);
    EXPECT_EQ(b[n], 7u) << n;  // the element past the end was not written
  }
}

TEST(LargeBuffer, CopiesAreEqualAndIndependent) {
  const LargeBuffer<std::uint8_t> bytes(std::vector<std::uint8_t>{9, 8, 7});
  LargeBuffer<std::uint8_t> copy = bytes;
  EXPECT_EQ(copy, bytes);
  copy[1] = 0;
  EXPECT_EQ(bytes[1], 8u);
  const LargeBuffer<std::uint8_t> moved = std::move(copy);
  EXPECT_EQ(moved, (LargeBuffer<std::uint8_t>{9, 0, 7}));
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
}

}  // namespace
}  // namespace morvale::render
