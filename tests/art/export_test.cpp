/*
 * Checks that exporting an artwork produces the expected PNG text entries and a PNG file whose
 * chunk order, pixel density, texts and pixels all match. The text entries are title, software,
 * source, digest and settings. Helpers build analysis records that share a fixed data seed and a
 * descending digest, walk the chunk layout of a file, and look up a text entry by keyword. The
 * pixel checks decode the exported file and compare it with render::to_rgb8 applied to the same
 * canvas with the same two parameters. The exported pixels and the preview conversion must
 * therefore agree byte for byte, whether one worker writes the file or many.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "art/auto_style.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "platform/pool.hpp"
#include "render/post.hpp"
#include "render/rgb8.hpp"
#include "support/png_decode.hpp"

namespace morvale::art {
namespace {

// Reads four bytes as a big-endian 32-bit value, the byte order PNG uses for chunk lengths; bytes
// 00 00 00 0D give 13.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Chunk types in file order.
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& file) {
  std::vector<std::string> types;
  // Starts past the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, that many
  // data bytes and a 4-byte CRC, hence 12 plus the length per step. The loop ends once fewer than
  // 12 bytes remain.
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    at += 12 + be32(&file[at]);
  }
  return types;
}

// Only name and identity vary between records. The digest bytes count down from 0xF0, so its hex
// text starts f0 ef ee ed.
analysis::Analysis named(const std::string& name, std::uint64_t identity = 7) {
  analysis::Analysis a;
  a.name = name;
  a.identity_seed = identity;
  a.data_seed = 0xC0FFEE;
  for (std::size_t i = 0; i < a.sha256.size(); ++i)
    a.sha256[i] = static_cast<std::uint8_t>(0xF0 - i);
  return a;
}

// The first record of a family of otherwise equal ones whose Auto style is the one wanted.
analysis::Analysis resolving_to(Style wanted) {
  // Only identity_seed changes between tries, so the style Auto picks here depends on it alone. If
  // all 9999 identities miss, a failure is recorded and the identity-7 record is returned so the
  // caller can go on.
  for (std::uint64_t id = 1; id < 10000; ++id) {
    analysis::Analysis a = named("setup.exe", id);
    a.mean_entropy = 0.9;  // far above the Flux centres, so its score leads
    a.code_ratio = 0.9;
    if (resolve_style(a, Style::Auto) == wanted) return a;
  }
  ADD_FAILURE() << "no identity resolves to " << style_text(wanted);
  return named("setup.exe");
}

// A missing keyword yields "<missing>", so the caller's comparison fails with a readable value
// instead of touching an absent entry.
std::string text_of(const render::PngTexts& texts, const std::string& keyword) {
  for (const auto& [k, v] : texts) {
    if (k == keyword) return v;
  }
  return "<missing>";
}

TEST(ExportTexts, TitleNamesTheSourceAndTheResolvedStyle) {
  ArtSettings s;
  s.style = Style::Orbit;
  const render::PngTexts texts = export_texts(named("setup.exe"), s);
  // The five entries come in a fixed order: title, software, source, digest, settings.
  ASSERT_EQ(texts.size(), 5u);
  // The title drops ".exe" from the source name and names the resolved style in lower case.
  EXPECT_EQ(texts[0], (std::pair<std::string, std::string>{"Title", "setup \u2014 morvale orbit"}));
  EXPECT_EQ(texts[1], (std::pair<std::string, std::string>{"Software", "morvale 1.0.1"}));
  EXPECT_EQ(texts[2].first, "Source");
  EXPECT_EQ(texts[3].first, "Source SHA-256");
  EXPECT_EQ(texts[4].first, "morvale settings");
}

TEST(ExportTexts, DefaultSettingsWriteTheResolvedStyleAndTheChosenPalette) {
  const render::PngTexts texts = export_texts(resolving_to(Style::Flux), ArtSettings{});
  EXPECT_EQ(text_of(texts, "morvale settings"),
            "style=flux palette=auto aspect=portrait frame=true variation=0");
  // The fields are set positionally here: variation, palette, style, aspect, frame. 4294967295,
  // the largest 32-bit unsigned value, must print in full.
  ArtSettings s{4294967295u, PaletteChoice::Ember, Style::Mosaic, Aspect::Landscape, false};
  EXPECT_EQ(text_of(export_texts(named("a"), s), "morvale settings"),
            "style=mosaic palette=ember aspect=landscape frame=false variation=4294967295");
  // An aspect value outside the enumerators is written as landscape, as the expected text shows.
  s.aspect = static_cast<Aspect>(9);
  s.palette = PaletteChoice::Tide;
  s.style = Style::Strata;
  s.frame = true;
  s.variation = 12;
  EXPECT_EQ(text_of(export_texts(named("a"), s), "morvale settings"),
            "style=strata palette=tide aspect=landscape frame=true variation=12");
}

TEST(ExportTexts, SourceIsTheNameUnchangedAndTheDigestIsLowerCaseHex) {
  // A non-ASCII UTF-8 name must pass into Source byte for byte.
  const std::string japanese = "\u30BB\u30C3\u30C8\u30A2\u30C3\u30D7.exe";
  const render::PngTexts texts = export_texts(named(japanese), ArtSettings{});
  EXPECT_EQ(text_of(texts, "Source"), japanese);
  // The name minus its last four bytes, ".exe", must begin the title.
  EXPECT_EQ(text_of(texts, "Title").substr(0, japanese.size() - 4),
            japanese.substr(0, japanese.size() - 4));
  const std::string digest = text_of(texts, "Source SHA-256");
  // These are the first four digest bytes from named, 0xF0 0xEF 0xEE 0xED, at two lower-case
  // digits per byte; 32 bytes give 64 characters.
  EXPECT_EQ(digest.substr(0, 8), "f0efeeed");
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ExportPng, ChunksInOrderAndPixelsEqualThePreviewConversion) {
  const analysis::Analysis a = named("setup.exe");
  ArtSettings s;
  s.style = Style::Orbit;
  s.palette = PaletteChoice::Nocturne;
  const std::atomic<bool> cancel{false};
  const auto canvas = paint_artwork(a, s, 150, cancel, {});
  ASSERT_TRUE(canvas.has_value());
  const auto file = export_png(*canvas, a, s);
  ASSERT_TRUE(file.has_value()) << file.error();

  const std::vector<std::string> types = chunk_types(*file);
  // IHDR, pHYs, five iTXt, at least one IDAT and IEND make at least nine chunks.
  ASSERT_GE(types.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 7),
            (std::vector<std::string>{"IHDR", "pHYs", "iTXt", "iTXt", "iTXt", "iTXt", "iTXt"}));
  // Every chunk between the texts and the last chunk must be IDAT, however many the image data
  // needs.
  for (std::size_t i = 7; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
  EXPECT_EQ(types.back(), "IEND");

  const testing::DecodedPng png = testing::decode_png(*file);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 120u);
  EXPECT_EQ(png.height, 150u);
  // 11811 pixels per metre, with unit 1 meaning metres, is about 300 per inch.
  EXPECT_EQ(png.ppm_x, 11811u);
  EXPECT_EQ(png.ppm_y, 11811u);
  EXPECT_EQ(png.ppm_unit, 1);
  ASSERT_EQ(png.texts.size(), 5u);
  EXPECT_EQ(png.texts[0].second, "setup \u2014 morvale orbit");
  EXPECT_EQ(png.texts[4].second,
            "style=orbit palette=nocturne aspect=portrait frame=true variation=0");

  // The seed is named's data_seed XORed with a fixed constant. If the export used any other seed
  // or amount, the memcmp would fail.
  const render::Rgb8Image preview = render::to_rgb8(*canvas, 0.018f, 0xC0FFEE ^ 0x6A41);
  ASSERT_EQ(png.rgb.size(), preview.bytes.size());
  EXPECT_EQ(std::memcmp(png.rgb.data(), preview.bytes.data(), png.rgb.size()), 0);
}

// The file, not only its pixels, is the same on one worker and on many: each band of rows is
// compressed on its own and the bands are joined in order.
TEST(ExportPng, FileBytesDoNotDependOnTheWorkerCount) {
  const analysis::Analysis a = named("setup.exe");
  ArtSettings s;
  s.style = Style::Strata;
  const std::atomic<bool> cancel{false};
  const auto canvas = paint_artwork(a, s, 700, cancel, {});
  ASSERT_TRUE(canvas.has_value());
  std::vector<std::uint8_t> one, many;
  platform::pool::with_workers(1, [&] { one = export_png(*canvas, a, s).value(); });
  platform::pool::with_workers(8, [&] { many = export_png(*canvas, a, s).value(); });
  // Byte-equal files mean the compressed bands were joined in the same order regardless of worker
  // count.
  EXPECT_EQ(one, many);
  const testing::DecodedPng png = testing::decode_png(many);
  ASSERT_TRUE(png.ok) << png.error;
  const render::Rgb8Image pixels = render::to_rgb8(*canvas, 0.018f, 0xC0FFEE ^ 0x6A41);
  ASSERT_EQ(png.rgb.size(), pixels.bytes.size());
  EXPECT_EQ(std::memcmp(png.rgb.data(), pixels.bytes.data(), png.rgb.size()), 0);
}

}  // namespace
}  // namespace morvale::art
