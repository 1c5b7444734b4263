/*
 * Tests read_pe on images built by PeBuilder: the kind label, processor name, regions and their
 * kinds, entry and import table offsets, and how the tail after the sections splits into overlay
 * and signature. Most tests start from a clean image and patch single header fields in the built
 * bytes. They check which inputs are refused outright and which damaged fields fall back to
 * defaults or are clipped to the buffer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "detail/formats/pe.hpp"
#include "support/pe_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::PeBuilder;

ByteVec filler(std::size_t n, std::uint8_t value = 0xCC) { return ByteVec(n, value); }

// Reads with extension exe unless told otherwise; the extension feeds into the kind label.
std::optional<StructureInfo> read(const ByteVec& b, std::string_view ext = "exe") {
  return read_pe(Bytes(b.data(), b.size()), ext);
}

// Three sections (.text 0x300, .rdata 0x100 and .data 0x80 bytes) with the entry 0x10 into .text.
// There are no directories, overlay or resources.
PeBuilder console_program() {
  PeBuilder pe;
  const std::uint32_t text = pe.add_section(".text", testing::SCN_TEXT, filler(0x300));
  pe.add_section(".rdata", testing::SCN_RDATA, filler(0x100, 1));
  pe.add_section(".data", testing::SCN_DATA, filler(0x80, 2));
  pe.entry_point = text + 0x10;
  return pe;
}

TEST(PeReader, ReadsAConsoleProgramsRegionsAndEntry) {
  const PeBuilder pe = console_program();
  const auto info = read(pe.build());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->family, Family::Pe);
  EXPECT_EQ(info->kind_label, "PE32 console application");
  EXPECT_EQ(info->arch_label, "x86");
  // The headers region runs from 0 to the start of the first section's raw data, and each
  // section's kind follows its flags.
  const std::vector<RegionSpan> want = {
      {"headers", 0, pe.raw_offset(0), RegionKind::Header},
      {".text", pe.raw_offset(0), 0x300, RegionKind::Code},
      {".rdata", pe.raw_offset(1), 0x100, RegionKind::ReadOnly},
      {".data", pe.raw_offset(2), 0x80, RegionKind::Data},
  };
  EXPECT_EQ(info->regions, want);
  // The entry RVA is translated to a file offset through .text.
  EXPECT_EQ(info->entry_offset, pe.raw_offset(0) + 0x10);
  // With no directories and no version resource, every optional field is absent.
  EXPECT_FALSE(info->import_table_offset);
  EXPECT_TRUE(info->libraries.empty());
  EXPECT_EQ(info->export_count, 0u);
  EXPECT_FALSE(info->product);
  EXPECT_FALSE(info->company);
  EXPECT_FALSE(info->version);
}

// One expected kind label for a combination of bitness, file characteristics, subsystem, file
// extension and presence of a CLR directory.
struct LabelCase {
  bool is64;
  std::uint16_t characteristics;
  std::uint16_t subsystem;
  const char* ext;
  bool clr;
  const char* label;
};

class PeLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(PeLabel, FollowsDllBitExtensionSubsystemAndClrHeader) {
  const LabelCase& c = GetParam();
  PeBuilder pe = console_program();
  pe.is64 = c.is64;
  pe.machine = c.is64 ? 0x8664 : 0x14C;
  pe.characteristics = c.characteristics;
  pe.subsystem = c.subsystem;
  // Directory 14 is the CLR header.
  if (c.clr) pe.set_directory(14, 0x2000, 0x48);
  const auto info = read(pe.build(), c.ext);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind_label, c.label);
}

// Subsystem 3 reads as console, 2 as GUI and 1 as native. 10 and 13 read as EFI whatever the
// extension, and 0 or 14 as a plain executable. Rows with 0x2000 in the characteristics are DLLs
// named after the extension, with sys and subsystem 1 giving a driver; without 0x2000, sys stays a
// native image. A CLR directory overrides both: library with 0x2000, application without.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PeLabel,
    ::testing::Values(LabelCase{false, 0x0102, 3, "exe", false, "PE32 console application"},
                      LabelCase{true, 0x0022, 2, "exe", false, "PE32+ GUI application"},
                      LabelCase{true, 0x0022, 1, "exe", false, "PE32+ native image"},
                      LabelCase{true, 0x0022, 10, "efi", false, "PE32+ EFI image"},
                      LabelCase{false, 0x0102, 13, "", false, "PE32 EFI image"},
                      LabelCase{false, 0x0102, 0, "exe", false, "PE32 executable"},
                      LabelCase{false, 0x0102, 14, "exe", false, "PE32 executable"},
                      LabelCase{true, 0x2022, 2, "dll", false, "PE32+ DLL"},
                      LabelCase{true, 0x2022, 1, "sys", false, "PE32+ driver"},
                      LabelCase{false, 0x2102, 2, "ocx", false, "PE32 ActiveX control"},
                      LabelCase{false, 0x2102, 2, "cpl", false, "PE32 Control Panel item"},
                      LabelCase{false, 0x0102, 1, "sys", false, "PE32 native image"},
                      LabelCase{false, 0x2102, 3, "sys", true, ".NET library (PE32)"},
                      LabelCase{true, 0x2022, 3, "dll", true, ".NET library (PE32+)"},
                      LabelCase{false, 0x0102, 3, "exe", true, ".NET application (PE32)"}));

TEST(PeReader, ClrDirectoryWithZeroRvaOrSizeIsNotDotNet) {
  // A zero in either the RVA or the size leaves a plain console application.
  for (const auto& [rva, size] : {std::pair{0u, 0x48u}, std::pair{0x2000u, 0u}}) {
    PeBuilder pe = console_program();
    pe.set_directory(14, rva, size);
    const auto info = read(pe.build());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind_label, "PE32 console application");
  }
}

TEST(PeReader, NamesTheProcessor) {
  // Three machine values share the ARM label. Values not listed, 0 included, give unknown CPU.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x14C, "x86"},      {0x1C0, "ARM"},           {0x1C2, "ARM"},          {0x1C4, "ARM"},
      {0x200, "IA-64"},    {0xEBC, "EFI byte code"}, {0x5064, "RISC-V 64"},   {0x8664, "x86-64"},
      {0xA641, "ARM64EC"}, {0xAA64, "ARM64"},        {0x1234, "unknown CPU"}, {0, "unknown CPU"},
  };
  for (const auto& [machine, label] : cases) {
    PeBuilder pe = console_program();
    pe.machine = machine;
    const auto info = read(pe.build());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->arch_label, label) << std::hex << machine;
  }
}

// The tail after the sections of console_program(), whose last section ends at 0x880: overlay
// and Authenticode signature (directory 4, a file offset) in the order they lie.
struct TailCase {
  const char* what;
  std::function<ByteVec()> bytes;
  std::vector<RegionSpan> tail;  // the regions after the headers and the three sections
};

const std::vector<TailCase>& tail_cases() {
  // Built once on first use; each case's function returns fresh bytes on every call.
  static const std::vector<TailCase> cases{
      {"a signed image splits the tail around the certificate",
       [] {
         PeBuilder pe = console_program();
         // Overlay, certificate and trailer lie back to back. 0x880 + 0x40 = 0x8C0 starts the
         // signature, and 0x8C0 + 0x90 = 0x950 starts the second overlay.
         pe.overlay = filler(0x40, 7);
         pe.certificate = filler(0x90, 8);
         pe.trailer = filler(0x20, 9);
         return pe.build();
       },
       {{"overlay", 0x880, 0x40, RegionKind::Overlay},
        {"Authenticode signature", 0x8C0, 0x90, RegionKind::Signature},
        {"overlay", 0x950, 0x20, RegionKind::Overlay}}},
      {"a certificate right after the sections leaves no empty overlay",
       [] {
         PeBuilder pe = console_program();
         pe.certificate = filler(0x90, 8);
         return pe.build();
       },
       {{"Authenticode signature", 0x880, 0x90, RegionKind::Signature}}},
      {"a certificate running past the end is cut",
       [] {
         PeBuilder pe = console_program();
         pe.certificate = filler(0x90, 8);
         ByteVec b = pe.build();
         // Directory 4 of a PE32 image sits after 24 bytes of signature and COFF header, 96 of
         // optional header and 8 bytes per earlier directory. Its size field is 4 bytes in.
         const std::size_t table = pe.e_lfanew + 24 + 96 + 8 * 4;
         testing::put_u32(b, table + 4, 0xFFFFFFF0);  // size far beyond the file
         return b;
       },
       {{"Authenticode signature", 0x880, 0x90, RegionKind::Signature}}},
      {"a certificate inside the last section is ignored",
       [] {
         PeBuilder pe = console_program();
         pe.overlay = filler(0x100, 7);
         // The certificate offset points inside .data, so no signature is reported and the whole
         // tail is overlay.
         pe.set_directory(4, pe.raw_offset(2) + 4, 0x40);
         return pe.build();
       },
       {{"overlay", 0x880, 0x100, RegionKind::Overlay}}},
  };
  return cases;
}

TEST(PeReader, OverlayAndCertificateFollowTheSections) {
  // The tail offsets in every case assume that the sections end here.
  ASSERT_EQ(console_program().sections_end(), 0x880u);
  for (const TailCase& c : tail_cases()) {
    const auto info = read(c.bytes());
    ASSERT_TRUE(info) << c.what;
    // Headers and the three sections come first, followed by exactly the expected tail regions.
    ASSERT_EQ(info->regions.size(), 4 + c.tail.size()) << c.what;
    EXPECT_EQ(std::vector(info->regions.begin() + 4, info->regions.end()), c.tail) << c.what;
    EXPECT_EQ(info->kind_label, "PE32 console application") << c.what;
  }
}

// One 88-byte section after 512 header bytes: 600 bytes before the tail.
PeBuilder thousand_byte_base() {
  PeBuilder pe;
  pe.add_section(".text", testing::SCN_TEXT, filler(88));
  return pe;
}

TEST(PeReader, PayloadWhenOverlayExceedsTwoFifthsOfTheFile) {
  struct Case {
    std::size_t overlay, certificate, trailer;
    const char* label;
  };
  // The file is 600 bytes plus the tail. Payload is reported only when overlay bytes, signature
  // excluded, exceed two fifths of the whole file. 400 of 1,000 is exactly 2/5 and not enough, 401
  // of 1,001 is enough, and 200 + 300 = 500 of 1,200 is enough too.
  const Case cases[] = {
      {400, 0, 0, "PE32 console application"},
      {401, 0, 0, "PE32 console application + payload"},
      {0, 400, 0, "PE32 console application"},    // a signature is never payload
      {100, 300, 1, "PE32 console application"},  // 101 overlay bytes of 1001
      {200, 100, 300, "PE32 console application + payload"},
  };
  for (const Case& c : cases) {
    PeBuilder pe = thousand_byte_base();
    ASSERT_EQ(pe.sections_end(), 600u);
    pe.overlay = filler(c.overlay, 1);
    pe.certificate = filler(c.certificate, 2);
    pe.trailer = filler(c.trailer, 3);
    const auto info = read(pe.build());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind_label, c.label) << c.overlay << "/" << c.certificate << "/" << c.trailer;
  }
}

TEST(PeReader, SectionNamesKindsAndEmptyNames) {
  PeBuilder pe;
  // An empty name becomes 'section N', where N counts only sections that give a region. The third
  // section added is therefore section 2, because .bss gives none.
  pe.add_section("", testing::SCN_RDATA, filler(16));
  pe.add_section(".bss", testing::SCN_DATA, {});  // no raw bytes: no region, not counted
  pe.add_section("", testing::SCN_DATA, filler(16));
  // .RSRC and .Reloc are recognised whatever their letter case.
  pe.add_section(".RSRC", testing::SCN_RDATA, filler(16));
  pe.add_section(".Reloc", testing::SCN_RDATA, filler(16));
  pe.add_section(".debug$S", testing::SCN_RDATA, filler(16));
  // '/4' with read-only data flags is taken as debug, but the later '/4' with code flags is code,
  // so code flags win over the name.
  pe.add_section("/4", testing::SCN_RDATA, filler(16));
  pe.add_section(".data", testing::SCN_DATA, filler(16));
  // Duplicate names each keep their own region.
  pe.add_section(".data", testing::SCN_DATA, filler(16));
  pe.add_section("/4", testing::SCN_TEXT, filler(16));
  pe.add_section(".x", 0x20, filler(16));  // IMAGE_SCN_CNT_CODE alone makes code
  const auto info = read(pe.build());
  ASSERT_TRUE(info);
  std::vector<std::pair<std::string, RegionKind>> got;
  for (const RegionSpan& r : info->regions) got.emplace_back(r.name, r.kind);
  const std::vector<std::pair<std::string, RegionKind>> want = {
      {"headers", RegionKind::Header},
      {"section 1", RegionKind::ReadOnly},
      {"section 2", RegionKind::Data},
      {".RSRC", RegionKind::Resources},
      {".Reloc", RegionKind::Relocations},
      {".debug$S", RegionKind::Debug},
      {"/4", RegionKind::Debug},
      {".data", RegionKind::Data},
      {".data", RegionKind::Data},
      {"/4", RegionKind::Code},
      {".x", RegionKind::Code},
  };
  EXPECT_EQ(got, want);
}

TEST(PeReader, SectionNameKeepsEightBytesAndDropsTrailingZeros) {
  PeBuilder pe;
  pe.add_section(".textbss", testing::SCN_TEXT, filler(16));
  // The embedded zero stays part of the name and only trailing zeros are dropped. .textbss fills
  // all eight name bytes with no terminator and is kept whole.
  pe.add_section(std::string("a\0b", 3), testing::SCN_RDATA, filler(16));
  pe.add_section("\xFF\xFEx", testing::SCN_RDATA, filler(16));
  const auto info = read(pe.build());
  ASSERT_TRUE(info);
  ASSERT_EQ(info->regions.size(), 4u);
  EXPECT_EQ(info->regions[1].name, ".textbss");
  EXPECT_EQ(info->regions[2].name, std::string("a\0b", 3));
  // Each invalid byte becomes the UTF-8 replacement character EF BF BD, while the valid x is kept.
  EXPECT_EQ(info->regions[3].name, "\xEF\xBF\xBD\xEF\xBF\xBDx");
}

TEST(PeReader, ReadsAtMostNinetySixSectionHeaders) {
  PeBuilder pe;
  for (int i = 0; i < 100; ++i)
    pe.add_section(".s" + std::to_string(i), testing::SCN_RDATA, filler(4));
  ByteVec b = pe.build();
  // Offset 6 past the PE signature holds the section count, which now claims 200 where only 100
  // headers exist.
  testing::put_u16(b, pe.e_lfanew + 6, 200);
  const auto info = read(b);
  ASSERT_TRUE(info);
  // The regions are the headers, 96 sections and one overlay.
  ASSERT_EQ(info->regions.size(), 1u + 96u + 1u);
  EXPECT_EQ(info->regions[96].name, ".s95");
  // Sections 96 to 99 are never read: their bytes become overlay.
  EXPECT_EQ(info->regions.back(),
            (RegionSpan{"overlay", pe.raw_offset(95) + 4, b.size() - pe.raw_offset(95) - 4,
                        RegionKind::Overlay}));
}

TEST(PeReader, SectionHeaderCutAfterItsNameIsNotAPe) {
  PeBuilder pe = console_program();
  ByteVec b = pe.build();
  // Cuts the second section header 20 bytes in, past its 8-byte name.
  b.resize(pe.section_header_at(1) + 20);
  EXPECT_FALSE(read(b));
}

TEST(PeReader, HeadersBeforeOneWithoutItsNameStand) {
  PeBuilder pe = console_program();
  ByteVec b = pe.build();
  // Cuts the second section header 7 bytes in, inside its name.
  b.resize(pe.section_header_at(1) + 7);
  const auto info = read(b);
  ASSERT_TRUE(info);
  // Only .text was read; it lies past the cut, so it gives no region but still maps the entry.
  ASSERT_EQ(info->regions.size(), 1u);
  EXPECT_EQ(info->regions[0], (RegionSpan{"headers", 0, b.size(), RegionKind::Header}));
  // The entry is mapped from the header just read, not from section bytes, so the cut does not
  // affect it.
  EXPECT_EQ(info->entry_offset, pe.raw_offset(0) + 0x10);
}

TEST(PeReader, RejectsWhatIsNotAPe) {
  const ByteVec good = console_program().build();
  ByteVec bad_signature = good;
  // Each copy breaks one check. The copies damage the PE signature, aim the pointer at 0x3C far
  // past the file, end the buffer 23 bytes past 0x80, spoil the MZ magic, and leave a file of 63
  // bytes.
  bad_signature[0x81] = 'X';
  ByteVec far_pointer = good;
  testing::put_u32(far_pointer, 0x3C, 0xFFFFFFF0);
  ByteVec short_header = good;
  short_header.resize(0x80 + 23);
  ByteVec not_mz = good;
  not_mz[0] = 'Z';
  ByteVec tiny = {'M', 'Z'};
  tiny.resize(63, 0x20);
  for (const ByteVec* b : {&bad_signature, &far_pointer, &short_header, &not_mz, &tiny})
    EXPECT_FALSE(read(*b));
}

TEST(PeReader, OptionalFieldsOutsideTheBufferTakeDefaults) {
  PeBuilder pe = console_program();
  pe.subsystem = 2;
  ByteVec b = pe.build();
  b.resize(pe.e_lfanew + 30);  // COFF header and Magic only
  // With zero sections, no section header is read past the cut.
  testing::put_u16(b, pe.e_lfanew + 6, 0);
  const auto info = read(b);
  ASSERT_TRUE(info);
  // The subsystem lies beyond the cut, so it reads as 0 even though the builder set 2.
  EXPECT_EQ(info->kind_label, "PE32 executable");  // subsystem 0
  EXPECT_FALSE(info->entry_offset);
  ASSERT_EQ(info->regions.size(), 1u);
  EXPECT_EQ(info->regions[0].size, b.size());  // min(n, 1024)
}

TEST(PeReader, HeadersRegionIsAtLeastSixtyFourBytesAndStopsAtTheFirstSection) {
  PeBuilder pe = console_program();
  ByteVec b = pe.build();
  // SizeOfHeaders lies 60 bytes into the optional header.
  const std::size_t soh_at = pe.e_lfanew + 24 + 60;
  testing::put_u32(b, soh_at, 16);
  auto info = read(b);
  ASSERT_TRUE(info);
  // A declared 16 is raised to the 64-byte minimum.
  EXPECT_EQ(info->regions[0].size, 64u);
  testing::put_u32(b, soh_at, 0x10000);
  info = read(b);
  ASSERT_TRUE(info);
  // A declared 0x10000 is cut back to where the first section's raw data starts.
  EXPECT_EQ(info->regions[0].size, pe.raw_offset(0));
}

TEST(PeReader, SectionRunningPastTheEndIsCut) {
  PeBuilder pe = console_program();
  ByteVec b = pe.build();
  // Only 0x10 bytes of .data remain in the file.
  b.resize(pe.raw_offset(2) + 0x10);
  const auto info = read(b);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->regions.back(), (RegionSpan{".data", pe.raw_offset(2), 0x10, RegionKind::Data}));
}

TEST(PeReader, ImportTableOffsetGoesThroughTheSections) {
  PeBuilder pe = console_program();
  // An import RVA 0x20 into .rdata maps to 0x20 past .rdata's raw offset.
  pe.set_directory(1, pe.sections[1].virtual_address + 0x20, 0x28);
  auto info = read(pe.build());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->import_table_offset, pe.raw_offset(1) + 0x20);
  // A zero size counts as no import table.
  pe.set_directory(1, pe.sections[1].virtual_address + 0x20, 0);
  info = read(pe.build());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->import_table_offset);
}

TEST(PeReader, EntryPointOutsideEverySectionAndTheHeadersIsAbsent) {
  PeBuilder pe = console_program();
  // 0x900000 falls in no section and beyond the headers.
  pe.entry_point = 0x900000;
  auto info = read(pe.build());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->entry_offset);
  // 0x40 lies in the headers, which map at RVA 0, so the file offset equals the RVA.
  pe.entry_point = 0x40;
  info = read(pe.build());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->entry_offset, 0x40u);
}

}  // namespace
}  // namespace morvale::analysis
