/*
 * Tests string extraction. candidate_score accepts a word-like run and scores it, and
 * string_quality files each candidate into a fixed table of slots chosen by string_slot from its
 * offset. A slot keeps the higher score, and keeps the first candidate offered when scores are
 * equal. extract_strings counts printable runs in both ASCII and 2-byte-per-character form, and
 * returns the kept candidates in slot order. extract_strings_in_chunks lets the tests force small
 * chunk sizes, so runs crossing chunk edges must give the same result as one unbroken scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/scan/strings.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {
namespace {

using Buffer = std::vector<std::uint8_t>;

Buffer bytes_of(std::string_view s) { return Buffer(s.begin(), s.end()); }

void append(Buffer& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

void append_wide(Buffer& b, std::string_view s) {
  for (char c : s) {
    // Each character is followed by a zero byte, which gives the 2-byte form of ASCII text.
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
  }
}

TEST(StringScore, WordLikeTextsScoreAsTheRulesSay) {
  // "Hello, World!" has 13 characters, 11 of them letters or spaces, and one space: 1.15 × 13 ×
  // (11/13)² ≈ 10.70. "GetProcAddress" has no space and a ratio of 1, so it scores its length, 14.
  EXPECT_DOUBLE_EQ(*candidate_score("Hello, World!"),
                   1.15 * ((13.0 * (11.0 / 13.0)) * (11.0 / 13.0)));
  EXPECT_NEAR(*candidate_score("Hello, World!"), 10.70, 0.005);
  EXPECT_DOUBLE_EQ(*candidate_score("GetProcAddress"), 14.0);
  EXPECT_TRUE(candidate_score("ABCDEFGH IJ").has_value());
  EXPECT_TRUE(candidate_score("rhythm crypt lynx").has_value());
}

TEST(StringScore, RejectsTextsThatAreNotWordLike) {
  const char* rejected[] = {
      "1234567",           // too short
      "12345678",          // no letters
      "ABCDEFGH",          // capitals without a space
      "xxAWAVwords here",  // register-push pattern
      "qzwrtplkjhg",       // no vowels
      "aaaaeeee",          // fewer than 5 distinct bytes
      "a1b2c3d4e5f6",      // ratio below 0.65
  };
  for (const char* t : rejected) {
    EXPECT_FALSE(candidate_score(t).has_value()) << t;
  }
}

// Scores worked by hand from the rules: (1 + 0.15 * min(spaces, 6)) * min(length, 56) * ratio^2,
// where ratio is the share of letters and spaces; and the cases just either side of each limit.
TEST(StringScore, HandWorkedScoresAndLimits) {
  struct Case {
    const char* text;
    std::optional<double> score;
  };
  const Case cases[] = {
      {"hello world", 1.15 * 11},  // ratio 1, one space
      {"abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij ",
       1.9 * 56},                                  // capped
      {"abcdefghijklm1234567", 20 * 0.65 * 0.65},  // ratio exactly 0.65
      {"abcdefghijkl12345678", std::nullopt},      // ratio 0.6
      {"bcdfghjkae", 10.0},                        // 2 vowels in 10 letters
      {"bcdfghjkla", std::nullopt},                // 1 vowel in 10 letters
      {"ABCE    ", 1.6 * 8},                       // four capitals and spaces
      {"ABE     ", std::nullopt},                  // only three capitals
      {"abcDEFGHIJ", 10.0},                        // three lower-case letters
      {"abCDEFGHIJ", std::nullopt},                // two, and no space
      {"aabbaabbaabb", std::nullopt},              // 2 distinct bytes
      {"abcdabcd", std::nullopt},                  // 4 distinct bytes
      {"abcdeabc", 8.0},                           // 5 distinct bytes
      {"1234567", std::nullopt},                   // too short
  };
  for (const Case& c : cases) {
    const auto got = candidate_score(c.text);
    ASSERT_EQ(got.has_value(), c.score.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.score, 1e-9) << c.text;
    }
  }
  for (const char* push : {"AVAW", "AWAV", "UVWA", "ATAU", "AUAT", "WATA", "AUAV"}) {
    // Each pattern is rejected even after word-like text.
    EXPECT_FALSE(candidate_score(std::string("some words ") + push).has_value()) << push;
  }
  // Broken by a space, the same letters are no longer rejected, so only the contiguous pattern
  // counts.
  EXPECT_TRUE(candidate_score("some words AVA W").has_value());
}

TEST(StringSlotTable, EqualScoresKeepTheFirstAndHigherScoresReplace) {
  auto slots = std::make_unique<StringSlots>();
  // The numbers fit slot = offset × 480 / size: 400 × 480 / 48000 = 4. Offsets 400, 410 and 420
  // therefore share slot 4.
  string_quality(48000, 400, "alpha beta", *slots);
  string_quality(48000, 410, "gamma beta", *slots);  // same score, same slot: ignored
  EXPECT_EQ(slots->at(4).offset, 400u);
  EXPECT_EQ(slots->at(4).view(), "alpha beta");
  // More length and two spaces give a higher score, so this one replaces the earlier text.
  string_quality(48000, 420, "gamma delta epsilon", *slots);
  EXPECT_EQ(slots->at(4).offset, 420u);
  string_quality(48000, 47999, "omega zeta", *slots);
  EXPECT_TRUE(slots->at(479).occupied);
  EXPECT_EQ(string_slot(0, 0), 0u);
  // 9 × 480 / 10 = 432.
  EXPECT_EQ(string_slot(10, 9), 432u);
}

TEST(ExtractStrings, RunLengthsDecideCountingAndCandidates) {
  struct Case {
    std::string text;
    std::uint64_t count;
    std::size_t strings;
  };
  // A run needs 6 characters to be counted and 8 to become a candidate. The non-printable bytes on
  // both sides fix the run start at offset 2.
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
  // "hello world\t" takes 12 bytes, so the second run starts at offset 12.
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
  // The whole 300-character run is one count, but only its first 64 characters are kept as text.
  EXPECT_EQ(s.strings[0].text, run.substr(0, 64));
}

TEST(ExtractStrings, WhiteSpaceCollapsesAndShortResultsAreDropped) {
  Buffer b = {0};
  append(b, "  ab  cd  e  ");
  b.push_back(0);
  const StringScan s = extract_strings(b);
  // "  ab  cd  e  " collapses to "ab cd e", 7 characters. It is still counted, but it is too short
  // to be a candidate.
  EXPECT_EQ(s.string_count, 1u);
  EXPECT_TRUE(s.strings.empty());

  Buffer c = {0};
  append(c, "  many   spaces  between  ");
  // The recorded offset is where the run starts, including its leading spaces, not where the first
  // letter is.
  EXPECT_EQ(extract_strings(c).strings.at(0), (ExtractedString{"many spaces between", 1}));
}

TEST(ExtractStrings, SameTextInTwoSlotsIsListedTwice) {
  Buffer b(960, 0);
  const std::string t = "duplicate text";
  std::copy(t.begin(), t.end(), b.begin() + 10);
  std::copy(t.begin(), t.end(), b.begin() + 500);
  // In 960 bytes, offsets 10 and 500 land in slots 5 and 250. Equal texts are not merged.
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
  // The offset is the first byte of the 2-byte text, after the four leading bytes. The odd case
  // below shows that a text starting on an odd byte is also found.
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
  // Both are 11 characters with one space. At a size of 48000, offsets 2 and 40 share slot 0.
  ASSERT_EQ(candidate_score(wide), candidate_score(narrow));  // eleven characters, one space each
  const StringScan s = extract_strings(b);
  ASSERT_EQ(s.strings.size(), 1u);
  EXPECT_EQ(s.strings[0], (ExtractedString{narrow, 40}));
}

TEST(ExtractStrings, ShortInputsYieldNoStrings) {
  EXPECT_EQ(extract_strings(bytes_of("abcdef")).string_count, 1u);
  // Six characters are counted, but a 7-character run cannot be a candidate.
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
  // 2000 runs are counted, but only one per slot survives, 480 in all. The loop checks that the
  // output is in strictly increasing slot order.
  EXPECT_EQ(s.strings.size(), 480u);
  for (std::size_t i = 1; i < s.strings.size(); ++i) {
    EXPECT_GT(string_slot(b.size(), s.strings[i].offset),
              string_slot(b.size(), s.strings[i - 1].offset));
  }
}

// Mixed content: ASCII and UTF-16 texts of every length, random bytes, zeros, runs that span
// whatever chunk boundaries the scan uses.
Buffer mixed_content(std::uint64_t seed, std::size_t size) {
  Buffer b;
  const char* words[] = {"alpha", "Beta",   "GAMMA", "delta", "x",
                         "AWAV",  "rhythm", "12",    "eps.",  "  "};
  while (b.size() < size) {
    const std::uint64_t r = platform::splitmix64(seed++);
    // Cases 0 and 1 write words: remainder 0 as ASCII, 1 as 2-byte text. Then come random bytes,
    // zeros, a run of one repeated lower-case letter up to 699 long, and a single stray byte.
    switch (r % 6) {
      case 0:
      case 1: {
        std::string t;
        const std::size_t n = 1 + (r >> 8) % 40;
        for (std::size_t k = 0; k < n; ++k)
          t += std::string(words[platform::splitmix64(seed++) % 10]) + ' ';
        // About one time in seven the text is cut below 12 characters, so short runs near the
        // limits also appear.
        if ((r >> 20) % 7 == 0) t.resize(std::min<std::size_t>(t.size(), (r >> 24) % 12));
        if (r % 6 == 0) {
          append(b, t);
        } else {
          append_wide(b, t);
        }
        break;
      }
      case 2:
        for (std::size_t k = (r >> 8) % 200; k > 0; --k)
          b.push_back(static_cast<std::uint8_t>(platform::splitmix64(seed++)));
        break;
      case 3: b.insert(b.end(), (r >> 8) % 300, 0); break;
      case 4:
        b.insert(b.end(), (r >> 8) % 700, static_cast<std::uint8_t>('a' + (r >> 32) % 26));
        break;
      default: b.push_back(static_cast<std::uint8_t>(r >> 40));
    }
  }
  // The last piece may overshoot, so the buffer is cut to exactly size bytes.
  b.resize(size);
  return b;
}

TEST(ExtractStrings, ChunkBoundariesDoNotChangeTheResult) {
  const std::size_t sizes[] = {1, 7, 63, 64, 65, 127, 128, 129, 1000, 4099, 40000, 300001};
  for (std::size_t size : sizes) {
    // The size doubles as the seed, so each size gets its own content.
    const Buffer b = mixed_content(size, size);
    // One chunk holds the whole input: the scan with no boundary to carry a run across.
    const StringScan want = detail::extract_strings_in_chunks(b, 1u << 20);
    for (std::size_t chunk : {128u, 256u, 384u, 1024u, 65536u}) {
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
  // Two runs counted; neither is a candidate: the first 200 characters of each are all 'q' (no
  // vowel) or all 'W' (capitals without a space).
  const StringScan want{.strings = {}, .string_count = 2};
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
  platform::pool::with_workers(1, [&] { one = extract_strings(b); });
  platform::pool::with_workers(8, [&] { many = extract_strings(b); });
  EXPECT_EQ(one.string_count, many.string_count);
  EXPECT_EQ(one.strings, many.strings);
  // The non-empty check keeps the comparison from passing on two empty results.
  EXPECT_FALSE(one.strings.empty());
}

}  // namespace
}  // namespace morvale::analysis
