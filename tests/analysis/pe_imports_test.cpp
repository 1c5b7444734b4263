/*
 * Tests reading PE import and export tables. pe_imports gives per-library import counts and the
 * export name count, parse_pe_tables gives the raw per-thunk entries, and read_pe gives the whole
 * structure record. Images are built with PeBuilder and then damaged by patching 32-bit fields at
 * known offsets, or by cutting or growing the file. The tests check that bad tables are refused,
 * that the refusal is confined to the import and export data, and that cut or corrupted images
 * still give sound results.
 */
#include <gtest/gtest.h>

#include <functional>

#include "detail/exe/pe_parser.hpp"
#include "detail/formats/pe.hpp"
#include "support/pe_builder.hpp"
#include "support/sweep.hpp"
#include "support/analysis_invariants.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::ImportLibrary;
using testing::PeBuilder;

Bytes view(const ByteVec& b) { return Bytes(b.data(), b.size()); }

// Four descriptors, where an empty function name means import by ordinal. KERNEL32.dll and
// kernel32.DLL differ only in ASCII case.
const std::vector<ImportLibrary> SAMPLE_IMPORTS = {
    {"KERNEL32.dll", {{"CreateFileW", 1}, {"ReadFile", 2}, {"", 17}}},
    {"user32.dll", {{"MessageBoxW", 3}}},
    {"kernel32.DLL", {{"CloseHandle", 4}}},
    {"ws2_32.dll", {{"", 23}, {"", 115}}},
};

// A program (or DLL) with code, an import section, an export section and a version resource.
struct SampleImage {
  PeBuilder pe;
  // Layout of the built import section; lookup_at gives each library's lookup table offset inside
  // it.
  testing::ImportSection imports;
  // Index of .idata among the sections: 1 after .text in sample_image, 0 in imports_at_end.
  std::size_t import_section_index = 1;
  // The built file, which the damage cases patch in place.
  ByteVec bytes;
};

// Sections are added in the order .text, .idata, .edata (only when there are exports) and .rsrc,
// so with the default exports .edata is section 2. Directory 1 names the import table and
// directory 0 the export table. The version resource supplies the company and product strings that
// read_pe reports.
SampleImage sample_image(bool is64, const std::vector<ImportLibrary>& libs = SAMPLE_IMPORTS,
                         const std::vector<std::string>& exports = {"Alpha", "Beta", "Gamma"}) {
  SampleImage s;
  s.pe.is64 = is64;
  s.pe.machine = is64 ? 0x8664 : 0x14C;
  s.pe.characteristics = is64 ? 0x2022 : 0x2102;
  s.pe.entry_point = s.pe.add_section(".text", testing::SCN_TEXT, ByteVec(0x200, 0xC3));
  // The RVA is taken before the section is added, because the import section is built for the
  // address it will be mapped at.
  const std::uint32_t idata = s.pe.next_rva();
  s.imports = testing::import_section(idata, libs, is64);
  s.pe.add_section(".idata", testing::SCN_DATA, s.imports.bytes);
  s.pe.set_directory(1, idata, s.imports.directory_size);
  if (!exports.empty()) {
    const std::uint32_t edata = s.pe.next_rva();
    const ByteVec e = testing::export_section(edata, "sample.dll", exports, 5);
    s.pe.add_section(".edata", testing::SCN_RDATA, e);
    s.pe.set_directory(0, edata, static_cast<std::uint32_t>(e.size()));
  }
  s.pe.add_section(".rsrc", testing::SCN_RDATA,
                   testing::version_resource(
                       {{u"CompanyName", u"Example Corp"}, {u"FileDescription", u"Sample"}}));
  s.bytes = s.pe.build();
  return s;
}

// Offset in the built file of a byte inside the import section.
std::size_t in_idata(const SampleImage& s, std::size_t at) {
  return s.pe.raw_offset(s.import_section_index) + at;
}

// KERNEL32.dll counts its own 3 imports plus the 1 from kernel32.DLL, under the spelling seen
// first. Order follows first appearance.
const std::vector<Library> SAMPLE_LIBRARIES = {
    {"KERNEL32.dll", 4}, {"user32.dll", 1}, {"ws2_32.dll", 2}};

TEST(PeImports, GroupsImportsByLibraryIgnoringAsciiCase) {
  for (bool is64 : {false, true}) {
    const SampleImage s = sample_image(is64);
    const auto result = pe_imports(view(s.bytes));
    ASSERT_TRUE(result) << is64;
    EXPECT_EQ(result->first, SAMPLE_LIBRARIES) << is64;
    // The second member is the export name count: Alpha, Beta and Gamma.
    EXPECT_EQ(result->second, 3u) << is64;
  }
}

TEST(PeImports, ParserKeepsTableOrderNamesAndOrdinals) {
  const SampleImage s = sample_image(true);
  const auto tables = parse_pe_tables(view(s.bytes));
  ASSERT_TRUE(tables);
  // Seven thunks in descriptor order, one entry each, with no grouping of libraries.
  ASSERT_EQ(tables->imports.size(), 7u);
  EXPECT_EQ(tables->imports[0].library, "KERNEL32.dll");
  EXPECT_EQ(tables->imports[0].name, "CreateFileW");
  EXPECT_EQ(tables->imports[0].hint, 1);
  EXPECT_TRUE(tables->imports[2].by_ordinal);
  EXPECT_EQ(tables->imports[2].ordinal, 17);
  EXPECT_EQ(tables->imports[4].library, "kernel32.DLL");
  EXPECT_EQ(tables->imports[6].ordinal, 115);
  const std::vector<std::string_view> libs = {"KERNEL32.dll", "user32.dll", "kernel32.DLL",
                                              "ws2_32.dll"};
  EXPECT_EQ(tables->libraries, libs);
  const std::vector<std::string_view> exports = {"Alpha", "Beta", "Gamma"};
  EXPECT_EQ(tables->exports, exports);
}

TEST(PeImports, LibrariesWithoutImportsAreListedWithCountZero) {
  // Passing no exports leaves out .edata, so the export count is zero as well.
  const SampleImage s = sample_image(false, {{"a.dll", {}}, {"B.dll", {}}, {"A.DLL", {}}}, {});
  const auto result = pe_imports(view(s.bytes));
  ASSERT_TRUE(result);
  // Each descriptor with an empty lookup list keeps its own entry with count 0, in file order.
  const std::vector<Library> want = {{"a.dll", 0}, {"B.dll", 0}, {"A.DLL", 0}};
  EXPECT_EQ(result->first, want);
  EXPECT_EQ(result->second, 0u);
}

TEST(PeImports, ImageWithoutDirectoriesHasNoLibraries) {
  PeBuilder pe;
  // No directories are set, so there is no import table at all. The expected outcome is success
  // with an empty list, not failure.
  pe.add_section(".text", testing::SCN_TEXT, ByteVec(64, 0x90));
  const ByteVec b = pe.build();
  const auto result = pe_imports(view(b));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->first.empty());
  EXPECT_EQ(result->second, 0u);
}

TEST(PeImports, CaseFoldingIsAsciiOnly) {
  const SampleImage s =
      sample_image(false, {{"\xC3\x84.dll", {{"f", 0}}}, {"\xC3\xA4.dll", {{"g", 0}}}}, {});
  const auto result = pe_imports(view(s.bytes));
  ASSERT_TRUE(result);
  const std::vector<Library> want = {{"\xC3\x84.dll", 1}, {"\xC3\xA4.dll", 1}};
  EXPECT_EQ(result->first, want);
}

TEST(PeImports, ReadPeCarriesLibrariesAndExportCount) {
  const SampleImage s = sample_image(true);
  const auto info = read_pe(view(s.bytes), "dll");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind_label, "PE32+ DLL");
  EXPECT_EQ(info->libraries, SAMPLE_LIBRARIES);
  EXPECT_EQ(info->export_count, 3u);
  // The import table offset is the file offset of .idata, where the descriptors start.
  EXPECT_EQ(info->import_table_offset, s.pe.raw_offset(1));
}

// Damage to the import or export tables that the parser must refuse.
struct Damage {
  const char* what;
  // Patches a copy of the clean image in place.
  std::function<void(SampleImage&)> apply;
};

void set32(SampleImage& s, std::size_t file_at, std::uint32_t v) {
  testing::put_u32(s.bytes, file_at, v);
}

// RVA at which .idata is mapped, used to turn an offset inside it into an RVA.
std::uint32_t idata_rva(const SampleImage& s) {
  return s.pe.sections[s.import_section_index].virtual_address;
}

// File offset of data directory `index`. After the 4-byte signature and 20-byte COFF header come
// 96 (PE32) or 112 (PE32+) bytes of optional header, then 8 bytes per directory.
std::size_t directory_at(const PeBuilder& pe, std::size_t index) {
  return pe.e_lfanew + (pe.is64 ? 136 : 120) + 8 * index;
}

// Offsets inside .idata follow the 20-byte import descriptor: 0 holds the lookup table RVA, 12 the
// name RVA and 16 the address table RVA. So 12 is the first library's name, and 20 and 36 are the
// second descriptor's lookup and address tables. In the export directory at the start of .edata,
// 24 holds the name count and 32 the name pointer table RVA.
std::vector<Damage> damages() {
  return {
      {"import directory outside every section",
       [](SampleImage& s) { set32(s, directory_at(s.pe, 1), 0x7000000); }},
      {"library name outside every section",
       [](SampleImage& s) { set32(s, in_idata(s, 12), 0x7000000); }},
      {"lookup table outside every section",
       [](SampleImage& s) { set32(s, in_idata(s, 20), 0x7000000); }},
      {"hint/name outside every section",
       [](SampleImage& s) { set32(s, in_idata(s, s.imports.lookup_at[0]), 0x7000000); }},
      {"name RVA with high bits set",
       [](SampleImage& s) {
         // On a 64-bit image a thunk is 8 bytes. This value sets bit 32, so it is no longer a
         // 32-bit RVA, while the ordinal flag in the top bit stays clear.
         testing::put_u64(s.bytes, in_idata(s, s.imports.lookup_at[0]), 0x100000000ull | 0x10);
       }},
      {"descriptor repeating an earlier lookup table",
       [](SampleImage& s) {
         set32(s, in_idata(s, 20),
               idata_rva(s) + static_cast<std::uint32_t>(s.imports.lookup_at[0]));
       }},
      {"descriptor without lookup table",
       [](SampleImage& s) {
         // Zeroing both table RVAs leaves the second descriptor with nothing to read while its
         // name remains.
         set32(s, in_idata(s, 20), 0);
         set32(s, in_idata(s, 36), 0);
       }},
      {"export name count beyond the file",
       [](SampleImage& s) { set32(s, s.pe.raw_offset(2) + 24, 0x80000); }},
      {"export name count beyond the cap",
       [](SampleImage& s) { set32(s, s.pe.raw_offset(2) + 24, 0xFFFFFFF); }},
      {"export name pointer outside every section",
       [](SampleImage& s) { set32(s, s.pe.raw_offset(2) + 32, 0x7000000); }},
      {"export directory outside every section",
       [](SampleImage& s) { set32(s, directory_at(s.pe, 0), 0x7000000); }},
  };
}

TEST(PeImports, DamagedTablesFailTheImportReadOnly) {
  // The clean read is the reference for everything the damage must leave unchanged.
  const SampleImage clean = sample_image(true);
  const auto clean_info = read_pe(view(clean.bytes), "dll");
  ASSERT_TRUE(clean_info);
  ASSERT_FALSE(clean_info->libraries.empty());
  for (const Damage& d : damages()) {
    // The whole image is copied, builder included, so each damage starts from clean bytes.
    SampleImage s = clean;
    d.apply(s);
    // pe_imports must refuse, yet read_pe must still succeed. Only the libraries and export count
    // are emptied; regions, label and version strings match the clean image.
    EXPECT_FALSE(pe_imports(view(s.bytes))) << d.what;
    const auto info = read_pe(view(s.bytes), "dll");
    ASSERT_TRUE(info) << d.what;
    EXPECT_TRUE(info->libraries.empty()) << d.what;
    EXPECT_EQ(info->export_count, 0u) << d.what;
    EXPECT_EQ(info->regions, clean_info->regions) << d.what;
    EXPECT_EQ(info->kind_label, clean_info->kind_label) << d.what;
    EXPECT_EQ(info->company, "Example Corp") << d.what;
    EXPECT_EQ(info->product, "Sample") << d.what;
  }
}

// An image whose only section is the import section, so that its end is the end of the file.
SampleImage imports_at_end(const std::vector<ImportLibrary>& libs) {
  SampleImage s;
  // The import section is the only section, so its index is 0 and nothing lies behind it.
  s.import_section_index = 0;
  const std::uint32_t idata = s.pe.next_rva();
  s.imports = testing::import_section(idata, libs, false);
  s.pe.add_section(".idata", testing::SCN_DATA, s.imports.bytes);
  s.pe.set_directory(1, idata, s.imports.directory_size);
  s.bytes = s.pe.build();
  return s;
}

TEST(PeImports, NameWithoutTerminatorFails) {
  SampleImage s = imports_at_end({{"k.dll", {{"f", 0}}}, {"LASTNAME", {}}});
  s.bytes.pop_back();  // the last library name loses its terminator at the end of the file
  // Confirms that the unterminated name really ends at the end of the file.
  ASSERT_EQ(s.bytes.back(), 'E');
  EXPECT_FALSE(pe_imports(view(s.bytes)));
  // Restoring the terminator makes the same image readable again, so the failure came from the
  // missing zero alone.
  s.bytes.push_back(0);
  EXPECT_TRUE(pe_imports(view(s.bytes)));
}

TEST(PeImports, ThunkListWithoutEndFails) {
  SampleImage s = imports_at_end({{"k.dll", {{"", 1}, {"", 2}}}});
  // Fill everything after the lookup table with ordinal thunks, up to the end of the file.
  for (std::size_t at = in_idata(s, s.imports.lookup_at[0]); at + 4 <= s.bytes.size(); at += 4) {
    // 0x80000001 is a 32-bit thunk with the ordinal flag set, so it is never the zero that ends a
    // list.
    set32(s, at, 0x80000001);
  }
  EXPECT_FALSE(pe_imports(view(s.bytes)));
}

TEST(PeImports, DescriptorTableWithoutEndFails) {
  SampleImage s = imports_at_end({{"k.dll", {{"", 1}}}});
  // A copy of the one descriptor as the file's last 20 bytes: no closing entry can follow.
  const std::size_t copy_at = s.bytes.size();
  // Appends bytes 0 to 20 of .idata, the only descriptor, to the end of the file.
  s.bytes.insert(s.bytes.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(in_idata(s, 0)),
                 s.bytes.begin() + static_cast<std::ptrdiff_t>(in_idata(s, 20)));
  // Offset 16 of a section header holds its raw data size; growing it brings the copy inside
  // .idata.
  testing::put_u32(s.bytes, s.pe.section_header_at(0) + 16,
                   static_cast<std::uint32_t>(s.bytes.size() - in_idata(s, 0)));
  // The directory still points at the original table, so the image reads fine before the directory
  // is moved.
  ASSERT_TRUE(pe_imports(view(s.bytes)));
  // Points the import directory at the copy. Its RVA is .idata's RVA plus the copy's distance from
  // the section start.
  testing::put_u32(s.bytes, directory_at(s.pe, 1),
                   idata_rva(s) + static_cast<std::uint32_t>(copy_at - in_idata(s, 0)));
  EXPECT_FALSE(pe_imports(view(s.bytes)));
}

TEST(PeImports, HugeImportCountsAreCapped) {
  // Hundreds of thousands of ordinal imports sharing one lookup table: over the cap, refused.
  SampleImage s = imports_at_end({{"k.dll", {{"", 1}}}});
  // File offset of the one library's lookup table.
  const std::size_t table = in_idata(s, s.imports.lookup_at[0]);
  const std::size_t entries = PE_MAX_IMPORTS + 1;
  // Makes room for `entries` thunks plus a zero that ends the list, then stretches the section's
  // raw size to cover the grown file.
  s.bytes.resize(table + 4 * (entries + 1), 0);
  testing::put_u32(s.bytes, s.pe.section_header_at(0) + 16,
                   static_cast<std::uint32_t>(s.bytes.size() - in_idata(s, 0)));
  // PE_MAX_IMPORTS + 1 ordinal thunks, followed by the zero that resize left.
  for (std::size_t i = 0; i < entries; ++i) set32(s, table + 4 * i, 0x80000001);
  EXPECT_FALSE(pe_imports(view(s.bytes)));
  set32(s, table + 4 * (entries - 1), 0);  // exactly at the cap: accepted
  const auto result = pe_imports(view(s.bytes));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->first.size(), 1u);
  // All PE_MAX_IMPORTS thunks are counted for the one library.
  EXPECT_EQ(result->first[0].count, PE_MAX_IMPORTS);
}

TEST(PeImports, ManyThunksNamingOneLongNameStayWithinTheScanBudget) {
  // Each thunk points at the same 4000-byte name: the name scans add up past the budget.
  SampleImage s = imports_at_end({{"k.dll", {{std::string(4000, 'x'), 0}}}});
  const std::size_t table = in_idata(s, s.imports.lookup_at[0]);
  std::uint32_t thunk = 0;
  // Reads the first 4-byte lookup entry, which points at the 4000-byte name, assembling it low
  // byte first.
  for (int k = 3; k >= 0; --k) thunk = (thunk << 8) | s.bytes[table + static_cast<std::size_t>(k)];
  const std::size_t entries = 20000;
  const std::size_t moved = s.bytes.size();
  // A new table of 20,000 copies of that thunk plus a zero end is appended at the old end of the
  // file.
  s.bytes.resize(moved + 4 * (entries + 1), 0);
  testing::put_u32(s.bytes, s.pe.section_header_at(0) + 16,
                   static_cast<std::uint32_t>(s.bytes.size() - in_idata(s, 0)));
  for (std::size_t i = 0; i < entries; ++i) set32(s, moved + 4 * i, thunk);
  // Offset 0 of the first descriptor holds its lookup table RVA, which now names the appended
  // table. 20,000 scans of 4,000 bytes would read 80,000,000 bytes in all.
  set32(s, in_idata(s, 0), idata_rva(s) + static_cast<std::uint32_t>(moved - in_idata(s, 0)));
  EXPECT_FALSE(pe_imports(view(s.bytes)));
}

TEST(PeImports, HeadersMappedImportsAreRead) {
  // Tiny images keep their import table inside the headers, which map at RVA 0.
  PeBuilder pe;
  pe.add_section(".text", testing::SCN_TEXT, ByteVec(16, 0x90));
  ByteVec b = pe.build();
  const std::uint32_t at = 0x1A8;  // free space after the section table
  const testing::ImportSection imports =
      testing::import_section(at, {{"tiny.dll", {{"Go", 0}}}}, false);
  // The headers map at RVA 0, so 0x1A8 serves as both file offset and RVA, provided the table ends
  // before SizeOfHeaders.
  ASSERT_LT(at + imports.bytes.size(), pe.size_of_headers());
  std::copy(imports.bytes.begin(), imports.bytes.end(), b.begin() + at);
  testing::put_u32(b, directory_at(pe, 1), at);
  testing::put_u32(b, directory_at(pe, 1) + 4, imports.directory_size);
  const auto result = pe_imports(view(b));
  ASSERT_TRUE(result);
  const std::vector<Library> want = {{"tiny.dll", 1}};
  EXPECT_EQ(result->first, want);
}

TEST(PeImports, EveryTruncationIsRefusedOrReadWithoutFault) {
  // Cutting the image anywhere must never read outside the buffer (checked under the sanitisers).
  const SampleImage s = sample_image(false);
  // Tries every seventh length from 0 up to the full size.
  for (std::size_t n = 0; n <= s.bytes.size(); n += 7) {
    const ByteVec cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const auto result = pe_imports(view(cut));
    // A cut before .idata starts loses every descriptor, so such cuts must be refused; longer cuts
    // may go either way.
    if (n < in_idata(s, 0)) {
      EXPECT_FALSE(result) << n;
    }
    (void)read_pe(view(cut), "exe");
  }
}

// What every PE result keeps, however damaged the input: non-empty regions inside the buffer,
// starting with the headers, and a label.
std::string check_result(const StructureInfo& info, std::size_t n) {
  if (info.kind_label.empty()) return "empty label";
  if (info.regions.empty() || info.regions[0].name != "headers" || info.regions[0].offset != 0)
    return "no headers";
  for (const RegionSpan& r : info.regions) {
    if (r.size == 0) return "empty region " + r.name;
  }
  // Finally every region must lie within the n bytes.
  return testing::check_regions_inside(info.regions, n);
}

TEST(PeImports, CorruptingAnySingleByteKeepsTheResultSound) {
  for (bool is64 : {false, true}) {
    const SampleImage s = sample_image(is64);
    // Copies that read_pe refuses are skipped; every accepted copy must keep the invariants of
    // check_result.
    testing::for_each_corruption(s.bytes, {.values = {0x00, 0x7F, 0x80, 0xFF}},
                                 [is64](const ByteVec& b) {
                                   if (const auto info = read_pe(view(b), "dll")) {
                                     EXPECT_EQ(check_result(*info, b.size()), "") << is64;
                                   }
                                 });
  }
}

}  // namespace
}  // namespace morvale::analysis
