#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "analysis/detail/scan/strings.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"

namespace morvale {
namespace {

using Buffer = std::vector<std::uint8_t>;

Buffer bytes_of(std::string_view s) { return Buffer(s.begin(), s.end()); }

void append(Buffer& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

void append_wide(Buffer& b, std::string_view s) {
  for (char c : s) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
  }
}

// A straightforward one-pass reading of the string rules, to hold the chunked scan against.
class ReferenceScan {
 public:
  explicit ReferenceScan(const Buffer& bytes) : bytes_(bytes) {}

  StringScan run() {
    const std::size_t n = bytes_.size();
    std::size_t r = 0;
    for (std::size_t i = 0; i <= n; ++i) {
      if (i < n && bytes_[i] >= 32 && bytes_[i] <= 126) {
        ++r;
        continue;
      }
      close(i - r, r, 1);
      r = 0;
    }
    for (std::size_t a = 0; a < 2; ++a) {
      r = 0;
      for (std::size_t p = a; p <= n; p += 2) {
        if (p + 1 < n && bytes_[p] >= 32 && bytes_[p] <= 126 && bytes_[p + 1] == 0) {
          ++r;
          continue;
        }
        close(p - 2 * r, r, 2);
        r = 0;
      }
    }
    StringScan out;
    out.string_count = count_;
    for (const Slot& s : slots_) {
      if (!s.occupied) continue;
      std::string joined;
      std::size_t i = 0;
      while (i < s.text.size()) {
        while (i < s.text.size() && s.text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.text.size() && s.text[j] != ' ') ++j;
        if (j > i) {
          if (!joined.empty()) joined += ' ';
          joined += s.text.substr(i, j - i);
        }
        i = j;
      }
      joined = joined.substr(0, 64);
      if (joined.size() > 7) out.strings.push_back({joined, s.offset});
    }
    return out;
  }

  static std::optional<double> judge(const std::string& t) {
    const double chars = static_cast<double>(t.size());
    if (t.size() < 8) return std::nullopt;
    std::size_t letters = 0, spaces = 0, lower = 0, upper = 0, vowels = 0;
    std::array<bool, 128> seen{};
    for (char c : t) {
      lower += c >= 'a' && c <= 'z';
      upper += c >= 'A' && c <= 'Z';
      spaces += c == ' ';
      vowels += std::string_view("aeiouyAEIOUY").find(c) != std::string_view::npos;
      seen[static_cast<std::size_t>(c) & 127] = true;
    }
    letters = lower + upper;
    const double ratio = static_cast<double>(spaces + letters) / chars;
    if (ratio < 0.65) return std::nullopt;
    if (lower < 3 && !(spaces > 0 && upper >= 4)) return std::nullopt;
    for (const char* p : {"AVAW", "AWAV", "UVWA", "ATAU", "AUAT", "WATA", "AUAV"}) {
      if (t.find(p) != std::string::npos) return std::nullopt;
    }
    if (static_cast<double>(std::max<std::size_t>(letters, 1)) * 0.18 > static_cast<double>(vowels)) return std::nullopt;
    if (std::count(seen.begin(), seen.end(), true) < 5) return std::nullopt;
    return (static_cast<double>(std::min<std::size_t>(spaces, 6)) * 0.15 + 1) *
           ((static_cast<double>(std::min<std::size_t>(t.size(), 56)) * ratio) * ratio);
  }

 private:
  struct Slot {
    bool occupied = false;
    double score = 0;
    std::uint64_t offset = 0;
    std::string text;
  };

  void close(std::size_t start, std::size_t r, std::size_t stride) {
    if (r >= 6) ++count_;
    if (r < 8) return;
    std::string text;
    for (std::size_t k = 0; k < std::min<std::size_t>(r, 200); ++k) text += static_cast<char>(bytes_[start + stride * k]);
    const auto score = judge(text);
    if (!score) return;
    const std::size_t slot = std::min<std::size_t>(start * 480 / std::max<std::size_t>(bytes_.size(), 1), 479);
    Slot& s = slots_[slot];
    if (s.occupied && !(*score > s.score)) return;
    s = Slot{true, *score, start, text};
  }

  const Buffer& bytes_;
  std::array<Slot, 480> slots_{};
  std::uint64_t count_ = 0;
};

TEST(StringScore, WordLikeTextsScoreAsTheRulesSay) {
  EXPECT_DOUBLE_EQ(*candidate_score("Hello, World!"), 1.15 * ((13.0 * (11.0 / 13.0)) * (11.0 / 13.0)));
  EXPECT_NEAR(*candidate_score("Hello, World!"), 10.70, 0.005);
  EXPECT_DOUBLE_EQ(*candidate_score("GetProcAddress"), 14.0);
  EXPECT_TRUE(candidate_score("ABCDEFGH IJ").has_value());
  EXPECT_TRUE(candidate_score("rhythm crypt lynx").has_value());
}

TEST(StringScore, RejectsTextsThatAreNotWordLike) {
  const char* rejected[] = {
      "1234567",            // too short
      "12345678",           // no letters
      "ABCDEFGH",           // capitals without a space
      "xxAWAVwords here",   // register-push pattern
      "qzwrtplkjhg",        // no vowels
      "aaaaeeee",           // fewer than 5 distinct bytes
      "a1b2c3d4e5f6",       // ratio below 0.65
  };
  for (const char* t : rejected) {
    EXPECT_FALSE(candidate_score(t).has_value()) << t;
  }
}

TEST(StringScore, MatchesTheReferenceOnManyTexts) {
  std::uint64_t seed = 7;
  const std::string_view alphabet = "aeiouyAEIOUbcdfgXYZ  AVWTU01.,-_";
  for (int i = 0; i < 5000; ++i) {
    std::string t;
    const std::size_t len = 6 + splitmix64(seed++) % 60;
    for (std::size_t k = 0; k < len; ++k) t += alphabet[splitmix64(seed++) % alphabet.size()];
    EXPECT_EQ(candidate_score(t), ReferenceScan::judge(t)) << t;
  }
}

TEST(StringSlotTable, EqualScoresKeepTheFirstAndHigherScoresReplace) {
  auto slots = std::make_unique<StringSlots>();
  string_quality(48000, 400, "alpha beta", *slots);
  string_quality(48000, 410, "gamma beta", *slots);  // same score, same slot: ignored
  EXPECT_EQ(slots->at(4).offset, 400u);
  EXPECT_EQ(slots->at(4).view(), "alpha beta");
  string_quality(48000, 420, "gamma delta epsilon", *slots);
  EXPECT_EQ(slots->at(4).offset, 420u);
  string_quality(48000, 47999, "omega zeta", *slots);
  EXPECT_TRUE(slots->at(479).occupied);
  EXPECT_EQ(string_slot(0, 0), 0u);
  EXPECT_EQ(string_slot(10, 9), 432u);
}

TEST(ExtractStrings, RunLengthsDecideCountingAndCandidates) {
  struct Case {
    std::string text;
    std::uint64_t count;
    std::size_t strings;
  };
  const Case cases[] = {{"abcde", 0, 0}, {"abcdef", 1, 0}, {"abcdefg", 1, 0}, {"abcdefgh", 1, 1}};
  for (const Case& c : cases) {
    Buffer b = {0x01, 0x02};
    append(b, c.text);
    b.push_back(0xff);
    const StringScan s = extract_strings(b);
    EXPECT_EQ(s.string_count, c.count) << c.text;
    ASSERT_EQ(s.strings.size(), c.strings) << c.text;
    if (c.strings == 1) {
      EXPECT_EQ(s.strings[0], (ExtractedString{c.text, 2}));
    }
  }
}

TEST(ExtractStrings, TabsAndLineBreaksEndARun) {
  const StringScan s = extract_strings(bytes_of("hello world\tnext line here\nlast one"));
  EXPECT_EQ(s.string_count, 3u);
  ASSERT_EQ(s.strings.size(), 3u);
  EXPECT_EQ(s.strings[1], (ExtractedString{"next line here", 12}));
}

TEST(ExtractStrings, LongRunIsCountedOnceAndCutTo64Characters) {
  Buffer b;
  std::string run;
  while (run.size() < 300) run += "lorem ipsum ";
  run.resize(300);
  append(b, run);
  const StringScan s = extract_strings(b);
  EXPECT_EQ(s.string_count, 1u);
  ASSERT_EQ(s.strings.size(), 1u);
  EXPECT_EQ(s.strings[0].text, run.substr(0, 64));
}

TEST(ExtractStrings, WhiteSpaceCollapsesAndShortResultsAreDropped) {
  Buffer b = {0};
  append(b, "  ab  cd  e  ");
  b.push_back(0);
  const StringScan s = extract_strings(b);
  EXPECT_EQ(s.string_count, 1u);
  EXPECT_TRUE(s.strings.empty());

  Buffer c = {0};
  append(c, "  many   spaces  between  ");
  EXPECT_EQ(extract_strings(c).strings.at(0), (ExtractedString{"many spaces between", 1}));
}

TEST(ExtractStrings, SameTextInTwoSlotsIsListedTwice) {
  Buffer b(960, 0);
  const std::string t = "duplicate text";
  std::copy(t.begin(), t.end(), b.begin() + 10);
  std::copy(t.begin(), t.end(), b.begin() + 500);
  const StringScan s = extract_strings(b);
  ASSERT_EQ(s.strings.size(), 2u);
  EXPECT_EQ(s.strings[0], (ExtractedString{t, 10}));
  EXPECT_EQ(s.strings[1], (ExtractedString{t, 500}));
}

TEST(ExtractStrings, Utf16TextIsFoundAtItsAlignment) {
  Buffer b = {0xff, 0xfe, 0xfd, 0xfc};
  append_wide(b, "Hello, World");
  b.push_back(0xff);
  const StringScan s = extract_strings(b);
  EXPECT_EQ(s.string_count, 1u);
  ASSERT_EQ(s.strings.size(), 1u);
  EXPECT_EQ(s.strings[0], (ExtractedString{"Hello, World", 4}));

  Buffer odd = {0xff};
  append_wide(odd, "Hello, World");
  EXPECT_EQ(extract_strings(odd).strings.at(0), (ExtractedString{"Hello, World", 1}));
}

TEST(ExtractStrings, AsciiCandidatesComeBeforeUtf16OnesOfEqualScore) {
  // Both texts score the same and fall into slot 0; the ASCII one is offered first and stays
  // although the UTF-16 one lies earlier.
  Buffer b(48000, 0xff);
  const std::string wide = "second text";
  const std::string narrow = "first texts";
  for (std::size_t k = 0; k < wide.size(); ++k) {
    b[2 + 2 * k] = static_cast<std::uint8_t>(wide[k]);
    b[3 + 2 * k] = 0;
  }
  std::copy(narrow.begin(), narrow.end(), b.begin() + 40);
  ASSERT_EQ(ReferenceScan::judge(wide), ReferenceScan::judge(narrow));
  const StringScan s = extract_strings(b);
  ASSERT_EQ(s.strings.size(), 1u);
  EXPECT_EQ(s.strings[0], (ExtractedString{narrow, 40}));
}

TEST(ExtractStrings, ShortInputsYieldNoStrings) {
  EXPECT_EQ(extract_strings(bytes_of("abcdef")).string_count, 1u);
  EXPECT_TRUE(extract_strings(bytes_of("abcdefg")).strings.empty());
  EXPECT_EQ(extract_strings(bytes_of("abcd")).string_count, 0u);
  EXPECT_EQ(extract_strings(Buffer{}).string_count, 0u);
}

TEST(ExtractStrings, KeepsAtMostOneStringPerSlot) {
  Buffer b;
  for (int i = 0; i < 2000; ++i) {
    append(b, "word number " + std::to_string(i) + " here");
    b.push_back(0);
  }
  const StringScan s = extract_strings(b);
  EXPECT_EQ(s.string_count, 2000u);
  EXPECT_EQ(s.strings.size(), 480u);
  for (std::size_t i = 1; i < s.strings.size(); ++i) {
    EXPECT_GT(string_slot(b.size(), s.strings[i].offset), string_slot(b.size(), s.strings[i - 1].offset));
  }
}

// Mixed content: ASCII and UTF-16 texts of every length, random bytes, zeros, runs that span
// whatever chunk boundaries the scan uses.
Buffer mixed_content(std::uint64_t seed, std::size_t size) {
  Buffer b;
  const char* words[] = {"alpha", "Beta", "GAMMA", "delta", "x", "AWAV", "rhythm", "12", "eps.", "  "};
  while (b.size() < size) {
    const std::uint64_t r = splitmix64(seed++);
    switch (r % 6) {
      case 0:
      case 1: {
        std::string t;
        const std::size_t n = 1 + (r >> 8) % 40;
        for (std::size_t k = 0; k < n; ++k) t += std::string(words[splitmix64(seed++) % 10]) + ' ';
        if ((r >> 20) % 7 == 0) t.resize(std::min<std::size_t>(t.size(), (r >> 24) % 12));
        if (r % 6 == 0) {
          append(b, t);
        } else {
          append_wide(b, t);
        }
        break;
      }
      case 2:
        for (std::size_t k = (r >> 8) % 200; k > 0; --k) b.push_back(static_cast<std::uint8_t>(splitmix64(seed++)));
        break;
      case 3:
        b.insert(b.end(), (r >> 8) % 300, 0);
        break;
      case 4:
        b.insert(b.end(), (r >> 8) % 700, static_cast<std::uint8_t>('a' + (r >> 32) % 26));
        break;
      default:
        b.push_back(static_cast<std::uint8_t>(r >> 40));
    }
  }
  b.resize(size);
  return b;
}

TEST(ExtractStrings, ChunkedScanMatchesOneSequentialPass) {
  const std::size_t sizes[] = {1, 7, 63, 64, 65, 127, 128, 129, 1000, 4099, 40000, 300001};
  for (std::size_t size : sizes) {
    const Buffer b = mixed_content(size, size);
    const StringScan want = ReferenceScan(b).run();
    for (std::size_t chunk : {128u, 256u, 384u, 1024u, 65536u, 1u << 20}) {
      const StringScan got = detail::extract_strings_in_chunks(b, chunk);
      EXPECT_EQ(got.string_count, want.string_count) << size << " / " << chunk;
      EXPECT_EQ(got.strings, want.strings) << size << " / " << chunk;
    }
  }
}

TEST(ExtractStrings, OneLongRunAcrossManyChunks) {
  Buffer b = {0};
  append(b, std::string(5000, 'q') + " words ");
  b.push_back(0);
  append_wide(b, std::string(3000, 'W') + " wide text ");
  b.push_back(1);
  const StringScan want = ReferenceScan(b).run();
  ASSERT_EQ(want.string_count, 2u);
  for (std::size_t chunk : {128u, 256u, 640u}) {
    const StringScan got = detail::extract_strings_in_chunks(b, chunk);
    EXPECT_EQ(got.string_count, want.string_count);
    EXPECT_EQ(got.strings, want.strings);
  }
}

TEST(ExtractStrings, ResultDoesNotDependOnTheWorkerCount) {
  const Buffer b = mixed_content(99, 3 << 20);
  StringScan one;
  StringScan many;
  pool::with_workers(1, [&] { one = extract_strings(b); });
  pool::with_workers(8, [&] { many = extract_strings(b); });
  EXPECT_EQ(one.string_count, many.string_count);
  EXPECT_EQ(one.strings, many.strings);
  EXPECT_FALSE(one.strings.empty());
}

}  // namespace
}  // namespace morvale
