#pragma once
// The preview as the window shows it: at the pixel size of its place on screen, box-filtered
// from the full image once, then drawn texel for texel. A software rasteriser copies such a
// texture instead of filtering 1200 × 1500 texels every frame, and the area filter looks better
// than the GPU's bilinear minification.
#include <cstdint>

#include "app/host.hpp"
#include "app/panels/geometry.hpp"

namespace morvale::app {

// A rectangle of whole framebuffer pixels.
struct PixelBox {
  std::int64_t x = 0, y = 0;
  std::uint64_t width = 0, height = 0;
};

// The image's rectangle (in points) on the pixel grid: its corner and its size each rounded to
// the nearest pixel, so that the size does not change as the rectangle moves.
PixelBox pixel_box(const Box& points, float pixels_per_point);

// The box back in points, for ImGui.
Box points_box(const PixelBox& pixels, float pixels_per_point);

// Where the preview's drop shadow is drawn from one texture: the fourteen layers' bounds around
// the image box (both in framebuffer pixels), with a pixel for their anti-aliased edges.
PixelBox shadow_box(const PixelBox& image, float pixels_per_point);

// That texture: black, each pixel's alpha what the fourteen translucent black layers leave
// uncovered once composited over one another, so that one blended draw darkens the background
// as the layers drawn in turn would. Pixels more than 4 inside the opaque image, which the
// image hides, stay clear.
RgbaImage shadow_pixels(const PixelBox& image, float pixels_per_point);

// The image resampled to width × height by area: every output pixel is the mean of the source
// area it covers (partly covered pixels weighted by the covered part), alpha-weighted so that
// transparent pixels lend no colour, rounded half up. Empty when either size is 0.
RgbaImage area_resample(const RgbaImage& image, std::uint64_t width, std::uint64_t height);

}  // namespace morvale::app