#pragma once
// Readable ASCII and UTF-16 strings of an input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis {

struct StringScan {
  std::vector<ExtractedString> strings;  // at most 480, in offset order
  std::uint64_t string_count = 0;        // runs of 6 or more characters
};

// A requested stop ends the scan between chunks with an empty result.
StringScan extract_strings(std::span<const std::uint8_t> bytes,
                           const platform::StopRequest& stop = {});

inline constexpr std::size_t STRING_SLOT_COUNT = 480;
inline constexpr std::size_t CANDIDATE_MAX_CHARS = 200;

// One slot per equal stretch of the input; each keeps its best-scoring candidate.
struct StringSlot {
  bool occupied = false;
  double score = 0;
  std::uint64_t offset = 0;
  std::uint8_t length = 0;  // characters held in text
  std::array<char, CANDIDATE_MAX_CHARS> text{};
  std::string_view view() const { return {text.data(), length}; }
};

class StringSlots {
 public:
  // Takes the candidate when its slot is empty or its score is strictly greater.
  void offer(std::size_t slot, double score, std::uint64_t offset, std::string_view text);
  const StringSlot& at(std::size_t slot) const { return slots_[slot]; }

 private:
  std::array<StringSlot, STRING_SLOT_COUNT> slots_{};
};

// The slot of a candidate at offset in an input of input_len bytes.
std::size_t string_slot(std::uint64_t input_len, std::uint64_t offset);

// The score of a word-like candidate text, or nothing when it is rejected.
std::optional<double> candidate_score(std::string_view text);

// Judges one candidate and, when it passes, offers it to its slot.
void string_quality(std::uint64_t input_len, std::uint64_t offset, std::string_view text,
                    StringSlots& slots);

// The emitted strings of a slot table, in slot (and so offset) order.
std::vector<ExtractedString> emit_strings(const StringSlots& slots);

namespace detail {
// candidate_score, but nothing also when the score could not beat `to_beat` (a slot's current
// score): the slot would keep its candidate anyway, so the remaining tests are skipped.
std::optional<double> candidate_score_beating(std::string_view text, std::optional<double> to_beat);

// extract_strings with an explicit chunk size (a multiple of 128), so tests can put chunk
// boundaries anywhere; the result does not depend on it.
StringScan extract_strings_in_chunks(std::span<const std::uint8_t> bytes, std::size_t chunk_bytes,
                                     const platform::StopRequest& stop = {});
}  // namespace detail

}  // namespace morvale::analysis