/*
 * Tests the PNG encoder by reading back what it writes. split_chunks walks the file and checks
 * each chunk's length and CRC, inflate_image_data joins the IDAT data into one zlib stream and
 * inflates it to read each row's filter byte, and libpng's simplified reader decodes the pixels
 * for comparison. The tests cover chunk order and contents, filter use, banding across tall images
 * and across worker counts, and the text errors returned for bad sizes, keywords and texts.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "detail/png_rows.hpp"
#include "platform/pool.hpp"
#include "render/png_encode.hpp"

namespace morvale::render {
namespace {

// One chunk's four-letter type and its data, without the length and CRC fields that surround them
// in the file.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// PNG stores lengths and CRCs with the most significant byte first, so bytes 00 00 00 0D read as
// 13.
std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Walks the file chunk by chunk, checking each length against the bytes left and each CRC.
std::vector<Chunk> split_chunks(const std::vector<std::uint8_t>& file) {
  std::vector<Chunk> chunks;
  // Every PNG file begins with these eight fixed bytes, and the first chunk starts right after
  // them.
  const std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), signature, 8), 0);
  std::size_t at = 8;
  // Each chunk takes 12 bytes beyond its data (length, type, CRC), so the loop stops once fewer
  // than 12 bytes remain.
  while (at + 12 <= file.size()) {
    const std::uint32_t length = read_be32(&file[at]);
    // The bound is written as a subtraction, which cannot underflow because the loop guard already
    // holds at + 12 <= size.
    if (length > file.size() - at - 12) {
      ADD_FAILURE() << "chunk overruns the file";
      break;
    }
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    c.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    // The CRC covers the type and the data, starting at at + 4 for length + 4 bytes, but not the
    // length field itself.
    const uLong crc = crc32(0, &file[at + 4], length + 4);
    EXPECT_EQ(crc, read_be32(&file[at + 8 + length])) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  // A short tail that is too small to hold a chunk leaves at short of the end, and is reported
  // here.
  EXPECT_EQ(at, file.size()) << "trailing bytes after the last chunk";
  return chunks;
}

std::vector<std::uint8_t> test_pixels(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint8_t>((i * 37 + (i / 7) * 11) ^ (i >> 3));
  return px;
}

std::vector<std::uint8_t> itxt_payload(const std::string& keyword, const std::string& text) {
  std::vector<std::uint8_t> out(keyword.begin(), keyword.end());
  // terminator, compression flag 0, method 0, empty language tag, empty translated keyword
  const std::uint8_t fields[] = {0, 0, 0, 0, 0};
  // These follow the keyword: its null separator, the compression flag and method, then the nulls
  // that end an empty language tag and an empty translated keyword.
  out.insert(out.end(), std::begin(fields), std::end(fields));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// UTF-8 values that are not ASCII and keywords with inner spaces exercise the iTXt path.
const PngTexts SAMPLE_TEXTS = {
    {"Title", "setup \xE2\x80\x94 morvale orbit"},
    {"Software", "morvale 1.0.1"},
    {"Source", "\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97.exe"},
    {"Source SHA-256", std::string(64, 'a')},
    {"morvale settings", "style=flux palette=auto aspect=portrait frame=true variation=0"},
};

TEST(PngEncode, WritesExactlyTheExpectedChunksInOrder) {
  const std::uint32_t w = 13, h = 9;
  const auto file = png_encode(test_pixels(w, h), w, h, SAMPLE_TEXTS);
  ASSERT_TRUE(file.has_value()) << file.error();
  const std::vector<Chunk> chunks = split_chunks(*file);
  // At least IHDR, pHYs, five iTXt, one IDAT and IEND.
  ASSERT_GE(chunks.size(), 9u);

  EXPECT_EQ(chunks[0].type, "IHDR");
  // Width 13 and height 9 as big-endian 32-bit values, bit depth 8, colour type 2 (RGB), then
  // compression, filter and interlace methods 0.
  const std::vector<std::uint8_t> ihdr = {0, 0, 0, 13, 0, 0, 0, 9, 8, 2, 0, 0, 0};
  EXPECT_EQ(chunks[0].data, ihdr);

  EXPECT_EQ(chunks[1].type, "pHYs");
  // 0x2E23 is 11811 for both x and y, and the final unit byte 1 means per metre.
  const std::vector<std::uint8_t> phys = {0, 0,    0x2E, 0x23, 0,
                                          0, 0x2E, 0x23, 1};  // 11811 per metre
  EXPECT_EQ(chunks[1].data, phys);

  // Each text becomes one uncompressed iTXt chunk, in the order it was given.
  for (std::size_t i = 0; i < SAMPLE_TEXTS.size(); ++i) {
    EXPECT_EQ(chunks[2 + i].type, "iTXt");
    EXPECT_EQ(chunks[2 + i].data, itxt_payload(SAMPLE_TEXTS[i].first, SAMPLE_TEXTS[i].second)) << i;
  }
  std::size_t i = 2 + SAMPLE_TEXTS.size();
  ASSERT_EQ(chunks[i].type, "IDAT");
  while (i < chunks.size() && chunks[i].type == "IDAT") ++i;
  ASSERT_EQ(i + 1, chunks.size());
  EXPECT_EQ(chunks[i].type, "IEND");
  EXPECT_TRUE(chunks[i].data.empty());
}

std::vector<std::uint8_t> inflate_image_data(const std::vector<Chunk>& chunks, std::size_t expect) {
  std::vector<std::uint8_t> stream;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  // One spare byte lets a stream that is exactly one byte too long inflate fully and then fail the
  // caller's size check.
  std::vector<std::uint8_t> raw(expect + 1);
  uLongf raw_len = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_len, stream.data(), stream.size()), Z_OK);
  raw.resize(raw_len);
  // The zlib header says which speed setting made it: level 1 is the fastest class.
  EXPECT_GE(stream.size(), 2u);
  if (stream.size() >= 2) {
    // The top two bits of the second zlib header byte are FLEVEL, and 0 is the fastest class.
    EXPECT_EQ(stream[1] >> 6, 0) << "not the fast deflate setting";
  }
  return raw;
}

TEST(PngEncode, RowsCarryPerRowFiltersInOneZlibStream) {
  // A smooth gradient: an adaptive encoder does not leave every row unfiltered.
  const std::uint32_t w = 64, h = 32;
  std::vector<std::uint8_t> px(w * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < 3; ++c)
        px[(y * w + x) * 3 + c] = static_cast<std::uint8_t>(x * 3 + y * 2 + c);
  const auto file = png_encode(px, w, h, {});
  ASSERT_TRUE(file.has_value()) << file.error();
  // Each row inflates to one filter byte plus w * 3 data bytes: 193 bytes for a width of 64.
  const std::vector<std::uint8_t> raw = inflate_image_data(split_chunks(*file), h * (1 + w * 3));
  ASSERT_EQ(raw.size(), h * (1 + w * 3));
  bool some_filtered = false;
  for (std::uint32_t y = 0; y < h; ++y) {
    // The filter-type byte leads each row, and PNG defines only types 0 to 4.
    const std::uint8_t filter = raw[y * (1 + w * 3)];
    EXPECT_LE(filter, 4);
    some_filtered = some_filtered || filter != 0;
  }
  EXPECT_TRUE(some_filtered);
}

TEST(PngEncode, DecodesBackToTheSamePixelsAndTexts) {
  const std::uint32_t w = 31, h = 17;
  const std::vector<std::uint8_t> px = test_pixels(w, h);
  const auto file = png_encode(render::Rgb8Image{px, w, h}, SAMPLE_TEXTS);
  ASSERT_TRUE(file.has_value()) << file.error();

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file->data(), file->size()))
      << image.message;
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  // Asking for RGB before finishing makes libpng write 3 bytes per pixel; the stride argument 0
  // means the rows are packed.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(decoded, px);
  png_image_free(&image);

  const std::vector<std::uint8_t> raw = inflate_image_data(split_chunks(*file), h * (1 + w * 3));
  EXPECT_EQ(raw.size(), h * (1 + w * 3));
}

// This is the same decode as above, but it reports failures instead of aborting the test,
// returning empty when the header fails so that the later comparison fails.
std::vector<std::uint8_t> decode_rgb(const std::vector<std::uint8_t>& file, std::uint32_t w,
                                     std::uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << image.message;
    return {};
  }
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr))
    ADD_FAILURE() << image.message;
  png_image_free(&image);
  return decoded;
}

TEST(PngEncode, TallImagesSpanSeveralBandsAndDoNotDependOnTheWorkerCount) {
  // The height crosses two band boundaries and leaves a partial third band of 37 rows.
  const std::uint32_t w = 23, h = static_cast<std::uint32_t>(PNG_BAND_ROWS * 2 + 37);
  std::vector<std::uint8_t> px = test_pixels(w, h);
  // Some bands of flat colour, which compress to almost nothing.
  for (std::size_t i = px.size() / 3; i < px.size() / 2; ++i) px[i] = 200;
  std::vector<std::uint8_t> one, many;
  // The encodes with 1 and 4 workers must give byte-identical files, so how the bands are split
  // and joined must not depend on scheduling.
  platform::pool::with_workers(1, [&] { one = png_encode(px, w, h, SAMPLE_TEXTS).value(); });
  platform::pool::with_workers(4, [&] { many = png_encode(px, w, h, SAMPLE_TEXTS).value(); });
  EXPECT_EQ(one, many);
  EXPECT_EQ(decode_rgb(one, w, h), px);
  // zlib itself checks the combined checksum of the bands.
  EXPECT_EQ(inflate_image_data(split_chunks(one), h * (1 + w * 3)).size(), h * (1 + w * 3));
}

TEST(PngEncode, BandEdgesDecodeBackForEveryShape) {
  const std::uint32_t band = static_cast<std::uint32_t>(PNG_BAND_ROWS);
  const std::pair<std::uint32_t, std::uint32_t> shapes[] = {
      {1, 1}, {1, band - 1}, {2, band}, {3, band + 1}, {5, 2 * band}, {1, 3 * band + 2}};
  for (const auto& [w, h] : shapes) {
    const std::vector<std::uint8_t> px = test_pixels(w, h);
    const auto file = png_encode(px, w, h, {});
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(decode_rgb(*file, w, h), px) << w << " x " << h;
    EXPECT_EQ(inflate_image_data(split_chunks(*file), h * (1 + w * 3)).size(), h * (1 + w * 3));
  }
}

TEST(PngEncode, EveryFilterTypeDecodesBack) {
  // Rows of flat colour, ramps, copies of the row above and means of neighbours make the
  // adaptive choice use all five filters.
  const std::uint32_t w = 40, h = 60;
  std::vector<std::uint8_t> px(w * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t i = 0; i < w * 3; ++i) {
      std::uint8_t& v = px[y * w * 3 + i];
      const std::uint8_t noise = static_cast<std::uint8_t>((i * 131 + y * 71) ^ (i * y));
      // The row pattern cycles with y % 5; the cases that read row y - 1 are only reached for y >=
      // 2.
      switch (y % 5) {
        case 0: v = static_cast<std::uint8_t>(noise & 3); break;  // near zero
        case 1: v = static_cast<std::uint8_t>(i * 5 + y); break;  // ramp
        case 2: v = px[(y - 1) * w * 3 + i]; break;               // repeat
        case 3: {  // each byte the mean of its left and upper neighbours
          const int left = i >= 3 ? px[y * w * 3 + i - 3] : 0;
          v = static_cast<std::uint8_t>((left + px[(y - 1) * w * 3 + i]) / 2);
          break;
        }
        default: v = static_cast<std::uint8_t>((i / 3) * (i / 3) / 4 + y); break;  // curve
      }
    }
  }
  const auto file = png_encode(px, w, h, {});
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(decode_rgb(*file, w, h), px);
  const std::vector<std::uint8_t> raw = inflate_image_data(split_chunks(*file), h * (1 + w * 3));
  ASSERT_EQ(raw.size(), h * (1 + w * 3));
  std::set<int> used;
  for (std::uint32_t y = 0; y < h; ++y) used.insert(raw[y * (1 + w * 3)]);
  // The adaptive choice must pick every filter type at least once.
  EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(PngEncode, ByteCountMustMatchTheSize) {
  const std::vector<std::uint8_t> px = test_pixels(4, 4);
  // Each pair disagrees with the 48 bytes given; for the all-ones pair, w * h * 3 does not fit in
  // 64 bits, and the test still expects a mismatch error.
  for (auto [w, h] : {std::pair{4u, 5u}, std::pair{5u, 4u}, std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
    const auto r = png_encode(px, w, h, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("does not match"), std::string::npos) << r.error();
  }
  // A width beyond 32 bits must be refused, even though the height is 0.
  EXPECT_FALSE(png_encode(render::Rgb8Image{px, 1ull << 33, 0}, {}).has_value());
}

TEST(PngEncode, EncoderErrorsComeBackAsText) {
  // Zero by zero matches its byte count of 0, so libpng itself refuses the header.
  const auto r = png_encode(std::span<const std::uint8_t>{}, 0, 0, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  // The encoder stays usable afterwards.
  EXPECT_TRUE(png_encode(test_pixels(2, 2), 2, 2, {}).has_value());
}

TEST(PngEncode, RefusesKeywordsTheFormatDoesNotAllow) {
  // Refused keywords: empty, 80 bytes, leading or trailing space, a double space, a control byte,
  // an embedded NUL, and byte 0xA0.
  const std::string bad[] = {
      "",           std::string(80, 'k'),       " lead",      "trail ", "two  spaces",
      "ctl\x01key", std::string("nul\0key", 7), "nbsp\xA0key"};
  for (const std::string& keyword : bad) {
    EXPECT_FALSE(valid_png_keyword(keyword)) << keyword;
    const auto r = png_encode(test_pixels(1, 1), 1, 1, {{"Title", "ok"}, {keyword, "text"}});
    ASSERT_FALSE(r.has_value()) << keyword;
    EXPECT_NE(r.error().find("keyword"), std::string::npos);
  }
  for (const std::string& keyword :
       {std::string(79, 'k'), std::string("caf\xE9"), std::string("a b")}) {
    EXPECT_TRUE(valid_png_keyword(keyword));
    EXPECT_TRUE(png_encode(test_pixels(1, 1), 1, 1, {{keyword, "text"}}).has_value()) << keyword;
  }
}

TEST(PngEncode, RefusesTextsThatWouldBeCutShort) {
  // A text with an embedded NUL must be refused rather than written.
  const auto r = png_encode(test_pixels(1, 1), 1, 1, {{"Source", std::string("a\0b", 3)}});
  EXPECT_FALSE(r.has_value());
}

}  // namespace
}  // namespace morvale::render
