/*
 * Decodes an in-memory PNG with libpng, reading through a cursor over the caller's vector instead
 * of a file. Any libpng error goes to on_error, which stores the message in the result and jumps
 * back to the setjmp in decode_png; there the libpng structures are freed and ok stays false. Only
 * 8-bit RGB images are accepted; pixels are read straight into the packed buffer, then text chunks
 * and the pHYs density are collected.
 */
#include "support/png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace morvale::testing {

namespace {

struct Reader {
  const std::vector<std::uint8_t>* file = nullptr;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // Compared as remaining bytes so that at + n cannot overflow; png_error does not return here
  // because on_error jumps away.
  if (r->file->size() - r->at < n) png_error(png, "read past the end");
  std::memcpy(out, r->file->data() + r->at, n);
  r->at += n;
}

void on_error(png_structp png, png_const_charp message) {
  auto* result = static_cast<DecodedPng*>(png_get_error_ptr(png));
  result->error = message;
  // The handler must not return to libpng, so it jumps back to decode_png's setjmp.
  longjmp(png_jmpbuf(png), 1);
}

// Ignores warnings instead of letting libpng print them.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

DecodedPng decode_png(const std::vector<std::uint8_t>& file) {
  DecodedPng result;
  Reader reader{&file, 0};
  // &result becomes the error pointer, which is how on_error reaches result.error.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result, on_error, on_warning);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = false;
    return result;
  }
  png_set_read_fn(png, &reader, read_bytes);
  png_read_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
    png_error(png, "not 8-bit RGB");
  }
  result.rgb.resize(static_cast<std::size_t>(result.width) * result.height * 3);
  rows.resize(result.height);
  for (std::uint32_t y = 0; y < result.height; ++y) {
    // Each row pointer aims into result.rgb, so png_read_image fills the packed buffer directly.
    rows[y] = result.rgb.data() + static_cast<std::size_t>(y) * result.width * 3;
  }
  png_read_image(png, rows.data());
  // Text chunks placed after the image data are only seen after png_read_end.
  png_read_end(png, info);
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    result.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].itxt_length));
  }
  png_uint_32 px = 0, py = 0;
  int unit = -1;
  // Without a pHYs chunk the density fields keep 0 and unit -1.
  if (png_get_pHYs(png, info, &px, &py, &unit) != 0) {
    result.ppm_x = px;
    result.ppm_y = py;
    result.ppm_unit = unit;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  result.ok = true;
  return result;
}

}  // namespace morvale::testing
