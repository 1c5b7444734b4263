#include "platform/unicode.hpp"

#include <gtest/gtest.h>

namespace morvale::platform::unicode {
namespace {

TEST(Unicode, LowerCaseAppliesTheFinalSigmaRule) {
  // ΟΔΟΣ ΣΑ: the sigma ending a word becomes ς, the one starting a word σ.
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91"),
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1");
  EXPECT_EQ(to_lower("KERNEL32.DLL"), "kernel32.dll");
}

TEST(Unicode, FullMappingsMayChangeTheLength) {
  EXPECT_EQ(to_upper("stra\xC3\x9F"
                     "e"),
            "STRASSE");
  // İ lower-cases to i followed by a combining dot above.
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");
}

TEST(Unicode, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b"),
            (std::u32string{U'a', 0xFFFD, U'b'}));
  EXPECT_EQ(sanitise_utf8("\xC3"), "\xEF\xBF\xBD");
  EXPECT_EQ(to_lower("A\x80"), "a\xEF\xBF\xBD");
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82\xAC"), std::u32string{0x20AC});
}

TEST(Unicode, EncodesAndReplacesInvalidScalars) {
  EXPECT_EQ(encode_utf8(std::u32string{U'\u00E9', 0x1F600}), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(encode_utf8(std::u32string{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(encode_utf8(std::u32string{0x110000}), "\xEF\xBF\xBD");
}

TEST(Unicode, Properties) {
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(0x3A3));  // Σ
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_TRUE(is_numeric(U'7'));    // Nd
  EXPECT_TRUE(is_numeric(0x216B));  // Ⅻ, Nl
  EXPECT_TRUE(is_numeric(0x00BD));  // ½, No
  EXPECT_FALSE(is_numeric(U'x'));
  EXPECT_TRUE(is_white_space(0x00A0));
  EXPECT_TRUE(is_white_space(U'\n'));
  EXPECT_FALSE(is_white_space(U'_'));
}

}  // namespace
}  // namespace morvale::platform::unicode
