// Judging string candidates and keeping the best one per stretch of the input.
#include <algorithm>
#include <array>
#include <bit>

#include "detail/scan/string_runs.hpp"
#include "detail/scan/strings.hpp"
#include "analysis/text.hpp"

namespace morvale::analysis {

namespace {

// Flags combine in one byte per character, e.g. 'a' carries LETTER, LOWER and VOWEL; 'y' counts as
// a vowel.
enum CharClass : std::uint8_t { LETTER = 1, LOWER = 2, UPPER = 4, VOWEL = 8, SPACE = 16 };

// Built at compile time; bytes other than letters and the space map to 0.
constexpr std::array<std::uint8_t, 256> CHAR_CLASSES = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = LETTER | LOWER;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = LETTER | UPPER;
  for (char c : std::string_view("aeiouyAEIOUY")) t[static_cast<unsigned char>(c)] |= VOWEL;
  t[' '] = SPACE;
  return t;
}();

// Byte patterns of x86 register pushes that look like capitals in machine code.
constexpr std::array<std::string_view, 7> CODE_PATTERNS = {"AVAW", "AWAV", "UVWA", "ATAU",
                                                           "AUAT", "WATA", "AUAV"};

// Texts offered here are ASCII (bytes 32 to 126), so characters and bytes coincide.
struct TextCounts {
  std::size_t letters = 0;
  std::size_t lower = 0;
  std::size_t upper = 0;
  std::size_t vowels = 0;
  std::size_t spaces = 0;
  int distinct_ascii = 0;
};

TextCounts count_text(std::string_view text) {
  TextCounts n;
  // Two masks form a 128-bit seen-set: byte b sets bit b of seen_low below 64, else bit b − 64 of
  // seen_high, so 'A' (65) sets bit 1. Bytes from 128 up are ignored.
  std::uint64_t seen_low = 0;
  std::uint64_t seen_high = 0;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    const std::uint8_t cls = CHAR_CLASSES[b];
    n.letters += (cls & LETTER) != 0;
    n.lower += (cls & LOWER) != 0;
    n.upper += (cls & UPPER) != 0;
    n.vowels += (cls & VOWEL) != 0;
    n.spaces += (cls & SPACE) != 0;
    if (b < 64) {
      seen_low |= std::uint64_t{1} << b;
    } else if (b < 128) {
      seen_high |= std::uint64_t{1} << (b - 64);
    }
  }
  n.distinct_ascii =
      static_cast<int>(string_runs::count_bits(seen_low) + string_runs::count_bits(seen_high));
  return n;
}

bool has_code_pattern(std::string_view text) {
  return std::ranges::any_of(
      CODE_PATTERNS, [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

// 1 plus 0.15 per space, capped at six: no spaces give 1.0, six or more 1.9.
double space_factor(std::size_t spaces) {
  return static_cast<double>(std::min<std::size_t>(spaces, 6)) * 0.15 + 1.0;
}

// No candidate of this many characters can score above this: ratio is at most 1.
double score_ceiling(std::size_t chars) {
  return space_factor(6) * static_cast<double>(std::min<std::size_t>(chars, 56));
}

}  // namespace

namespace detail {

std::optional<double> candidate_score_beating(std::string_view text,
                                              std::optional<double> to_beat) {
  const std::size_t chars = text.size();
  if (chars < 8) return std::nullopt;
  // A text that cannot beat the slot's score even with ratio 1 and six spaces is dropped before
  // any counting.
  if (to_beat && *to_beat >= score_ceiling(chars)) return std::nullopt;
  const TextCounts n = count_text(text);
  const double ratio = static_cast<double>(n.spaces + n.letters) / static_cast<double>(chars);
  if (ratio < 0.65) return std::nullopt;
  // Needs 3 lowercase letters, unless it has a space and at least 4 capitals.
  if (n.lower < 3 && !(n.spaces > 0 && n.upper >= 4)) return std::nullopt;
  if (static_cast<double>(std::max<std::size_t>(n.letters, 1)) * 0.18 >
      static_cast<double>(n.vowels))
    return std::nullopt;
  if (n.distinct_ascii < 5) return std::nullopt;
  // "Hello world": 11 characters, 10 letters and 1 space give ratio 1, 3 vowels against 10 × 0.18
  // = 1.8 pass, 8 distinct characters pass, and the score is 1.15 × 11 × 1 × 1 = 12.65.
  const double score = space_factor(n.spaces) *
                       ((static_cast<double>(std::min<std::size_t>(chars, 56)) * ratio) * ratio);
  // Ties lose, so the candidate already in the slot stays.
  if (to_beat && !(score > *to_beat)) return std::nullopt;
  // Last, as it searches the text once for each of the seven patterns.
  if (has_code_pattern(text)) return std::nullopt;
  return score;
}

}  // namespace detail

std::optional<double> candidate_score(std::string_view text) {
  return detail::candidate_score_beating(text, std::nullopt);
}

// Offsets map proportionally onto STRING_SLOT_COUNT equal stretches; an empty input counts as
// length 1 and the last slot absorbs any overshoot.
std::size_t string_slot(std::uint64_t input_len, std::uint64_t offset) {
  // offset < 2^64 / 480 for any input that fits in memory; the product cannot wrap there.
  const std::uint64_t slot = offset * STRING_SLOT_COUNT / std::max<std::uint64_t>(input_len, 1);
  return static_cast<std::size_t>(std::min<std::uint64_t>(slot, STRING_SLOT_COUNT - 1));
}

void StringSlots::offer(std::size_t slot, double score, std::uint64_t offset,
                        std::string_view text) {
  StringSlot& s = slots_[slot];
  if (s.occupied && !(score > s.score)) return;
  s.occupied = true;
  s.score = score;
  s.offset = offset;
  // Keeps a copy of at most CANDIDATE_MAX_CHARS characters, so the slot does not depend on the
  // scanned buffer.
  s.length = static_cast<std::uint8_t>(std::min(text.size(), CANDIDATE_MAX_CHARS));
  std::copy_n(text.data(), s.length, s.text.data());
}

void string_quality(std::uint64_t input_len, std::uint64_t offset, std::string_view text,
                    StringSlots& slots) {
  const std::size_t slot = string_slot(input_len, offset);
  const StringSlot& current = slots.at(slot);
  const auto score = detail::candidate_score_beating(
      text, current.occupied ? std::optional<double>(current.score) : std::nullopt);
  if (score) slots.offer(slot, *score, offset, text);
}

// Slots are walked in order, so strings come out by stretch of the input, at most one each. Space
// runs collapse to one and leading and trailing spaces go; only results of 8 or more characters
// after truncation to 64 are kept, e.g. "ab    cd   efgh" becomes "ab cd efgh".
std::vector<ExtractedString> emit_strings(const StringSlots& slots) {
  constexpr std::size_t MAX_EMITTED_CHARS = 64;
  std::vector<ExtractedString> out;
  for (std::size_t i = 0; i < STRING_SLOT_COUNT; ++i) {
    const StringSlot& s = slots.at(i);
    if (!s.occupied) continue;
    // Collapse white space: in printable ASCII the only white-space character is the space.
    std::string text;
    for (char ch : s.view()) {
      if (ch == ' ') {
        if (!text.empty() && text.back() != ' ') text.push_back(' ');
      } else {
        text.push_back(ch);
      }
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    text = truncate_chars(text, MAX_EMITTED_CHARS);
    if (text.size() > 7) out.push_back(ExtractedString{std::move(text), s.offset});
  }
  return out;
}

}  // namespace morvale::analysis
