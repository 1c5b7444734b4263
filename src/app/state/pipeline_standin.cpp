// Stand-in for the painting pipeline until it lands: a flat canvas in the size of the settings,
// honouring the cancel flag and reporting progress, and a plain PNG. Removed on its arrival.
#include "art/paint.hpp"
#include "art/png_export.hpp"
#include "render/post.hpp"

namespace morvale {

std::optional<Canvas> paint_artwork(const Analysis& analysis, ArtSettings settings,
                                    std::uint64_t long_side, const std::atomic<bool>& cancel,
                                    const PaintProgress& progress) {
  const PixelSize size = pixel_size(settings.aspect, long_side);
  Canvas canvas(size.width, size.height, Rgb{0.1f, 0.1f, 0.15f});
  const float shade = static_cast<float>(analysis.data_seed % 256) / 255.0f;
  for (std::uint64_t y = 0; y < size.height; ++y) {
    if (y % 64 == 0) {
      if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
      if (progress) progress(static_cast<float>(y) / static_cast<float>(size.height));
    }
    for (std::uint64_t x = size.width / 4; x < size.width * 3 / 4; ++x)
      canvas.colour[y * size.width + x] = Rgb{shade, 0.5f, 0.4f + 0.1f * settings.variation};
  }
  if (progress) progress(1.0f);
  return canvas;
}

std::expected<std::vector<std::uint8_t>, std::string> export_png(const Canvas& canvas,
                                                                 const Analysis& analysis,
                                                                 ArtSettings) {
  const Rgb8Image rgb = to_rgb8(canvas, OUTPUT_GRAIN, analysis.data_seed ^ OUTPUT_GRAIN_SALT);
  return png_encode(rgb, {});
}

}  // namespace morvale
