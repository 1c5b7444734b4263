/*
 * Tests the reader that pulls version strings out of a program's resource bytes. The lower tests
 * build single String structures or whole version resources with the support builder and call
 * version_string directly, checking key matching, text cleanup, structure checks and length
 * limits. version_field and read_pe are then tested on top of it: which value becomes the version,
 * product and company, and which section of a built program is searched. Each test builds its own
 * input, so none depends on another.
 */
#include <gtest/gtest.h>

#include "detail/formats/pe.hpp"
#include "support/pe_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::version_resource;
using testing::version_string_struct;

// Wraps the vector's data pointer and size as the Bytes the readers take.
Bytes view(const ByteVec& b) { return Bytes(b.data(), b.size()); }

// Joins byte vectors end to end, so a later structure directly follows an earlier one with nothing
// added between them.
ByteVec concat(std::initializer_list<ByteVec> parts) {
  ByteVec out;
  for (const ByteVec& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PeVersion, FindsEachKeyInAStringBlock) {
  const ByteVec r = version_resource({{u"CompanyName", u"Example Corp"},
                                      {u"FileDescription", u"Example Editor"},
                                      {u"FileVersion", u"1.2.3.4"},
                                      {u"ProductName", u"Example Suite"},
                                      {u"ProductVersion", u"1.2"}});
  EXPECT_EQ(version_string(view(r), "CompanyName"), "Example Corp");
  EXPECT_EQ(version_string(view(r), "FileDescription"), "Example Editor");
  EXPECT_EQ(version_string(view(r), "FileVersion"), "1.2.3.4");
  EXPECT_EQ(version_string(view(r), "ProductName"), "Example Suite");
  EXPECT_EQ(version_string(view(r), "ProductVersion"), "1.2");
  // A key absent from the block gives nullopt, not an empty string.
  EXPECT_EQ(version_string(view(r), "LegalCopyright"), std::nullopt);
  EXPECT_EQ(version_string(view(r), "Product"),
            std::nullopt);  // the key must end where the needle's zero unit does
}

TEST(PeVersion, CleansControlsAndWhiteSpace) {
  // Runs of white space collapse to one space and are trimmed at both ends, and the result comes
  // back as UTF-8.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"  Example \t  Editor\r\n ", "Example Editor"},
      {u"A\x0001"
       u"B\x009F"
       u"C",
       "ABC"},                        // controls vanish, they do not separate
      {u"x\x3000y\x00A0z", "x y z"},  // Unicode spaces separate
      {u"\xD800"
       u"ok",
       "\xEF\xBF\xBDok"},                     // unpaired surrogate
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a proper pair
      {u"caf\x00E9", "caf\xC3\xA9"},
  };
  // Each value is wrapped alone as a CompanyName String, so only the cleanup differs between
  // cases.
  for (const auto& [value, want] : cases) {
    const ByteVec r = version_string_struct(u"CompanyName", value);
    EXPECT_EQ(version_string(view(r), "CompanyName"), want);
  }
}

TEST(PeVersion, SkipsStructuresThatDoNotAddUp) {
  const ByteVec good = version_string_struct(u"CompanyName", u"Second");
  ByteVec wrong_type = version_string_struct(u"CompanyName", u"First");
  // Byte offset 4 is wType; setting it to 2 makes this first structure fail its checks.
  testing::put_u16(wrong_type, 4, 2);
  ByteVec too_short = version_string_struct(u"CompanyName", u"First");
  // wLength becomes 29 bytes, less than the 6-byte header plus the 11-unit key and its zero unit
  // (6 + 22 + 2 = 30), so the structure cannot even hold its own key.
  testing::put_u16(too_short, 0, 2 * 11 + 7);
  ByteVec no_value = version_string_struct(u"CompanyName", u"First");
  // wValueLength zero: the structure claims no value at all.
  testing::put_u16(no_value, 2, 0);
  // A value that cleans to nothing is passed over just like a broken structure.
  ByteVec blank = version_string_struct(u"CompanyName", u" \t ");
  // In every case the lookup must move past the rejected first structure and return the second
  // one's value.
  for (const ByteVec* first : {&wrong_type, &too_short, &no_value, &blank}) {
    const ByteVec r = concat({*first, good});
    EXPECT_EQ(version_string(view(r), "CompanyName"), "Second");
  }
}

TEST(PeVersion, KeyTooCloseToTheStartIsSkipped) {
  // Five bytes before the key: no room for a String header, so the match is passed over.
  ByteVec r(5, 0);
  const ByteVec s = version_string_struct(u"CompanyName", u"Nope");
  // Skipping the first 6 bytes removes the String header, leaving only the 5 zero bytes where that
  // header would have to start.
  r.insert(r.end(), s.begin() + 6, s.end());
  EXPECT_EQ(version_string(view(r), "CompanyName"), std::nullopt);
}

TEST(PeVersion, MatchesAtAnyAlignment) {
  // Three filler bytes put the structure at an odd offset, so its UTF-16 units are not 2-byte
  // aligned in the buffer.
  ByteVec r(3, 0x55);
  const ByteVec s = version_string_struct(u"CompanyName", u"Odd");
  r.insert(r.end(), s.begin(), s.end());
  EXPECT_EQ(version_string(view(r), "CompanyName"), "Odd");
}

TEST(PeVersion, ValueIsCutAt256Units) {
  const std::u16string long_value(300, u'a');
  const ByteVec r = version_string_struct(u"CompanyName", long_value);
  // 300 units go in and 256 ASCII characters come out.
  EXPECT_EQ(version_string(view(r), "CompanyName"), std::string(256, 'a'));
}

TEST(PeVersion, ValueRunningOffTheResourceEndsTheLookup) {
  ByteVec r = version_string_struct(u"CompanyName", u"Cut short");
  const ByteVec later = version_string_struct(u"CompanyName", u"Never reached");
  testing::put_u16(r, 2, 2000);  // claims far more units than there are, with no zero unit in reach
  r.resize(r.size() - 4);        // drop the value's zero unit and the padding
  // A one-part concat is a plain copy; the value now runs to the buffer's end without a zero unit,
  // and the lookup gives nullopt rather than a partial value.
  const ByteVec tail = concat({r});
  EXPECT_EQ(version_string(view(tail), "CompanyName"), std::nullopt);
  // The value stops at its zero unit when there is one, however long wValueLength claims it is.
  ByteVec whole = version_string_struct(u"CompanyName", u"Short");
  testing::put_u16(whole, 2, 2000);
  // The later structure is never consulted: the first acceptable match is the answer.
  const ByteVec joined = concat({whole, later});
  EXPECT_EQ(version_string(view(joined), "CompanyName"), "Short");
}

TEST(PeVersion, VersionFieldPrefersTheProductVersion) {
  const ByteVec r = version_resource({{u"FileVersion", u"9.9"}});
  // A given product version wins even when the resource holds a FileVersion.
  EXPECT_EQ(version_field(std::string("1.0"), view(r)), "1.0");
  EXPECT_EQ(version_field(std::nullopt, view(r)), "9.9");
  // Eight zero bytes hold no strings, so there is nothing to fall back to.
  EXPECT_EQ(version_field(std::nullopt, view(ByteVec(8, 0))), std::nullopt);
}

// A program whose resource section holds the given version strings.
ByteVec program_with_resources(const ByteVec& resource,
                               std::uint32_t rsrc_flags = testing::SCN_RDATA,
                               const std::string& rsrc_name = ".rsrc") {
  // A 64-byte .text of 0x90 bytes comes first, so the resource section is never the first section.
  testing::PeBuilder pe;
  pe.add_section(".text", testing::SCN_TEXT, ByteVec(64, 0x90));
  pe.add_section(rsrc_name, rsrc_flags, resource);
  return pe.build();
}

// Cycles through 16 consecutive code points starting at \x00E0, none of them ASCII, so each
// character takes more than one UTF-8 byte.
std::u16string chars(std::size_t n) {
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'\x00E0' + i % 16));
  return s;
}

TEST(PeVersion, ProductFollowsTheFortyEightCharacterRule) {
  struct Case {
    std::size_t description;  // characters; 0 = absent
    bool has_product_name;
    std::string want;
  };
  // Three copies of this string form d48, the value a 48-character description is expected to read
  // back as.
  const std::string forty_eight =
      "\xC3\xA0\xC3\xA1\xC3\xA2\xC3\xA3\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA7\xC3\xA8\xC3\xA9"
      "\xC3\xAA\xC3\xAB\xC3\xAC\xC3\xAD\xC3\xAE\xC3\xAF";  // 16 characters
  const std::string d48 = forty_eight + forty_eight + forty_eight;
  // The limit counts characters, not bytes: 48 characters pass although their UTF-8 is longer. A
  // 49-character description gives way to ProductName when there is one and is kept when there is
  // none; with no description, ProductName is used.
  const Case cases[] = {
      {48, true, d48},
      {49, true, "Suite"},
      {49, false, d48},
      {0, true, "Suite"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    if (c.description != 0) strings.emplace_back(u"FileDescription", chars(c.description));
    if (c.has_product_name) strings.emplace_back(u"ProductName", u"Suite");
    const ByteVec b = program_with_resources(version_resource(strings));
    const auto info = read_pe(view(b), "exe");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->product, c.want) << c.description << " " << c.has_product_name;
  }
  // With neither FileDescription nor ProductName the product stays empty, while other fields are
  // still filled.
  const ByteVec none = program_with_resources(version_resource({{u"CompanyName", u"X"}}));
  const auto info = read_pe(view(none), "exe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->product, std::nullopt);
  EXPECT_EQ(info->company, "X");
}

TEST(PeVersion, ReadPeFillsCompanyAndVersion) {
  // One resource supplies all three fields that read_pe takes from version strings.
  const ByteVec b = program_with_resources(version_resource({{u"CompanyName", u"Example Corp"},
                                                             {u"FileVersion", u"2.0.1"},
                                                             {u"ProductName", u"Example"}}));
  const auto info = read_pe(view(b), "exe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->company, "Example Corp");
  EXPECT_EQ(info->version, "2.0.1");
  EXPECT_EQ(info->product, "Example");
}

TEST(PeVersion, OnlyTheLastNonExecutableResourceSectionIsSearched) {
  testing::PeBuilder pe;
  // Three sections share the .rsrc name; the third is flagged as code and is skipped, and of the
  // two readable ones the later wins.
  pe.add_section(".rsrc", testing::SCN_RDATA, version_resource({{u"CompanyName", u"Early"}}));
  pe.add_section(".rsrc", testing::SCN_RDATA, version_resource({{u"CompanyName", u"Late"}}));
  pe.add_section(".rsrc", testing::SCN_TEXT, version_resource({{u"CompanyName", u"Code"}}));
  const ByteVec b = pe.build();
  const auto info = read_pe(view(b), "exe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->company, "Late");

  const ByteVec executable =
      program_with_resources(version_resource({{u"CompanyName", u"X"}}), testing::SCN_TEXT);
  // The only resource section is executable, so no version strings are read, yet the section is
  // still listed as a code region.
  const auto code_only = read_pe(view(executable), "exe");
  ASSERT_TRUE(code_only);
  EXPECT_EQ(code_only->company, std::nullopt);
  EXPECT_EQ(code_only->regions.back().kind, RegionKind::Code);
}

TEST(PeVersion, VersionStringsOutsideTheResourceSectionAreNotRead) {
  testing::PeBuilder pe;
  // The version resource sits in .rdata while the section named .RSRC holds only zeros, and no
  // company is reported.
  pe.add_section(".rdata", testing::SCN_RDATA, version_resource({{u"CompanyName", u"Elsewhere"}}));
  pe.add_section(".RSRC", testing::SCN_RDATA, ByteVec(64, 0));
  const ByteVec b = pe.build();
  const auto info = read_pe(view(b), "exe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->company, std::nullopt);
}

}  // namespace
}  // namespace morvale::analysis
