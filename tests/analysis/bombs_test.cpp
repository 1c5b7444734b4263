// Inputs that name one long string from many entries: what the readers keep follows from the
// entries as they always did (the libraries grouped by name, at most 56 regions after the
// normalisation), while the readers hold no copy per entry; and a stop request ends a reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "detail/formats/detect.hpp"
#include "detail/formats/elf_reader.hpp"
#include "detail/formats/macho_reader.hpp"
#include "detail/formats/normalise.hpp"
#include "detail/formats/readers.hpp"
#include "printers.hpp"
#include "support/analysis_invariants.hpp"
#include "support/bomb_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;

TEST(ElfNeededBomb, OneNameNamedByEveryEntryIsOneLibraryWithEveryEntrysCount) {
  const ByteVec bytes = testing::elf_needed_bomb(20'000, 4095);
  const auto info = read_elf(bytes);
  ASSERT_TRUE(info.has_value());
  // No undefined symbols: each entry counts 1, and the one name gathers all 20,000.
  const std::vector<Library> expected{{std::string(4094, 'n') + "0", 20'000}};
  EXPECT_EQ(info->libraries, expected);
}

TEST(ElfNeededBomb, ManyDifferentNamesKeepTheFirst4096) {
  // Entry i names the (i % 5000)-th of 5,000 names: the first 4,096 entries name 4,096
  // different strings, the 4,097th a new one, which ends the list.
  const ByteVec bytes = testing::elf_needed_bomb(20'000, 16, 5000);
  const auto info = read_elf(bytes);
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->libraries.size(), 4096u);
  EXPECT_EQ(info->libraries.front(), (Library{"nnnnnnnnnnnnnnn0", 1}));
  EXPECT_EQ(info->libraries.back(), (Library{"nnnnnnnnnnnn4095", 1}));
}

TEST(ElfLibraries, EntriesNamingEqualTextAreOneLibrary) {
  // Equal names at different places, and two invalid bytes that both read as U+FFFD.
  const std::string a1 = "liba.so", a2 = "liba.so", bad1 = "\xFF", bad2 = "\xFE";
  const std::vector<std::string_view> needed{a1, "libb.so", a2, bad1, bad2};
  // 10 undefined symbols over 5 entries: 2 each.
  const std::vector<Library> expected{{"liba.so", 4}, {"libb.so", 2}, {"\xEF\xBF\xBD", 4}};
  EXPECT_EQ(elf_libraries(needed, 10), expected);
}

TEST(MachoLibraries, AtMost4096LinkedLibrariesAreKept) {
  std::vector<std::string> paths{"self"};
  for (int i = 0; i < 5'000; ++i) paths.push_back("/usr/lib/lib" + std::to_string(i) + ".dylib");
  const std::vector<std::string_view> views(paths.begin(), paths.end());
  const std::vector<Library> libraries = macho_libraries(views);
  ASSERT_EQ(libraries.size(), 4096u);
  EXPECT_EQ(libraries.front(), (Library{"lib0.dylib", 0}));
  EXPECT_EQ(libraries.back(), (Library{"lib4095.dylib", 0}));
}

// The sections' spans as the reader has always listed them: "ELF header", the name table
// (sh_name 0 names the empty string: "section", neither allocated nor written: Debug), then
// every 16-byte section named by the one long name (allocated: ReadOnly).
std::vector<RegionSpan> section_bomb_spans(const ByteVec& bytes, std::uint64_t sections,
                                           std::uint64_t name_length) {
  std::vector<RegionSpan> spans{{"ELF header", 0, 64, RegionKind::Header}};
  const std::uint64_t names_at = 64 + 16 * sections;
  spans.push_back({"section", names_at, name_length + 2, RegionKind::Debug});
  const std::string name(name_length, 's');
  for (std::uint64_t i = 0; i < sections; ++i)
    spans.push_back({name, 64 + 16 * i, 16, RegionKind::ReadOnly});
  EXPECT_GT(bytes.size(), names_at);
  return spans;
}

TEST(ElfSectionBomb, ManySectionsGiveTheNormalisedRegionsOfAllOfThem) {
  const ByteVec bytes = testing::elf_section_bomb(6'000, 4095);
  const auto info = read_elf(bytes);
  ASSERT_TRUE(info.has_value());
  EXPECT_LE(info->regions.size(), MAX_REGIONS);
  EXPECT_EQ(info->regions, normalise_regions(section_bomb_spans(bytes, 6'000, 4095), bytes));
  // A normalised list stays as it is.
  EXPECT_EQ(normalise_regions(info->regions, bytes), info->regions);
}

TEST(ElfSectionBomb, AFewSectionsKeepOneSpanEach) {
  const ByteVec bytes = testing::elf_section_bomb(100, 40);
  const auto info = read_elf(bytes);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->regions, section_bomb_spans(bytes, 100, 40));
}

TEST(ArchiveBomb, ManyMembersGiveTheNormalisedRegionsOfAllOfThem) {
  const ByteVec bytes = testing::archive_member_bomb(5'000);
  std::vector<RegionSpan> spans{{"archive header", 0, 8, RegionKind::Header}};
  for (std::uint64_t i = 0; i < 5'000; ++i)
    spans.push_back({"m" + std::to_string(i) + ".o", 8 + 62 * i, 62, RegionKind::Code});
  const StructureInfo info = read_static_archive(bytes);
  EXPECT_LE(info.regions.size(), MAX_REGIONS);
  EXPECT_EQ(info.regions, normalise_regions(spans, bytes));
}

TEST(ZipNameBomb, NamesSharingALongPrefixMergeUnderTheFirstName) {
  // 300 entries of 16 bytes, far below a 336th of the input: one run. The names share
  // "p/ppp…", whose only '/' is at index 1, so the run keeps the first name whole.
  const ByteVec bytes = testing::zip_name_bomb(300, 30'000);
  const auto a = analyse_bytes("bomb.zip", bytes, std::nullopt);
  ASSERT_TRUE(a.has_value()) << a.error();
  ASSERT_EQ(a->regions.size(), 2u);
  EXPECT_EQ(a->regions[0].name, "p/" + std::string(29'998, 'p') + "0.bin (300 parts)");
  EXPECT_EQ(a->regions[0].size, 300u * 16);
  EXPECT_EQ(a->regions[1].name, "central directory");
  EXPECT_EQ(testing::check_analysis(*a), "");
}

TEST(ElfNeededBomb, TheAnalysisKeepsOneLibrary) {
  const ByteVec bytes = testing::elf_needed_bomb(20'000, 4095);
  const auto a = analyse_bytes("bomb.so", bytes, std::nullopt);
  ASSERT_TRUE(a.has_value()) << a.error();
  ASSERT_EQ(a->libraries.size(), 1u);
  EXPECT_EQ(a->libraries[0].count, 20'000u);
  // T = 20,000 imports: ln(20,001) > ln(3,000).
  EXPECT_EQ(a->import_score, 1.0);
  EXPECT_EQ(testing::check_analysis(*a), "");
}

// With a stop requested every reader gives up at its first long loop, and the chain ends with
// nothing of the file's structure.
TEST(ReadersStop, AStoppedReaderGivesNothingOfTheBomb) {
  const std::atomic<bool> stop{true};
  const platform::StopRequest stopped(stop);
  const ByteVec needed = testing::elf_needed_bomb(20'000, 4095);
  const ByteVec sections = testing::elf_section_bomb(6'000, 64);
  const ByteVec zip = testing::zip_name_bomb(100, 100);
  const ByteVec archive = testing::archive_member_bomb(100);
  for (const ByteVec* bytes : {&needed, &sections, &zip, &archive}) {
    const StructureInfo going = detect_structure(*bytes, "x");
    const StructureInfo info = detect_structure(*bytes, "x", stopped);
    EXPECT_NE(going.family, Family::Unknown);
    EXPECT_NE(info.family, going.family);
    EXPECT_TRUE(info.libraries.empty());
  }
}

// The stop is requested as the structure stage begins; the readers must see it at once rather
// than finish reading the bomb (seconds, before they looked).
TEST(AnalysisStop, AStopWhileTheStructureIsReadEndsTheAnalysisWithinHalfASecond) {
  const ByteVec bytes = testing::elf_needed_bomb(100'000, 4095);
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point asked{};
  const auto r = analyse_bytes(
      "bomb.so", bytes, std::nullopt,
      [&](float, std::string_view stage) {
        if (stage != "reading structure") return;
        asked = std::chrono::steady_clock::now();
        stop = true;
      },
      platform::StopRequest(stop));
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ANALYSIS_STOPPED);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(took, std::chrono::milliseconds(500))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
#endif
}

}  // namespace
}  // namespace morvale::analysis
