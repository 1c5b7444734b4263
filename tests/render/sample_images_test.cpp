// Paints a small sheet of text and finishing passes and writes it as a PNG for a person to look
// at (into $MORVALE_IMAGE_DIR, else the test temporary directory). Only the assertions stay in
// the repository, never the images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fmath/fmath.hpp"
#include "render/png_encode.hpp"
#include "render/post.hpp"
#include "render/rgb8.hpp"
#include "render/text.hpp"

namespace morvale::render {
namespace {

// Draws three straight lines and three arc labels on a dark 600 by 750 canvas, then applies bloom,
// paper texture and vignette in that order.
Canvas sample_sheet(const Fonts& fonts) {
  Canvas c(600, 750, Rgb{0.06f, 0.07f, 0.1f});
  const Paint light{Rgb{0.95f, 0.92f, 0.85f}, 0.92f, 0.0f, BlendMode::Normal};
  const Paint warm{Rgb{1.0f, 0.74f, 0.43f}, 1.0f, 0.2f, BlendMode::Screen};
  draw_text(c, fonts.sans, "Morvale \u2192 AW ooo", 0.5, 0.16, 0.09, 0.01, TextAlign::Centre,
            light);
  draw_text(c, fonts.mono, "0123456789 \u2192 sha256 ab12\u2026ef", 0.06, 0.3, 0.045, 0.0,
            TextAlign::Left, light);
  draw_text(c, fonts.mono, "right aligned", 0.94, 0.4, 0.05, 0.02, TextAlign::Right, warm);
  // The three arcs share a centre and radius; only the angle, -π/2, π/2 or 0, moves each label.
  draw_text_on_arc(c, fonts.sans, "upright above", 0.5, 0.8, 0.25, -fmath::PI / 2.0, 0.06, 0.01,
                   warm);
  draw_text_on_arc(c, fonts.sans, "upside down below", 0.5, 0.8, 0.25, fmath::PI / 2.0, 0.06, 0.01,
                   light);
  draw_text_on_arc(c, fonts.mono, "along the right side", 0.5, 0.8, 0.25, 0.0, 0.05, 0.0, light);
  bloom(c, 0.012, 0.55f, 0.45f);
  paper_texture(c, 0.05f, 0x9A9E);
  // A 1 by 1.25 rectangle has the same 4:5 shape as the 600 by 750 sheet.
  vignette(c, CanvasRect{0.0, 0.0, 1.0, 1.25}, 0.18f);
  return c;
}

std::string image_dir() {
  const char* dir = std::getenv("MORVALE_IMAGE_DIR");
  // An unset or empty variable falls back to gtest's temporary directory. The file name is
  // appended directly, so a set value gets a slash added.
  return dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : ::testing::TempDir();
}

TEST(SampleImages, TextAndPassesSheet) {
  const Fonts fonts = load_fonts();
  const Canvas sheet = sample_sheet(fonts);
  // A fixed grain seed makes every run write identical bytes.
  const Rgb8Image image = to_rgb8(sheet, OUTPUT_GRAIN, 0x6A41);
  // Three bytes per pixel, with no row padding.
  ASSERT_EQ(image.bytes.size(), 600u * 750u * 3u);
  const auto png = png_encode(image, PngTexts{{"Software", "morvale"}});
  ASSERT_TRUE(png.has_value()) << png.error();
  const std::string path = image_dir() + "morvale_text_and_passes.png";
  {
    // The enclosing scope closes the stream, flushing it before the file is reopened below.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()),
              static_cast<std::streamsize>(png->size()));
    ASSERT_TRUE(out.good()) << path;
  }
  // Opening at the end makes tellg the file size, which confirms the whole PNG reached the disk.
  std::ifstream back(path, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<std::size_t>(back.tellg()), png->size());
}

}  // namespace
}  // namespace morvale::render
