/*
 * Keeps the last PNG that matched each reference hash and, on a mismatch, writes the painted PNG
 * plus a picture of where it differs from that kept PNG. keep_matching stores a PNG once under its
 * pixel hash. dump_mismatch writes the painted file, looks up the PNG kept under the expected
 * hash, decodes both and, only when their sizes agree, encodes and writes the difference picture.
 * Every path is built through file_name_of under dir_. Each way dump_mismatch can stop returns a
 * sentence rather than throwing, so the caller's failure message says what was written.
 */
#include "art/reference_dump.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "render/png_encode.hpp"
#include "support/png_decode.hpp"

namespace morvale::testing {

namespace {

// A failure to create the directory is only recorded in ec; it then surfaces as the stream not
// being good, which is the only result returned.
bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// Gives nullopt only when the file cannot be opened; an existing empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Keeps the decoded size and pixels only when decode_png reports ok.
std::optional<Picture> decoded(const std::vector<std::uint8_t>& png) {
  DecodedPng d = decode_png(png);
  if (!d.ok) return std::nullopt;
  return Picture{d.width, d.height, std::move(d.rgb)};
}

std::string size_text(const Picture& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height);
}

}  // namespace

// The output takes painted's size, so before must hold at least as many bytes; dump_mismatch
// checks that the sizes are equal. The loop stops at the last whole triple.
Picture difference_picture(const Picture& before, const Picture& painted) {
  Picture out{painted.width, painted.height, std::vector<std::uint8_t>(painted.rgb.size())};
  for (std::size_t i = 0; i + 2 < painted.rgb.size(); i += 3) {
    int d = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      d = std::max(d, std::abs(int{before.rgb[i + c]} - int{painted.rgb[i + c]}));
    }
    if (d == 0) {
      // The int operands keep the sum from wrapping; for example (40, 80, 120) gives 240 / 12 =
      // 20, and the brightest grey possible is 765 / 12 = 63.
      const int grey = (int{before.rgb[i]} + before.rgb[i + 1] + before.rgb[i + 2]) / 12;
      std::fill_n(out.rgb.begin() + static_cast<std::ptrdiff_t>(i), 3,
                  static_cast<std::uint8_t>(grey));
    } else {
      out.rgb[i] = 255;
      // d = 1 gives 247 (yellow); d = 31 gives 7; from d = 32 on, 255 - 256 is below 0 and clamps
      // to 0 (pure red).
      out.rgb[i + 1] = static_cast<std::uint8_t>(std::max(0, 255 - 8 * d));
      out.rgb[i + 2] = 0;
    }
  }
  return out;
}

// Each character is replaced on its own, so the length is unchanged: "a b/c" becomes "a-b-c".
std::string file_name_of(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    if (!kept) c = '-';
  }
  return name;
}

std::filesystem::path ReferenceDump::painted_path(std::string_view name) const {
  return dir_ / "painted" / (file_name_of(name) + ".png");
}

std::filesystem::path ReferenceDump::difference_path(std::string_view name) const {
  return dir_ / "difference" / (file_name_of(name) + ".png");
}

std::filesystem::path ReferenceDump::matching_path(std::string_view pixels_hash) const {
  return dir_ / "matching" / (file_name_of(pixels_hash) + ".png");
}

void ReferenceDump::keep_matching(std::string_view pixels_hash,
                                  const std::vector<std::uint8_t>& png) const {
  const std::filesystem::path path = matching_path(pixels_hash);
  std::error_code ec;
  // The first PNG kept under a hash stays; later calls with other bytes leave it untouched. An
  // error while checking counts as absent.
  if (std::filesystem::exists(path, ec)) return;
  // The write result is ignored; a failed keep only means a later mismatch has nothing to compare
  // with.
  write_bytes(path, png);
}

std::string ReferenceDump::dump_mismatch(std::string_view name, std::string_view expected_hash,
                                         const std::vector<std::uint8_t>& painted_png) const {
  const std::filesystem::path painted = painted_path(name);
  const std::filesystem::path difference = difference_path(name);
  std::error_code ec;
  // Removing the old file first means any early return below leaves no stale difference picture
  // beside the new painted one.
  std::filesystem::remove(difference, ec);  // never one left from an earlier run
  if (!write_bytes(painted, painted_png))
    return "the painted picture could not be written to " + painted.string();
  std::string text = "painted picture: " + painted.string();
  // The comparison picture is looked up by the hash the case expected, not by the painted
  // picture's own hash.
  const std::filesystem::path kept = matching_path(expected_hash);
  const auto before_png = read_bytes(kept);
  if (!before_png) {
    return text + "; no picture that matched this hash is kept in " + kept.parent_path().string() +
           " to show the difference (a run that matches keeps one)";
  }
  const auto before = decoded(*before_png);
  const auto now = decoded(painted_png);
  if (!before || !now) return text + "; " + kept.string() + " or the painted picture is no PNG";
  // difference_picture needs equal sizes, so a size change is reported instead of compared.
  if (before->width != now->width || before->height != now->height) {
    return text + "; its size " + size_text(*now) + " differs from the " + size_text(*before) +
           " of " + kept.string();
  }
  const Picture diff = difference_picture(*before, *now);
  const auto png = render::png_encode(diff.rgb, diff.width, diff.height, {});
  if (!png || !write_bytes(difference, *png)) {
    return text + "; the difference picture could not be written to " + difference.string();
  }
  return text + "; difference from " + kept.string() +
         " (changed pixels yellow to red): " + difference.string();
}

}  // namespace morvale::testing
