#pragma once

#include <cstdint>

#include "render/large_buffer.hpp"

namespace morvale::render {

// An 8-bit RGB image: 3 bytes per pixel, rows packed with no padding.
struct Rgb8Image {
  LargeBuffer<std::uint8_t> bytes;
  std::uint64_t width, height;
};

}  // namespace morvale::render