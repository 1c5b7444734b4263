/*
 * Spoils known-good Mach-O images built by the test support and checks how the readers cope. A
 * broken header or load command makes read_macho_file fail, and broken bind streams make it fall
 * back to the linked library names. Loops, out-of-range offsets or too much depth in the export
 * trie give a count of zero, and no cut or corrupted image, thin or universal, gives a region
 * outside its bytes. Header fields are patched by offset: 16 holds the command count, 20 the
 * commands' total size and 36 the first command's size.
 */
#include <gtest/gtest.h>

#include <functional>

#include "detail/exe/macho_parser.hpp"
#include "detail/formats/readers.hpp"
#include "support/macho_builder.hpp"
#include "support/sweep.hpp"
#include "support/analysis_invariants.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;

using testing::get_le;
using testing::put_le;

// Offset of the first load command of a kind in a 64-bit little-endian image.
std::uint64_t find_command(const ByteVec& b, std::uint32_t kind) {
  // The first command follows the 32-byte 64-bit header. Each command's own size, at its offset
  // plus 4, leads to the next one.
  std::uint64_t at = 32;
  for (std::uint64_t i = 0; i < get_le(b, 16, 4); ++i) {
    if (get_le(b, at, 4) == kind) return at;
    at += get_le(b, at + 4, 4);
  }
  // ADD_FAILURE is not fatal, so the test goes on and the spoil then writes relative to offset 0.
  ADD_FAILURE() << "no command " << kind;
  return 0;
}
constexpr std::uint32_t DYLD_INFO_ONLY = 0x80000022;

TEST(MachoMalformed, InconsistentHeadersAndCommandsAreNotMacho) {
  const ByteVec good = testing::macho_exe();
  ASSERT_TRUE(read_macho_file(good).has_value());
  struct Case {
    const char* what;
    std::function<void(ByteVec&)> spoil;
  };
  // Every command needs at least 8 bytes, so a count of sizeofcmds / 8 + 1 commands cannot fit in
  // the declared space.
  const std::vector<Case> cases{
      {"cut inside the header", [](ByteVec& b) { b.resize(30); }},
      {"wrong magic", [](ByteVec& b) { b[0] = 0xCE; }},
      {"commands past the end", [](ByteVec& b) { put_le(b, 20, b.size(), 4); }},
      {"commands size that wraps", [](ByteVec& b) { put_le(b, 20, 0xFFFFFFFF, 4); }},
      {"more commands than fit", [](ByteVec& b) { put_le(b, 16, get_le(b, 20, 4) / 8 + 1, 4); }},
      {"a command past the commands' size",
       [](ByteVec& b) { put_le(b, 16, get_le(b, 16, 4) + 1, 4); }},
      {"command size below 8", [](ByteVec& b) { put_le(b, 36, 4, 4); }},
      {"command size past the commands", [](ByteVec& b) { put_le(b, 36, 0x10000, 4); }},
      {"segment command too short for its fields",
       [](ByteVec& b) {
         // Shrink the first segment to 40 bytes and pad the rest with a harmless command.
         const std::uint64_t size = get_le(b, 36, 4);
         put_le(b, 36, 40, 4);
         // The filler command starts right after the 40 bytes kept and takes the remaining size -
         // 40 bytes. The total still matches sizeofcmds, so only the short segment is wrong.
         put_le(b, 32 + 40, 0x7FFFFFFF, 4);
         put_le(b, 32 + 44, size - 40, 4);
         put_le(b, 16, get_le(b, 16, 4) + 1, 4);
       }},
      {"library name offset outside its command",
       [](ByteVec& b) { put_le(b, find_command(b, testing::LC_LOAD_DYLIB) + 8, 0x1000, 4); }},
      {"library name offset inside the fixed fields",
       [](ByteVec& b) { put_le(b, find_command(b, testing::LC_LOAD_DYLIB) + 8, 4, 4); }},
      {"entry command too short",
       [](ByteVec& b) { put_le(b, find_command(b, 0x80000028) + 4, 8, 4); }},
  };
  // Each case spoils its own copy of the good image, so no two spoils are ever combined.
  for (const Case& c : cases) {
    ByteVec b = good;
    c.spoil(b);
    EXPECT_FALSE(read_macho_file(b).has_value()) << c.what;
  }
}

TEST(MachoMalformed, BrokenBindStreamsFallBackToLinkedLibraries) {
  const ByteVec good = testing::macho_exe();
  // In the dyld info command, offsets 16 and 20 hold the bind stream's file offset and size, and
  // offset 36 holds the lazy bind stream's size.
  const std::uint64_t dyld = find_command(good, DYLD_INFO_ONLY);
  // The fallback lists every linked library with a count of 0. The export trie is untouched, so
  // its three exports are still counted.
  const std::vector<Library> linked{
      {"libSystem.B.dylib", 0}, {"libfoo.dylib", 0}, {"libbar.dylib", 0}};
  struct Case {
    const char* what;
    std::function<void(ByteVec&)> spoil;
  };
  const std::vector<Case> cases{
      {"ordinal past the library list", [](ByteVec& b) { b[0x5000] = 0x14; }},
      {"unknown opcode", [](ByteVec& b) { b[0x5000] = 0xE0; }},
      {"symbol without terminator", [&](ByteVec& b) { put_le(b, dyld + 20, 4, 4); }},
      {"stream outside the image", [&](ByteVec& b) { put_le(b, dyld + 16, 0x10000, 4); }},
      {"stream that wraps", [&](ByteVec& b) { put_le(b, dyld + 16, 0xFFFFFFF0, 4); }},
      {"lazy stream outside the image", [&](ByteVec& b) { put_le(b, dyld + 36, 0x100000, 4); }},
      {"ULEB of more than 64 bits",
       [](ByteVec& b) {
         b[0x5000] = 0x20;  // ordinal as ULEB: eleven continuation bytes
         // Eleven bytes with the high bit set carry 77 value bits, more than a 64-bit value holds.
         for (int i = 1; i <= 11; ++i) b[0x5000 + i] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    ByteVec b = good;
    c.spoil(b);
    const auto info = read_macho_file(b);
    ASSERT_TRUE(info.has_value()) << c.what;
    EXPECT_EQ(info->libraries, linked) << c.what;
    EXPECT_EQ(info->export_count, 3u) << c.what;
  }
}

// An image whose export trie is the given bytes.
ByteVec image_with_trie(const ByteVec& trie) {
  // A single __LINKEDIT segment, with file bytes 0x400 to 0x800, holds the trie at 0x400, and the
  // dyld info gives its exact size. finish builds a 64-bit x86-64 dynamic library of 0x800 bytes.
  testing::MachoWriter m(true, false);
  m.segment("__LINKEDIT", 0x1000, 0x1000, 0x400, 0x400);
  m.dyld_info({.export_off = 0x400, .export_size = static_cast<std::uint32_t>(trie.size())});
  m.place(0x400, trie);
  return m.finish(0x01000007, 6, 0x800);
}

std::uint32_t exports_of(const ByteVec& trie) {
  const auto info = read_macho_file(image_with_trie(trie));
  EXPECT_TRUE(info.has_value());
  // A failed read has already been reported by the EXPECT, and 0xDEAD then matches no count a test
  // checks.
  return info ? info->export_count : 0xDEAD;
}

// A chain of nodes, each with one one-letter edge to the next; only the last is terminal.
ByteVec chain_trie(std::size_t depth) {
  ByteVec t;
  for (std::size_t i = 0; i < depth; ++i) {
    // A node's child offset is written as a ULEB whose length moves where the child starts, so the
    // loop searches for an offset equal to size + 4 + its own encoded length. At size 0 that is 5,
    // a one-byte ULEB. At size 124, 129 needs two bytes and gives 130, so 130 is taken.
    std::uint64_t next = t.size() + 5;
    while (t.size() + 4 + testing::uleb(next).size() != next) ++next;
    t.insert(t.end(), {0x00, 0x01, 'a', 0x00});
    testing::append(t, testing::uleb(next));
  }
  t.insert(t.end(), {0x01, 0x00, 0x00});  // terminal: flags only
  return t;
}

// A chain 1000 nodes deep still counts its single terminal, while 1100 is too deep. Every
// malformed trie gives a count of 0 rather than a failed read.
TEST(MachoMalformed, ExportTrieWalkIsBounded) {
  EXPECT_EQ(exports_of(testing::small_trie().bytes), 3u);
  EXPECT_EQ(exports_of({0x01, 0x00, 0x00}), 1u);  // the root itself may be terminal
  EXPECT_EQ(exports_of(chain_trie(1000)), 1u);
  struct Case {
    const char* what;
    ByteVec trie;
  };
  // "Edge back to the root" points its child at offset 0. In "node that is its own child", the
  // node at 5 points to 5. In "terminal data past the trie", terminal data of 9 bytes is declared
  // with only 2 bytes after it.
  const std::vector<Case> cases{
      {"edge back to the root", {0x00, 0x01, 'a', 0x00, 0x00}},
      {"node that is its own child",
       {0x00, 0x01, 'a', 0x00, 0x05, 0x01, 0x00, 0x01, 'b', 0x00, 0x05}},
      {"two edges to one node", {0x00, 0x02, 'a', 0x00, 0x08, 'b', 0x00, 0x08, 0x01, 0x00, 0x00}},
      {"child outside the trie", {0x00, 0x01, 'a', 0x00, 0x40}},
      {"terminal data past the trie", {0x09, 0x00, 0x00}},
      {"edge label without terminator", {0x00, 0x01, 'a', 'b'}},
      {"children count cut off", {0x00}},
      {"deeper than any real trie", chain_trie(1100)},
  };
  for (const Case& c : cases) EXPECT_EQ(exports_of(c.trie), 0u) << c.what;
}

// The two flavours are a 64-bit little-endian image and a 32-bit big-endian PowerPC image. A read
// may fail; if it succeeds, every region must lie inside the buffer.
TEST(MachoMalformed, CutAndCorruptedImagesNeverReadOutside) {
  std::vector<ByteVec> images{testing::macho_exe(),
                              testing::macho_exe({.is64 = false, .big = true, .cputype = 18})};
  for (const ByteVec& good : images) {
    // Every cut within the commands and the dyld streams, a spread of the rest.
    const auto check = [](const ByteVec& b) {
      if (const auto info = read_macho_file(b)) {
        EXPECT_EQ(testing::check_regions_inside(info->regions, b.size()), "");
      }
    };
    testing::for_each_cut(
        good, {.step = [](std::size_t n) { return n + (n < 0x400 || n >= 0x5000 ? 1 : 61); }},
        check);
    const std::uint64_t commands = 32 + get_le(good, 20, 4);
    testing::for_each_corruption(
        good,
        {.values = {0x00, 0x80, 0xFF},
         .step =
             [commands](std::size_t at) { return at + (at < commands || at >= 0x5000 ? 1 : 127); }},
        check);
  }
}

TEST(MachoMalformed, CorruptedUniversalBinariesNeverReadOutside) {
  // The first slice is x86-64 at 0x1000, 0x800 bytes long, and the second is ARM64 at 0x2000,
  // 0x5400 bytes long.
  const ByteVec good = testing::fat({{0x01000007, 0x1000, 0x800}, {0x0100000C, 0x2000, 0x5400}},
                                    {{0x1000, testing::macho_slice(0x01000007, 0x800)},
                                     {0x2000, testing::macho_exe({.cputype = 0x0100000C})}});
  const auto info = read_universal(good);
  ASSERT_TRUE(info.has_value());
  // The result matches the ARM64 slice, whose own entry at 0x810 is shifted by the slice's offset
  // of 0x2000.
  EXPECT_EQ(info->entry_offset, 0x2000u + 0x810u);
  const std::vector<Library> libs{{"libSystem.B.dylib", 3}, {"libfoo.dylib", 2}};
  EXPECT_EQ(info->libraries, libs);
  EXPECT_EQ(info->export_count, 3u);
  const auto check = [](const ByteVec& b) {
    if (const auto r = read_universal(b)) {
      EXPECT_EQ(testing::check_regions_inside(r->regions, b.size()), "");
    }
  };
  testing::for_each_cut(good, {.step = [](std::size_t n) { return n + (n < 0x2400 ? 1 : 97); }},
                        check);
  testing::for_each_corruption(good, {.values = {0xFF}, .flip = true, .to = 0x2400}, check);
}

}  // namespace
}  // namespace morvale::analysis
