#include "render/png_encode.hpp"

#include "detail/png_rows.hpp"
#include "platform/memory.hpp"

#include <png.h>

#include <cstring>
#include <limits>
#include <optional>

namespace morvale::render {

namespace {

// What the libpng callbacks reach through their user pointers. libpng reports errors by
// longjmp, so everything it can jump over is kept trivially destructible.
struct EncoderSink {
  std::vector<std::uint8_t>* out = nullptr;
  char message[256] = {};
};

void record_error(png_structp png, png_const_charp text) {
  auto* sink = static_cast<EncoderSink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, text != nullptr ? text : "PNG encoder error",
               sizeof sink->message - 1);
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<EncoderSink*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (...) {
    stored = false;
  }
  // Raised outside the handler: libpng's error path must not unwind through a live exception.
  if (!stored) png_error(png, "out of memory while writing the PNG");
}

void no_flush(png_structp) {}

struct HeaderJob {
  std::uint32_t width;
  std::uint32_t height;
  png_textp texts;
  int text_count;
};

// The only function libpng may longjmp into; it holds no object with a destructor.
bool write_header_chunks(png_structp png, png_infop info, const HeaderJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
  png_set_write_fn(png, png_get_error_ptr(png), append_bytes, no_flush);
  png_set_IHDR(png, info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, PNG_PIXELS_PER_METRE, PNG_PIXELS_PER_METRE, PNG_RESOLUTION_METER);
  if (job.text_count > 0) png_set_text(png, info, job.texts, job.text_count);
  png_write_info(png, info);
  return true;
}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  explicit PngWriter(EncoderSink& sink) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, record_error, ignore_warning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// Room for `capacity` bytes in the file being written, with huge pages asked for the storage
// still to be written: faulting in an export-sized file as small pages costs more than the copy.
void reserve_file_bytes(std::vector<std::uint8_t>& bytes, std::size_t capacity) {
  if (capacity <= bytes.capacity()) return;
  bytes.reserve(capacity);
  // Pages already written are resident; advise only the untouched rest.
  platform::advise_huge_pages(bytes.data() + bytes.size(), capacity - bytes.size());
}

std::optional<std::uint64_t> rgb_byte_count(std::uint32_t width, std::uint32_t height) {
  std::uint64_t count = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                             &count) ||
      __builtin_mul_overflow(count, std::uint64_t{3}, &count)) {
    return std::nullopt;
  }
  return count;
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

// One IDAT chunk for a piece of the zlib stream (an empty piece is skipped). The room was
// reserved up front, so this only copies.
void append_idat_chunk(std::vector<std::uint8_t>& out, const PngStreamPiece& piece) {
  if (piece.bytes.empty()) return;
  append_be32(out, static_cast<std::uint32_t>(piece.bytes.size()));
  const std::uint8_t type[4] = {'I', 'D', 'A', 'T'};
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
  append_be32(out, piece.idat_crc);
}

void append_iend_chunk(std::vector<std::uint8_t>& out) {
  // Length 0, "IEND", and the CRC-32 of the type alone.
  const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  out.insert(out.end(), iend, iend + sizeof iend);
}

}  // namespace

bool valid_png_keyword(std::string_view keyword) {
  if (keyword.empty() || keyword.size() > 79) return false;
  if (keyword.front() == ' ' || keyword.back() == ' ') return false;
  char previous = '\0';
  for (const char ch : keyword) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool printable = (byte >= 32 && byte <= 126) || byte >= 161;
    if (!printable || (ch == ' ' && previous == ' ')) return false;
    previous = ch;
  }
  return true;
}

std::expected<std::vector<std::uint8_t>, std::string> png_encode(const PngRowSource& rows,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 const PngTexts& texts) {
  const std::optional<std::uint64_t> image_bytes = rgb_byte_count(width, height);
  if (!image_bytes) {
    return std::unexpected("cannot encode a " + std::to_string(width) + " x " +
                           std::to_string(height) + " RGB image");
  }
  if (texts.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(std::string("too many PNG text chunks"));
  }
  // libpng would quietly rewrite a bad keyword (truncate it, replace characters); refuse it
  // instead so that the file says exactly what was asked.
  for (const auto& [keyword, text] : texts) {
    if (!valid_png_keyword(keyword))
      return std::unexpected("invalid PNG keyword \"" + keyword + "\"");
    // The encoder takes C strings: a zero byte would silently cut the text short.
    if (text.find('\0') != std::string::npos) {
      return std::unexpected("PNG text for \"" + keyword + "\" contains a zero byte");
    }
  }

  std::vector<png_text> chunks(texts.size());
  char empty[] = "";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    png_text& chunk = chunks[i];
    chunk.compression = PNG_ITXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(texts[i].first.c_str());
    chunk.text = const_cast<char*>(texts[i].second.c_str());
    chunk.text_length = 0;
    chunk.itxt_length = texts[i].second.size();
    chunk.lang = empty;
    chunk.lang_key = empty;
  }

  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{1} << 16);
  EncoderSink sink;
  sink.out = &out;
  {
    PngWriter writer(sink);
    if (writer.png == nullptr || writer.info == nullptr) {
      return std::unexpected(std::string("cannot start the PNG encoder"));
    }
    const HeaderJob job{width, height, chunks.data(), static_cast<int>(chunks.size())};
    if (!write_header_chunks(writer.png, writer.info, job)) {
      return std::unexpected(std::string(sink.message));
    }
  }
  // Room for the most the image chunks can take (12 bytes of framing each), reserved before the
  // first band is done: the pieces go straight into the file as they come, in order, and the
  // file is never copied. Only the pages written become memory.
  const std::size_t row_bytes = std::size_t{width} * 3;
  const std::size_t pieces = (height + PNG_BAND_ROWS - 1) / PNG_BAND_ROWS;
  reserve_file_bytes(out, out.size() + png_stream_bound(row_bytes, height) + 12 * (pieces + 1));
  const bool compressed =
      compress_png_rows(rows, row_bytes, height, 3,
                        [&out](const PngStreamPiece& piece) { append_idat_chunk(out, piece); });
  if (!compressed) return std::unexpected(std::string("deflate failed while encoding the PNG"));
  append_iend_chunk(out);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> png_encode(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    const PngTexts& texts) {
  const std::optional<std::uint64_t> expected_bytes = rgb_byte_count(width, height);
  if (!expected_bytes || *expected_bytes != pixels.size()) {
    return std::unexpected("pixel byte count " + std::to_string(pixels.size()) +
                           " does not match a " + std::to_string(width) + " x " +
                           std::to_string(height) + " RGB image");
  }
  const std::size_t row_bytes = std::size_t{width} * 3;
  const PngRowSource stored_rows = [&](std::size_t y, std::span<std::uint8_t>) {
    return pixels.subspan(y * row_bytes, row_bytes);
  };
  return png_encode(stored_rows, width, height, texts);
}

std::expected<std::vector<std::uint8_t>, std::string> png_encode(const Rgb8Image& image,
                                                                 const PngTexts& texts) {
  constexpr std::uint64_t max_side = std::numeric_limits<std::uint32_t>::max();
  if (image.width > max_side || image.height > max_side) {
    return std::unexpected(std::string("image too large for PNG"));
  }
  return png_encode(image.bytes, static_cast<std::uint32_t>(image.width),
                    static_cast<std::uint32_t>(image.height), texts);
}

}  // namespace morvale::render
