#pragma once
// Small text filters shared by the pipeline and the format readers. Input is UTF-8; ill-formed
// sequences are read as U+FFFD, and the output is always well-formed UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvale::analysis {

// The first n characters (Unicode scalar values) of text.
std::string truncate_chars(std::string_view text, std::size_t n);
// text without the control characters U+0000..U+001F and U+007F..U+009F.
std::string strip_controls(std::string_view text);
// Only the characters with the Unicode Alphabetic property.
std::string keep_letters(std::string_view text);

// The last component of a path split at any of the separators, trailing separators and "."
// components skipped; nothing when there is none (empty, only separators, ending in "..").
std::optional<std::string_view> last_path_component(std::string_view path,
                                                    std::string_view separators);

}  // namespace morvale::analysis