// A reference-image mismatch leaves the painted picture and its difference from the last
// matching picture in the build tree, and says where.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "art/reference_dump.hpp"
#include "art/sample_analyses.hpp"
#include "art/settings.hpp"
#include "platform/sha256.hpp"
#include "support/png_decode.hpp"

namespace morvale::testing {
namespace {

// A missing file gives an empty vector, so an equality check against the expected bytes fails
// instead of throwing.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A tiny export of the PE sample: Mosaic, square, no mat, long side 24.
std::vector<std::uint8_t> tiny_export(std::uint32_t variation) {
  // Variation is the only setting the callers change, so exports with variation 0 and 1 can differ
  // in their pixels.
  const analysis::Analysis& analysis = sample_analysis("pe");
  const art::ArtSettings settings{variation, art::PaletteChoice::Paper, art::Style::Mosaic,
                                  art::Aspect::Square, false};
  const std::atomic<bool> cancel{false};
  const auto canvas = art::paint_artwork(analysis, settings, 24, cancel, {});
  // Failures are recorded without stopping the test; the empty result lets callers check with
  // ASSERT_FALSE(empty()).
  EXPECT_TRUE(canvas.has_value());
  if (!canvas) return {};
  auto png = art::export_png(*canvas, analysis, settings);
  EXPECT_TRUE(png.has_value());
  return png ? std::move(*png) : std::vector<std::uint8_t>{};
}

// The hash is over decoded RGB bytes, not over the PNG file, so the key does not depend on how the
// PNG is encoded.
std::string pixels_hash(const std::vector<std::uint8_t>& png) {
  std::string hex;
  analysis::hex_string(platform::sha256(decode_png(png).rgb), hex);
  return hex;
}

class ReferenceDumpTest : public ::testing::Test {
 protected:
  // Each test gets a directory named after itself, cleared first so that files from an earlier run
  // cannot satisfy its checks.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(MORVALE_TEST_OUTPUT_DIR) / "reference-dump-test" / info->name();
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    // On failure the files stay on disk for inspection.
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(ReferenceDumpTest, AMismatchWritesThePaintedPictureAndItsDifferenceAndSaysWhere) {
  const ReferenceDump dump(dir_);
  const std::vector<std::uint8_t> before = tiny_export(0);
  const std::vector<std::uint8_t> painted = tiny_export(1);
  ASSERT_FALSE(before.empty());
  // If both variations hashed alike, no pixel would be marked and the pixel check below would
  // prove nothing.
  ASSERT_NE(pixels_hash(before), pixels_hash(painted));
  // Keeping variation 0 under its own hash lets dump_mismatch find it when given that hash as the
  // expected one.
  dump.keep_matching(pixels_hash(before), before);

  // The painted variation 1 against the hash of variation 0: a deliberately wrong hash.
  const std::string message = dump.dump_mismatch("line 7 pe mosaic", pixels_hash(before), painted);
  EXPECT_NE(message.find(dump.painted_path("line 7 pe mosaic").string()), std::string::npos)
      << message;
  EXPECT_NE(message.find(dump.difference_path("line 7 pe mosaic").string()), std::string::npos)
      << message;
  EXPECT_EQ(read_file(dump.painted_path("line 7 pe mosaic")), painted);

  const DecodedPng a = decode_png(before), b = decode_png(painted);
  const DecodedPng diff = decode_png(read_file(dump.difference_path("line 7 pe mosaic")));
  ASSERT_TRUE(diff.ok) << diff.error;
  ASSERT_EQ(diff.width, b.width);
  ASSERT_EQ(diff.height, b.height);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < b.rgb.size(); i += 3) {
    const bool differs =
        a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    // A changed pixel is shown red (full red, no blue); an unchanged one grey and dark.
    const bool marked = diff.rgb[i] == 255 && diff.rgb[i + 2] == 0;
    // The check is exact because a changed pixel always gets red 255 and blue 0, while an
    // unchanged grey is at most 63 and so never has red 255.
    ASSERT_EQ(marked, differs) << "pixel " << i / 3;
    changed += differs;
  }
  // At least one marked pixel is required, so a difference picture with nothing marked cannot
  // pass.
  EXPECT_GT(changed, 0u);
}

TEST_F(ReferenceDumpTest, WithoutAKeptMatchingPictureOnlyThePaintedOneIsWritten) {
  const ReferenceDump dump(dir_);
  const std::vector<std::uint8_t> painted = tiny_export(0);
  // Nothing is kept in the freshly cleared directory, so dump_mismatch takes the early return that
  // reports no matching picture.
  const std::string message = dump.dump_mismatch("case", std::string(64, '0'), painted);
  EXPECT_EQ(read_file(dump.painted_path("case")), painted);
  // The difference file was removed first and never written on this path.
  EXPECT_FALSE(std::filesystem::exists(dump.difference_path("case")));
  EXPECT_NE(message.find("no picture that matched this hash"), std::string::npos) << message;
  EXPECT_NE(message.find(dump.painted_path("case").string()), std::string::npos) << message;
}

TEST_F(ReferenceDumpTest, AMatchingPictureIsKeptOnceUnderItsHash) {
  const ReferenceDump dump(dir_);
  const std::vector<std::uint8_t> first = tiny_export(0);
  dump.keep_matching("abc", first);
  // This call carries different bytes under the same hash and must be ignored, because a file
  // already exists there.
  dump.keep_matching("abc", tiny_export(1));
  EXPECT_EQ(read_file(dump.matching_path("abc")), first);
}

// Worked by hand: an unchanged pixel (40, 80, 120) becomes grey 240 / 12 = 20; a pixel off by 1
// in one channel is yellow (255, 247, 0); one off by 200 is red (255, 0, 0).
TEST(DifferencePicture, GreysTheUnchangedAndColoursTheChangedByHowMuch) {
  // The third pixel goes from (200, 0, 0) to (0, 0, 0): d = 200, so green is max(0, 255 - 1600) =
  // 0.
  const Picture before{3, 1, {40, 80, 120, 10, 10, 10, 200, 0, 0}};
  const Picture painted{3, 1, {40, 80, 120, 10, 11, 10, 0, 0, 0}};
  const Picture diff = difference_picture(before, painted);
  EXPECT_EQ(diff.width, 3u);
  EXPECT_EQ(diff.height, 1u);
  EXPECT_EQ(diff.rgb, (std::vector<std::uint8_t>{20, 20, 20, 255, 247, 0, 255, 0, 0}));
}

TEST(FileNameOf, KeepsLettersDigitsDashesAndDots) {
  // The spaces and the slash become dashes; the existing dash and the dot stay.
  EXPECT_EQ(file_name_of("line-17 pe flux/auto 0.5"), "line-17-pe-flux-auto-0.5");
}

}  // namespace
}  // namespace morvale::testing
