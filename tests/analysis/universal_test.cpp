#include <gtest/gtest.h>

#include "detail/formats/readers.hpp"
#include "support/macho_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::fat;
using testing::macho_slice;

constexpr std::uint32_t kX86_64 = 0x01000007;
constexpr std::uint32_t ARM_64 = 0x0100000C;

TEST(UniversalReader, TwoSlicesNameBothAndReadTheLargest) {
  const ByteVec b = fat({{kX86_64, 0x1000, 0x800}, {ARM_64, 0x2000, 0x1000}},
                        {{0x1000, macho_slice(kX86_64, 0x800, "/usr/lib/libintel.dylib")},
                         {0x2000, macho_slice(ARM_64, 0x1000, "/usr/lib/libarm.dylib")}});
  const auto info = read_universal(b);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->family, Family::Universal);
  EXPECT_EQ(info->kind_label, "universal binary (2 architectures)");
  EXPECT_EQ(info->arch_label, "x86-64 + ARM64");
  ASSERT_EQ(info->regions.size(), 4u);
  EXPECT_EQ(info->regions[0], (RegionSpan{"fat header", 0, 48, RegionKind::Header}));
  EXPECT_EQ(info->regions[1], (RegionSpan{"x86-64 slice", 0x1000, 0x800, RegionKind::Code}));
  // The chosen slice's own region gives way to the regions read from it, placed at its offset.
  EXPECT_EQ(info->regions[2].name, "Mach-O header");
  EXPECT_EQ(info->regions[2].offset, 0x2000u);
  EXPECT_EQ(info->regions[3], (RegionSpan{"__TEXT,__text", 0x2400, 0x80, RegionKind::Code}));
  EXPECT_EQ(info->entry_offset, 0x2420u);
  const std::vector<Library> libs{{"libarm.dylib", 0}};
  EXPECT_EQ(info->libraries, libs);
}

TEST(UniversalReader, EqualSlicesKeepTheFirst) {
  const ByteVec b = fat({{kX86_64, 0x1000, 0x1000}, {ARM_64, 0x2000, 0x1000}},
                        {{0x1000, macho_slice(kX86_64, 0x1000, "/usr/lib/libintel.dylib")},
                         {0x2000, macho_slice(ARM_64, 0x1000, "/usr/lib/libarm.dylib")}});
  const auto info = read_universal(b);
  ASSERT_TRUE(info.has_value());
  const std::vector<Library> libs{{"libintel.dylib", 0}};
  EXPECT_EQ(info->libraries, libs);
  EXPECT_EQ(info->entry_offset, 0x1420u);
  // The first slice's region goes; the image's regions follow the remaining slice.
  ASSERT_EQ(info->regions.size(), 4u);
  EXPECT_EQ(info->regions[1].name, "ARM64 slice");
  EXPECT_EQ(info->regions[2].name, "Mach-O header");
  EXPECT_EQ(info->regions[2].offset, 0x1000u);
}

TEST(UniversalReader, SliceBeyondTheEndIsLeftOutButCounted) {
  ByteVec b = fat({{kX86_64, 0x1000, 0x800}, {ARM_64, 0x9000, 0x1000}, {7, 0x1800, 0x100000}},
                  {{0x1000, macho_slice(kX86_64, 0x800)}});
  b.resize(0x3000, 0);
  const auto info = read_universal(b);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->kind_label, "universal binary (3 architectures)");
  EXPECT_EQ(info->arch_label, "x86-64 + x86");
  // The x86 slice runs past the end and is cut there; being larger, it is the one read.
  EXPECT_EQ(info->regions.back(),
            (RegionSpan{"x86 slice", 0x1800, b.size() - 0x1800, RegionKind::Code}));
  EXPECT_TRUE(info->libraries.empty());  // its bytes are no Mach-O image
  EXPECT_FALSE(info->entry_offset.has_value());
}

TEST(UniversalReader, ChosenSliceIsParsedWithinItsOwnBounds) {
  // The slice's size cuts the image before its load commands end: the slice stays as it is.
  const ByteVec b = fat({{ARM_64, 0x1000, 0x40}}, {{0x1000, macho_slice(ARM_64, 0x1000)}});
  const auto info = read_universal(b);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->regions,
            (std::vector<RegionSpan>{{"fat header", 0, 28, RegionKind::Header},
                                     {"ARM64 slice", 0x1000, 0x40, RegionKind::Code}}));
  EXPECT_TRUE(info->libraries.empty());
}

TEST(UniversalReader, ImageWithOnlyAHeaderKeepsTheSliceRegion) {
  testing::MachoWriter m(true, false);
  m.dylib(testing::LC_LOAD_DYLIB, "/usr/lib/libone.dylib");
  const ByteVec b = fat({{ARM_64, 0x1000, 0x200}}, {{0x1000, m.finish(ARM_64, 6, 0x200)}});
  const auto info = read_universal(b);
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->regions.size(), 2u);
  EXPECT_EQ(info->regions[1].name, "ARM64 slice");
  const std::vector<Library> libs{{"libone.dylib", 0}};
  EXPECT_EQ(info->libraries, libs);  // details still come from the image
}

TEST(UniversalReader, HeadersThatAreNotUniversal) {
  const ByteVec two = fat({{kX86_64, 0x1000, 0x800}, {ARM_64, 0x2000, 0x800}}, {});
  // The second entry cut off after 12 of its 16 needed bytes.
  EXPECT_FALSE(read_universal(ByteVec(two.begin(), two.begin() + 8 + 20 + 12)).has_value());
  // With its first 16 bytes present it is read; both slices lie past the end.
  const auto just = read_universal(ByteVec(two.begin(), two.begin() + 8 + 20 + 16));
  ASSERT_TRUE(just.has_value());
  EXPECT_EQ(just->arch_label, "");
  EXPECT_EQ(just->regions, (std::vector<RegionSpan>{{"fat header", 0, 44, RegionKind::Header}}));
  EXPECT_FALSE(read_universal(fat({}, {}, 0)).has_value());
  ByteVec java = fat({}, {});
  java[7] = 24;  // 24 architectures: more likely a Java class file
  java.resize(8 + 24 * 20, 0);
  EXPECT_FALSE(read_universal(java).has_value());
  java[7] = 23;
  EXPECT_TRUE(read_universal(java).has_value());
}

}  // namespace
}  // namespace morvale::analysis