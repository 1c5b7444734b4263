#pragma once
// The image data of a PNG file: rows filtered one by one and deflated into one zlib stream.
// Bands of rows are made, filtered and compressed in parallel on the worker pool; the band height
// is fixed, so the bytes never depend on the number of workers.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "render/png_encode.hpp"

namespace morvale::render {

enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes `row` filtered with `type` into `out` (same length). `prev` is the unfiltered row above,
// or empty for the first row. `bpp` is the number of bytes per pixel.
void filter_row(PngFilter type, std::span<const std::uint8_t> row,
                std::span<const std::uint8_t> prev, std::size_t bpp, std::span<std::uint8_t> out);

// The filter whose output has the smallest sum of magnitudes (bytes read as signed); ties go
// to the lower filter type.
PngFilter choose_filter(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prev,
                        std::size_t bpp);

// Rows per independently compressed band.
inline constexpr std::size_t PNG_BAND_ROWS = 128;

// A growable byte buffer that never zero-fills: deflate output is written once, straight in.
class ByteBuffer {
 public:
  std::span<const std::uint8_t> view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  std::size_t room() const { return capacity_ - size_; }
  std::uint8_t* data() { return data_.get(); }
  std::uint8_t* end() { return data_.get() + size_; }
  void ensure_room(std::size_t n);
  void commit(std::size_t n) { size_ += n; }
  void append(std::span<const std::uint8_t> bytes);

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One consecutive piece of the zlib stream, with the CRC-32 of the chunk type "IDAT" followed by
// its bytes (what the chunk carrying it ends with).
struct PngStreamPiece {
  std::span<const std::uint8_t> bytes;
  std::uint32_t idat_crc;
};

// The most bytes compress_png_rows can hand out for an image of that size, pieces summed.
std::size_t png_stream_bound(std::size_t row_bytes, std::size_t rows);

// One zlib stream of every row's filter byte and filtered bytes (fastest deflate level),
// handed to `sink` piece by piece in stream order while later bands are still being compressed.
// Only a few bands are held at once, and no row exists as 8 bits anywhere but in its band. False
// when the shape is invalid or zlib fails (the pieces handed out so far are then not a stream).
bool compress_png_rows(const PngRowSource& source, std::size_t row_bytes, std::size_t rows,
                       std::size_t bpp, const std::function<void(const PngStreamPiece&)>& sink);

}  // namespace morvale::render
