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
      {"back\\slash", "back\\slash"},  // kept as it is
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

}  // namespace
}  // namespace morvale::platform
