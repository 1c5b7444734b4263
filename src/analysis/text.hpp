#pragma once
// Small text filters shared by the pipeline and the format readers. Input is UTF-8; ill-formed
// sequences are read as U+FFFD, and the output is always well-formed UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvale {

// The first n characters (Unicode scalar values) of text.
std::string truncate_chars(std::string_view text, std::size_t n);
// text without the control characters U+0000..U+001F and U+007F..U+009F.
std::string strip_controls(std::string_view text);
// Only the characters with the Unicode Alphabetic property.
std::string keep_letters(std::string_view text);

}  // namespace morvale
