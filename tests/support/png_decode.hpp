#pragma once
// Reads a PNG file from memory with libpng: its 8-bit RGB pixels and its text chunks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvale::testing {

struct DecodedPng {
  bool ok = false;
  std::string error;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;                           // rows packed, 3 bytes per pixel
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text in file order
  std::uint32_t ppm_x = 0, ppm_y = 0;
  int ppm_unit = -1;
};

DecodedPng decode_png(const std::vector<std::uint8_t>& file);

}  // namespace morvale::testing
