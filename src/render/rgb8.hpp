#pragma once

#include <cstdint>
#include <vector>

namespace morvale {

// An 8-bit RGB image: 3 bytes per pixel, rows packed with no padding.
struct Rgb8Image {
    std::vector<std::uint8_t> bytes;
    std::uint64_t width, height;
};

}  // namespace morvale
