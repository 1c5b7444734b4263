#pragma once
// Texts from outside (paths, option values) made safe to show in a one-line message.
#include <string>
#include <string_view>

namespace morvale::platform {

// The text with every control character and every byte that is not part of well-formed UTF-8
// written as an escape, so that a message stays one line and no terminal sequence gets through:
// tab, line feed and carriage return as \t, \n and \r; other C0 controls, DEL and ill-formed
// bytes as \xNN; the C1 controls U+0080 to U+009F as \u0080 to \u009f; the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069 and the separators U+2028 and U+2029 as \u202a
// and so on; a backslash as \\, so that no escape can be faked. Everything else is kept.
std::string escape_for_message(std::string_view text);

}  // namespace morvale::platform
