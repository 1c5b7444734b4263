// The shared sample inputs of the executable formats, read by their readers.
#include <gtest/gtest.h>

#include "detail/formats/readers.hpp"
#include "support/fixtures.hpp"

namespace morvale::analysis {
namespace {

// Region names in order, so a whole layout is compared at once.
std::vector<std::string> names_of(const StructureInfo& info) {
  std::vector<std::string> out;
  for (const RegionSpan& r : info.regions) out.push_back(r.name);
  return out;
}

TEST(ExeSampleInputs, ElfSamplesInBothClassesAndOrders) {
  for (const bool is64 : {true, false}) {
    // The 64-bit sample is little-endian and the 32-bit one big-endian, so one loop covers both
    // classes and both byte orders.
    const auto bytes = testing::elf_fixture(is64, !is64);
    const auto info = read_elf(bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind_label, is64 ? "ELF 64-bit executable" : "ELF 32-bit executable");
    EXPECT_EQ(info->arch_label, is64 ? "x86-64" : "ARM");
    EXPECT_EQ(names_of(*info),
              (std::vector<std::string>{"ELF header", ".text", ".data", ".shstrtab"}));
    EXPECT_EQ(info->regions[1].kind, RegionKind::Code);
    // The entry lands at the very start of .text.
    EXPECT_EQ(info->entry_offset, info->regions[1].offset);
    // Not a Mach-O image either way.
    EXPECT_FALSE(read_macho_file(bytes).has_value());
  }
}

TEST(ExeSampleInputs, MachoAndUniversalSamples) {
  const auto app = read_macho_file(testing::macho_fixture(0x01000007));
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->kind_label, "Mach-O 64-bit executable");
  EXPECT_EQ(names_of(*app), (std::vector<std::string>{"Mach-O header", "__TEXT,__text"}));
  EXPECT_EQ(app->entry_offset, 0x400u);

  const auto fat = read_universal(testing::universal_fixture());
  ASSERT_TRUE(fat.has_value());
  EXPECT_EQ(fat->kind_label, "universal binary (2 architectures)");
  EXPECT_EQ(fat->arch_label, "x86-64 + ARM64");
  // Equal slices: the first (x86-64, at 0x1000) is read.
  EXPECT_EQ(names_of(*fat), (std::vector<std::string>{"fat header", "ARM64 slice", "Mach-O header",
                                                      "__TEXT,__text"}));
  // 0x1000 for the slice plus 0x400 inside it, the same entry offset the lone image reports.
  EXPECT_EQ(fat->entry_offset, 0x1400u);
  // A universal file is not taken as ELF.
  EXPECT_FALSE(read_elf(testing::universal_fixture()).has_value());
}

}  // namespace
}  // namespace morvale::analysis
