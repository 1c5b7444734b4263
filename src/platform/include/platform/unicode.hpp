#pragma once
// Unicode services over ICU: lossy UTF-8 decoding, full case mapping, character properties.
#include <string>
#include <string_view>

namespace morvale::platform::unicode {

// Decodes UTF-8, replacing every ill-formed sequence with U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
// Re-encodes as UTF-8, with ill-formed input replaced by U+FFFD first.
std::string sanitise_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

// Full lower-case mapping (one character may become several; final-sigma rule applied).
std::string to_lower(std::string_view utf8);
// Full upper-case mapping.
std::string to_upper(std::string_view utf8);

bool is_alphabetic(char32_t c);
// ASCII letters lower-cased, every other byte unchanged: the full mapping agrees on ASCII, and
// names of formats and extensions compare this way without the cost of ICU.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool is_numeric(char32_t c);  // general categories Nd, Nl, No
bool is_white_space(char32_t c);

}  // namespace morvale::platform::unicode
