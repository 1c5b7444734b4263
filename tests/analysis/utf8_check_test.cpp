// The UTF-8 check the ZIP and archive readers use to decide whether a name is already UTF-8.
#include "detail/reader/utf8_check.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace morvale::analysis {
namespace {

// A table of byte strings, each paired with whether is_well_formed_utf8 should accept it, is run
// through one parameterised test. The accepted cases are ASCII and complete multibyte sequences.
// The rejected ones are stray continuation bytes, cut-off sequences, a sequence broken by an ASCII
// byte, and the non-shortest and out-of-range forms that the test name excludes.
struct Utf8Case {
  std::string bytes;
  bool well_formed;
};

class WellFormedUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(WellFormedUtf8, AcceptsOnlyShortestFormsOfScalarValues) {
  const std::string& s = GetParam().bytes;
  // The checker takes unsigned bytes, so the string's characters are viewed in place as uint8_t.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(s.data()),
                                            s.size());
  EXPECT_EQ(is_well_formed_utf8(bytes), GetParam().well_formed);
}

// The last three cases put the multibyte sequence or the bad byte after runs of 8, 14 and 7 ASCII
// bytes, so the check must find it mid-string and not only at the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, WellFormedUtf8,
    ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain ascii name.txt", true},
                      Utf8Case{"\xC3\xA9", true}, Utf8Case{"\xE2\x82\xAC", true},
                      Utf8Case{"\xF0\x9F\x98\x80", true}, Utf8Case{"\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"\xED\x9F\xBF", true}, Utf8Case{"\xC0\x80", false},
                      Utf8Case{"\xC1\xBF", false}, Utf8Case{"\xE0\x9F\xBF", false},
                      Utf8Case{"\xF0\x8F\xBF\xBF", false}, Utf8Case{"\xF4\x90\x80\x80", false},
                      Utf8Case{"\xED\xA0\x80", false}, Utf8Case{"\xF5\x80\x80\x80", false},
                      Utf8Case{"\x80", false}, Utf8Case{"\xC3", false}, Utf8Case{"\xE2\x82", false},
                      Utf8Case{"\xE2\x82x", false},
                      Utf8Case{"12345678\xC3\xA9"
                               "9abcdefgh",
                               true},
                      Utf8Case{"12345678901234\xFF", false},
                      Utf8Case{"1234567\xFF"
                               "12345678",
                               false}));

}  // namespace
}  // namespace morvale::analysis
