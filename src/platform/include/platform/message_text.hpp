#pragma once
// Texts from outside (paths, option values) made safe to show in a one-line message.
#include <string>
#include <string_view>

namespace morvale::platform {

// The text with every control character and every byte that is not part of well-formed UTF-8
// written as an escape, so that a message stays one line and no terminal sequence gets through:
// tab, line feed and carriage return as \t, \n and \r; other C0 controls, DEL and ill-formed
// bytes as \xNN; the C1 controls U+0080 to U+009F as \u0080 to \u009f. Everything else,
// backslashes included, is kept as it is.
std::string escape_for_message(std::string_view text);

}  // namespace morvale::platform
