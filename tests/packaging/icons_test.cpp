// The desktop icons that the build paints (packaging/, tools/icons) are the logo painter's own
// pixels at each hicolor size: decoded, each PNG gives back paint_logo's bytes exactly, so the
// menu's icon and the window's icon cannot drift apart (a premultiplied, gamma-converted or
// channel-swapped write would show here).
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "logo/logo.hpp"

namespace morvale {
namespace {

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::string error;
};

Rgba read_rgba(const std::string& path) {
  Rgba out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    out.error = image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    out.error = image.message;
  }
  return out;
}

class DesktopIcon : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DesktopIcon, IsTheLogoPaintedAtItsSize) {
  const std::uint32_t n = GetParam();
  const std::string size = std::to_string(n) + "x" + std::to_string(n);
  const Rgba icon =
      read_rgba(std::string(MORVALE_ICONS_DIR) + "/" + size + "/apps/" + MORVALE_APP_ID + ".png");
  ASSERT_EQ(icon.error, "");
  ASSERT_EQ(icon.width, n);
  ASSERT_EQ(icon.height, n);
  EXPECT_TRUE(icon.pixels == logo::paint_logo(n))
      << size << " differs from paint_logo(" << n << ")";
}

INSTANTIATE_TEST_SUITE_P(HicolorSizes, DesktopIcon,
                         ::testing::Values(16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u));

}  // namespace
}  // namespace morvale
