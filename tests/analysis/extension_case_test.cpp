/*
 * Checks that lowercase_extension keeps only the text after the last dot and lowers it by Unicode
 * rules, leaving non-letters unchanged. A name that only starts with a dot, or ends in one, gives
 * an empty extension.
 */
#include <gtest/gtest.h>

#include "detail/formats/structure.hpp"

namespace morvale::analysis {
namespace {

TEST(LowercaseExtensionCases, AsciiAndUnicodeExtensionsLowerTheSameWay) {
  EXPECT_EQ(lowercase_extension("C:\\dir\\Setup.EXE"), "exe");
  EXPECT_EQ(lowercase_extension("photo.JPEG"), "jpeg");
  // Only the last dot counts, so "Tar.Gz" gives "gz" and not "tar.gz".
  EXPECT_EQ(lowercase_extension("a/b.Tar.Gz"), "gz");
  EXPECT_EQ(lowercase_extension("x.@[`{"), "@[`{");  // neighbours of A-Z and a-z stay as they are
  EXPECT_EQ(lowercase_extension("x.\xC3\x84"
                                "B"),
            "\xC3\xA4"
            "b");                                                            // A-umlaut
  EXPECT_EQ(lowercase_extension("x.\xCE\xA3\xCE\xA3"), "\xCF\x83\xCF\x82");  // final sigma
  // The byte 0xFF is not valid UTF-8 and comes out as U+FFFD, which is three bytes.
  EXPECT_EQ(lowercase_extension("x.A\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(lowercase_extension(".bashrc"), "");
  EXPECT_EQ(lowercase_extension("x.tar."), "");
}

}  // namespace
}  // namespace morvale::analysis
