// Every case of reference_images.txt is painted at a long side of 320 and its canvas colour plane
// and exported pixels are hashed; any difference from the checked-in hashes fails and names the
// case. The same cases painted on one worker must give the same hashes as on all workers.
// scripts/update-reference-images rewrites the file (MORVALE_REWRITE_REFERENCE_IMAGES=1).
// A case that differs leaves its painted picture, and its difference from the last picture that
// matched, in the build tree (tests/reference-images/, see art/reference_dump.hpp); the failure
// message names both files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "art/auto_style.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "art/reference_dump.hpp"
#include "art/sample_analyses.hpp"
#include "art/settings.hpp"
#include "platform/pool.hpp"
#include "platform/sha256.hpp"
#include "support/png_decode.hpp"

namespace morvale::art {
namespace {

constexpr std::uint64_t REFERENCE_LONG_SIDE = 320;
const std::string REFERENCE_FILE = std::string(MORVALE_TESTS_DIR) + "/art/reference_images.txt";
const std::filesystem::path DUMP_DIR =
    std::filesystem::path(MORVALE_TEST_OUTPUT_DIR) / "reference-images";

struct Case {
  std::string input;
  ArtSettings settings;
  std::string settings_words;  // as written in the file, for messages and rewriting
  std::string canvas_hash, pixels_hash;
  std::size_t line = 0;
};

struct Hashes {
  std::string canvas, pixels;
  bool operator==(const Hashes&) const = default;
};

struct Painting {
  Hashes hashes;
  std::vector<std::uint8_t> png;  // the exported file
};

// One case line: input style palette aspect frame variation canvas-hash pixels-hash.
std::optional<Case> parse_case(const std::string& text, std::size_t line, std::string& error) {
  std::istringstream in(text);
  std::string input, style, palette, aspect, frame, variation;
  Case c;
  if (!(in >> input >> style >> palette >> aspect >> frame >> variation >> c.canvas_hash >>
        c.pixels_hash)) {
    error = "expected 8 fields";
    return std::nullopt;
  }
  const auto s = STYLE_SETTING.parse(style);
  const auto p = PALETTE_SETTING.parse(palette);
  const auto a = ASPECT_SETTING.parse(aspect);
  const auto f = FRAME_SETTING.parse(frame);
  char* end = nullptr;
  const unsigned long long v = std::strtoull(variation.c_str(), &end, 10);
  if (!s || !p || !a || !f || *end != '\0' || v > 0xFFFFFFFFull) {
    error = "unknown setting";
    return std::nullopt;
  }
  c.input = input;
  c.settings = ArtSettings{static_cast<std::uint32_t>(v), *p, *s, *a, *f};
  c.settings_words = style + " " + palette + " " + aspect + " " + frame + " " + variation;
  c.line = line;
  return c;
}

struct ReferenceFile {
  std::vector<std::string> lines;  // every line, comments included, for rewriting
  std::vector<Case> cases;
};

ReferenceFile read_reference_file() {
  ReferenceFile file;
  std::ifstream in(REFERENCE_FILE);
  EXPECT_TRUE(in.good()) << "cannot read " << REFERENCE_FILE;
  std::string text;
  while (std::getline(in, text)) {
    file.lines.push_back(text);
    if (text.empty() || text[0] == '#') continue;
    std::string error;
    if (auto c = parse_case(text, file.lines.size(), error)) {
      file.cases.push_back(std::move(*c));
    } else {
      ADD_FAILURE() << REFERENCE_FILE << ":" << file.lines.size() << ": " << error << ": " << text;
    }
  }
  return file;
}

std::string hex_digest(std::span<const std::uint8_t> bytes) {
  std::string hex;
  analysis::hex_string(platform::sha256(bytes), hex);
  return hex;
}

std::string case_name(const Case& c) { return c.input + " " + c.settings_words; }

Painting paint_case(const Case& c) {
  const analysis::Analysis& analysis = testing::sample_analysis(c.input);
  const std::atomic<bool> cancel{false};
  const auto canvas = paint_artwork(analysis, c.settings, REFERENCE_LONG_SIDE, cancel, {});
  if (!canvas) {
    ADD_FAILURE() << case_name(c) << ": painting returned nothing";
    return {};
  }
  const auto* colour = reinterpret_cast<const std::uint8_t*>(canvas->colour.data());
  Painting p;
  p.hashes.canvas = hex_digest({colour, canvas->colour.size() * sizeof(render::Rgb)});
  auto png = export_png(*canvas, analysis, c.settings);
  if (!png) {
    ADD_FAILURE() << case_name(c) << ": export failed: " << png.error();
    return p;
  }
  const testing::DecodedPng decoded = testing::decode_png(*png);
  EXPECT_TRUE(decoded.ok) << case_name(c) << ": " << decoded.error;
  p.hashes.pixels = hex_digest(decoded.rgb);
  p.png = std::move(*png);
  return p;
}

Hashes paint_and_hash(const Case& c) { return paint_case(c).hashes; }

std::vector<Painting> paint_all(const std::vector<Case>& cases, int workers) {
  std::vector<Painting> out;
  platform::pool::with_workers(workers, [&] {
    for (const Case& c : cases) out.push_back(paint_case(c));
  });
  return out;
}

int all_workers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 1 ? static_cast<int>(n) : 2;
}

// Painted once per test program with every worker; the other tests compare against it.
const std::vector<Painting>& paintings_on_all_workers(const ReferenceFile& file) {
  static const std::vector<Painting> paintings = paint_all(file.cases, all_workers());
  return paintings;
}

void rewrite(ReferenceFile& file, const std::vector<Painting>& paintings) {
  for (std::size_t i = 0; i < file.cases.size(); ++i) {
    const Case& c = file.cases[i];
    const Hashes& h = paintings[i].hashes;
    if (Hashes{c.canvas_hash, c.pixels_hash} != h) {
      std::printf("changed: %s\n", case_name(c).c_str());
    }
    file.lines[c.line - 1] = c.input + " " + c.settings_words + " " + h.canvas + " " + h.pixels;
  }
  std::ofstream out(REFERENCE_FILE, std::ios::trunc);
  for (const std::string& line : file.lines) out << line << '\n';
  ASSERT_TRUE(out.good()) << "cannot write " << REFERENCE_FILE;
}

TEST(ReferenceImages, MatchTheCheckedInHashes) {
  ReferenceFile file = read_reference_file();
  ASSERT_FALSE(file.cases.empty());
  const std::vector<Painting>& paintings = paintings_on_all_workers(file);
  if (const char* flag = std::getenv("MORVALE_REWRITE_REFERENCE_IMAGES"); flag && *flag == '1') {
    rewrite(file, paintings);
    return;
  }
  const testing::ReferenceDump dump(DUMP_DIR);
  for (std::size_t i = 0; i < file.cases.size(); ++i) {
    const Case& c = file.cases[i];
    const Hashes& h = paintings[i].hashes;
    if (h == Hashes{c.canvas_hash, c.pixels_hash}) {
      dump.keep_matching(h.pixels, paintings[i].png);
      continue;
    }
    const std::string name = "line-" + std::to_string(c.line) + "-" + case_name(c);
    const std::string where = dump.dump_mismatch(name, c.pixels_hash, paintings[i].png);
    EXPECT_EQ(h.canvas, c.canvas_hash)
        << "canvas of line " << c.line << " (" << case_name(c) << ") differs; " << where;
    EXPECT_EQ(h.pixels, c.pixels_hash)
        << "pixels of line " << c.line << " (" << case_name(c) << ") differ; " << where;
  }
}

TEST(ReferenceImages, OneWorkerPaintsWhatAllWorkersPaint) {
  const ReferenceFile file = read_reference_file();
  const std::vector<Painting>& many = paintings_on_all_workers(file);
  const std::vector<Painting> one = paint_all(file.cases, 1);
  for (std::size_t i = 0; i < file.cases.size(); ++i) {
    EXPECT_EQ(one[i].hashes, many[i].hashes) << case_name(file.cases[i]);
  }
}

// Every style named outright is painted in every palette, aspect and mat setting of the table, so
// that a choice added there cannot go without a reference image.
TEST(ReferenceImages, EachNamedStyleMeetsEveryChoiceOfTheTable) {
  const ReferenceFile file = read_reference_file();
  const auto covered = [&](Style style, auto matches) {
    return std::any_of(file.cases.begin(), file.cases.end(), [&](const Case& c) {
      return c.settings.style == style && matches(c.settings);
    });
  };
  for (const auto& style : STYLE_SETTING) {
    if (style.value == Style::Auto) continue;
    for (const auto& palette : PALETTE_SETTING) {
      EXPECT_TRUE(
          covered(style.value, [&](const ArtSettings& s) { return s.palette == palette.value; }))
          << style.key << " is never painted in " << palette.key;
    }
    for (const auto& aspect : ASPECT_SETTING) {
      EXPECT_TRUE(
          covered(style.value, [&](const ArtSettings& s) { return s.aspect == aspect.value; }))
          << style.key << " is never painted " << aspect.key;
    }
    for (const auto& frame : FRAME_SETTING) {
      EXPECT_TRUE(
          covered(style.value, [&](const ArtSettings& s) { return s.frame == frame.value; }))
          << style.key << " is never painted with the mat " << frame.key;
    }
  }
}

// Only the resolved style is seeded, so Auto and the style it picks are the same artwork.
TEST(ReferenceImages, AutoPaintsTheStyleItResolvesTo) {
  for (std::string_view key : testing::SAMPLE_KEYS) {
    const analysis::Analysis& analysis = testing::sample_analysis(key);
    const Style resolved = resolve_style(analysis, Style::Auto);
    ASSERT_NE(resolved, Style::Auto);
    Case auto_case{std::string(key), ArtSettings{}, "auto", {}, {}, 0};
    Case named = auto_case;
    named.settings.style = resolved;
    named.settings_words = std::string(style_text(resolved));
    EXPECT_EQ(paint_and_hash(auto_case), paint_and_hash(named)) << key;
  }
}

}  // namespace
}  // namespace morvale::art