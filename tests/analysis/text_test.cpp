/*
 * Tests UTF-8 text helpers. truncate_chars counts code points, not bytes, and turns each
 * ill-formed byte into one U+FFFD. strip_controls drops C0 controls, DEL and C1 controls but keeps
 * U+00A0. keep_letters keeps only alphabetic characters, in any script.
 */
#include "analysis/text.hpp"

#include <gtest/gtest.h>

namespace morvale::analysis {
namespace {

TEST(TruncateChars, CountsScalarValuesNotBytes) {
  EXPECT_EQ(truncate_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(truncate_chars("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(truncate_chars("abc", 10), "abc");
  EXPECT_EQ(truncate_chars("abc", 0), "");
}

TEST(TruncateChars, IllFormedBytesCountAsOneReplacementEach) {
  EXPECT_EQ(truncate_chars("\xFF"
                           "ab",
                           2),
            "\xEF\xBF\xBD"
            "a");
}

TEST(StripControls, RemovesC0DeleteAndC1) {
  // The length 9 is passed explicitly so that the embedded NUL stays in the string and must be
  // stripped.
  EXPECT_EQ(strip_controls(std::string("a\0b\tc\x1F"
                                       "d\x7F"
                                       "e",
                                       9)),
            "abcde");
  EXPECT_EQ(strip_controls("x\xC2\x80y\xC2\x9Fz\xC2\xA0"), "xyz\xC2\xA0");  // U+00A0 is kept
}

TEST(KeepLetters, KeepsAlphabeticOnly) {
  EXPECT_EQ(keep_letters("Setup-2.3"), "Setup");
  EXPECT_EQ(keep_letters("\xC3\xA9t\xC3\xA9 42 \xCE\xA3!"), "\xC3\xA9t\xC3\xA9\xCE\xA3");
  EXPECT_EQ(keep_letters("_- .0123"), "");
}

}  // namespace
}  // namespace morvale::analysis
