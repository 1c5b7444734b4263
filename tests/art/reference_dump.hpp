#pragma once
// What a reference-image mismatch leaves in the build tree, so that a failure shows what changed:
// the painted picture, and its difference from the last picture that matched the same hash.
// Every picture that matches its reference hash is kept under that hash (matching/HASH.png) for
// a later mismatch to be compared with; a clean tree has none, and a mismatch there writes the
// painted picture alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvale::testing {

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows packed, 3 bytes per pixel
};

// Pixels equal in both: their grey level at a quarter of its brightness, (r + g + b) / 12 in each
// channel, for the picture's outline. Pixels that differ: red 255, blue 0, green 255 - 8 d
// (at least 0), d being the largest difference of a channel: yellow for a dither step, red from
// 32 levels on. The pictures must have one size.
Picture difference_picture(const Picture& before, const Picture& painted);

class ReferenceDump {
 public:
  explicit ReferenceDump(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Keeps the PNG of a picture whose decoded pixels hash to pixels_hash, unless one is kept.
  void keep_matching(std::string_view pixels_hash, const std::vector<std::uint8_t>& png) const;

  // Writes painted/NAME.png and, when a picture that matched expected_hash is kept and has the
  // painted size, difference/NAME.png; returns the sentence for the failure message that says
  // where they are (or why there is no difference picture).
  std::string dump_mismatch(std::string_view name, std::string_view expected_hash,
                            const std::vector<std::uint8_t>& painted_png) const;

  std::filesystem::path painted_path(std::string_view name) const;
  std::filesystem::path difference_path(std::string_view name) const;
  std::filesystem::path matching_path(std::string_view pixels_hash) const;

 private:
  std::filesystem::path dir_;
};

// A case's text as a file name: letters, digits, '-' and '.' kept, anything else '-'.
std::string file_name_of(std::string_view text);

}  // namespace morvale::testing
