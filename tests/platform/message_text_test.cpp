#include "platform/message_text.hpp"

#include <gtest/gtest.h>

namespace morvale::platform {
namespace {

TEST(EscapeForMessage, ControlsAndIllFormedBytesBecomeEscapes) {
  struct Case {
    std::string_view text, shown;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"plain/path name.png", "plain/path name.png"},
      {"two\nlines", "two\\nlines"},
      {"tab\there\r", "tab\\there\\r"},
      {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
      {"nul\0inside"sv, "nul\\x00inside"},
      {"del\x7f", "del\\x7f"},
      {"bell\a", "bell\\x07"},
      {"back\\slash", "back\\\\slash"},
      {"back\\x1bslash", "back\\\\x1bslash"},  // not the escape of a real ESC
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xA8", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xA8"},
      {"csi\xC2\x9B"
       "31m",
       "csi\\u009b31m"},                 // C1 control, well-formed UTF-8
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 is no control
      {"latin1 caf\xE9", "latin1 caf\\xe9"},
      {"cut \xE2\x82", "cut \\xe2\\x82"},  // a sequence cut short
      {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
      {"overlong3 \xE0\x80\xAF", "overlong3 \\xe0\\x80\\xaf"},
      {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
      {"too big \xF4\x90\x80\x80", "too big \\xf4\\x90\\x80\\x80"},
      {"stray \x80", "stray \\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_for_message(c.text), c.shown) << c.shown;
}

// A name that holds the text of an escape never shows the same as one holding the character.
TEST(EscapeForMessage, EscapeTextInANameDiffersFromTheCharacter) {
  EXPECT_NE(escape_for_message("back\\x1bslash"), escape_for_message("back\x1bslash"));
  EXPECT_NE(escape_for_message("rlo\\u202e"), escape_for_message("rlo\xE2\x80\xAE"));
}

// The characters that reorder or break a terminal line (the "Trojan Source" set and the two
// Unicode separators) become escapes; their neighbours in the same blocks are kept.
TEST(EscapeForMessage, BidirectionalControlsAndSeparatorsBecomeEscapes) {
  struct Case {
    std::string_view text, shown;
  };
  const Case cases[] = {
      {"a\xE2\x80\xA8z", "a\\u2028z"},  // LINE SEPARATOR
      {"a\xE2\x80\xA9z", "a\\u2029z"},  // PARAGRAPH SEPARATOR
      {"a\xE2\x80\xAAz", "a\\u202az"},  // LEFT-TO-RIGHT EMBEDDING
      {"a\xE2\x80\xABz", "a\\u202bz"},  // RIGHT-TO-LEFT EMBEDDING
      {"a\xE2\x80\xACz", "a\\u202cz"},  // POP DIRECTIONAL FORMATTING
      {"a\xE2\x80\xADz", "a\\u202dz"},  // LEFT-TO-RIGHT OVERRIDE
      {"gnp.\xE2\x80\xAE"
       "exe",
       "gnp.\\u202eexe"},                    // RIGHT-TO-LEFT OVERRIDE
      {"a\xE2\x81\xA6z", "a\\u2066z"},       // LEFT-TO-RIGHT ISOLATE
      {"a\xE2\x81\xA7z", "a\\u2067z"},       // RIGHT-TO-LEFT ISOLATE
      {"a\xE2\x81\xA8z", "a\\u2068z"},       // FIRST STRONG ISOLATE
      {"a\xE2\x81\xA9z", "a\\u2069z"},       // POP DIRECTIONAL ISOLATE
      {"a\xE2\x80\xA7z", "a\xE2\x80\xA7z"},  // U+2027 HYPHENATION POINT, kept
      {"a\xE2\x80\xAFz", "a\xE2\x80\xAFz"},  // U+202F NARROW NO-BREAK SPACE, kept
      {"a\xE2\x81\xA5z", "a\xE2\x81\xA5z"},  // U+2065, kept
      {"a\xE2\x81\xAAz", "a\xE2\x81\xAAz"},  // U+206A, kept
      {"a\xE2\x82\xACz", "a\xE2\x82\xACz"},  // U+20AC EURO SIGN, kept
  };
  for (const Case& c : cases) EXPECT_EQ(escape_for_message(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace morvale::platform
