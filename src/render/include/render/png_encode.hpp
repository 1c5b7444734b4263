#pragma once
// In-memory PNG encoding of an 8-bit RGB image with international text chunks.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/rgb8.hpp"

namespace morvale::render {

// (keyword, text) pairs, written as uncompressed iTXt chunks in list order.
using PngTexts = std::vector<std::pair<std::string, std::string>>;

// Pixels per metre across and down: 300 dots per inch.
inline constexpr std::uint32_t PNG_PIXELS_PER_METRE = 11811;

// Row y of an image (3 x width bytes): a view of stored pixels, or `scratch` (that long) filled
// by the source and returned. Called from several threads at once, each time for another row;
// a row may be asked for twice (as the row above a band and as a band's row) and must come out
// the same.
using PngRowSource =
    std::function<std::span<const std::uint8_t>(std::size_t y, std::span<std::uint8_t> scratch)>;

// The PNG file bytes, or a message describing why encoding failed (bad keyword, a byte count that
// does not match the size, an encoder error). Chunks: IHDR, pHYs, one iTXt per text in list
// order, IDAT, IEND. The rows are filtered and deflated in bands on the worker pool; the bytes do
// not depend on the number of workers.
std::expected<std::vector<std::uint8_t>, std::string> png_encode(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    const PngTexts& texts);
std::expected<std::vector<std::uint8_t>, std::string> png_encode(const Rgb8Image& image,
                                                                 const PngTexts& texts);
// The same for rows made on demand, band by band: the image never exists whole as 8 bits.
std::expected<std::vector<std::uint8_t>, std::string> png_encode(const PngRowSource& rows,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 const PngTexts& texts);

// A keyword the PNG format accepts as written: 1 to 79 printable Latin-1 bytes, no leading,
// trailing or doubled space.
bool valid_png_keyword(std::string_view keyword);

}  // namespace morvale::render
