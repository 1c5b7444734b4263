#pragma once
// The two bundled TrueType files, compiled into the program as immutable byte arrays.
#include <cstdint>
#include <span>

namespace morvale::assets {

std::span<const std::uint8_t> sans_font_bytes();  // Ubuntu Light
std::span<const std::uint8_t> mono_font_bytes();  // Hack Regular

}  // namespace morvale::assets
